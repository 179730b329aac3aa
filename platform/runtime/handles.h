/* Opaque handles of the platform layer. C-compatible: they cross the C ABI of libtylo. */
#ifndef KLVR_PLATFORM_HANDLES_H
#define KLVR_PLATFORM_HANDLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The image library's public header declares these three itself, under the same guard. */
#ifndef KLVR_IMAGE_HANDLE_TYPES
#define KLVR_IMAGE_HANDLE_TYPES
typedef struct klvr_global_block* HGLOBAL; /* movable memory block */
typedef struct klvr_palette* HPALETTE;     /* logical palette */
typedef uint8_t BYTE;
#endif
typedef struct klvr_dc* HDC;         /* device context */
typedef struct klvr_bitmap* HBITMAP; /* off-screen bitmap */
typedef struct klvr_window* HWND;    /* window */
typedef struct klvr_cursor* HCURSOR; /* cursor */

typedef int BOOL;
typedef unsigned int UINT;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint32_t COLORREF; /* 0x00BBGGRR */

#ifdef __cplusplus
}
#endif

#endif
