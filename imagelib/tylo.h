/* TYLO: reads BMP, PCX, JPEG and PNG files into 8-bit pixel blocks with a 236-colour palette. */
#ifndef TYLO_H
#define TYLO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The platform's handle types, declared the same way in platform/runtime/handles.h under the same guard, so
   that either header may come first. */
#ifndef KLVR_IMAGE_HANDLE_TYPES
#define KLVR_IMAGE_HANDLE_TYPES
typedef struct klvr_global_block* HGLOBAL; /* movable memory block */
typedef struct klvr_palette* HPALETTE;     /* logical palette */
typedef uint8_t BYTE;
#endif

typedef struct tagIMAGEREQUEST {
    const char* lpszFileName; /* NUL-terminated path of the image file */
    BYTE bMakePalette;        /* non-zero: make hPalette and map colours to texture indices */
} IMAGEREQUEST;

typedef struct tagIMAGERESULT {
    HGLOBAL hPixels;   /* pixel block, rows top to bottom; 0 when there is none */
    HPALETTE hPalette; /* 236-entry palette; 0 when none was made */
    int16_t nWidth;    /* pixels per row, also bytes per row */
    int16_t nHeight;   /* rows the caller is to use */
} IMAGERESULT;

enum {
    IMG_OK = 0,
    IMG_NOT_BMP = 1,
    IMG_READ_ERROR = 2,
    IMG_NO_MEMORY = 6,
    IMG_FILE_NOT_FOUND = 9,
    IMG_TOO_MANY_POLYS = 12, /* never returned by the library: the saver's own */
    IMG_NOT_INITIALIZED = 14,
    IMG_GIF_REFUSED = 15,
    IMG_UNKNOWN_TYPE = 99
};

#define TYLO_FILTER_BUFFER_SIZE 90
/* filterForm 2: the bar-separated filter of every format and name the library reads; GETIMAGEFILTER
   then copies TYLO_FILTER_ALL_BUFFER_SIZE bytes. Forms 0 and 1 keep their 90 bytes. */
#define TYLO_FILTER_FORM_ALL 2
#define TYLO_FILTER_ALL_BUFFER_SIZE 160
#define TYLO_VERSION_BUFFER_SIZE 5

/* The module's own description and version texts. */
#define TYLO_DESCRIPTION "TYLO Image file library for Windows"
#define TYLO_VERSION "1.01"

/* Only these five names leave the library. */
#if defined(__GNUC__)
#define TYLO_API __attribute__((visibility("default")))
#else
#define TYLO_API
#endif

TYLO_API int16_t LOADIMAGE(const IMAGEREQUEST* request, IMAGERESULT* result);
TYLO_API int WEP(int exitType);
TYLO_API char* GETIMAGEFILTER(char* buffer, int32_t unused1, int16_t unused2);
TYLO_API char* TYLOGETVERSION(char* buffer);
TYLO_API void TYLO_INITIALIZE(int16_t filterForm);

#ifdef __cplusplus
}
#endif

#endif
