/* TYLO: reads BMP, PCX, JPEG, PNG, WebP, AVIF, TIFF and HEIC files into 8-bit pixel blocks with a 236-colour palette.
   SPDX-License-Identifier: MIT

   Use:
     TYLO_INITIALIZE(1);                       once, before the first load
     IMAGEREQUEST request = {"photo.jpg", 1};
     IMAGERESULT result;
     if (LOADIMAGE(&request, &result) == IMG_OK) {
         uint32_t size;
         const BYTE* pixels = TyloLockPixels(result.hPixels, &size);
         ... pixels[y * result.nWidth + x] for 0 <= x < nWidth, 0 <= y < nHeight ...
         TyloUnlockPixels(result.hPixels);
     }
     TyloFreePixels(result.hPixels);           both accept 0
     TyloFreePalette(result.hPalette);

   Loads are serialised inside the library: calls from several threads are safe, one load runs at a
   time. See tylo(3). */
#ifndef TYLO_H
#define TYLO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's handle types. Opaque: read them only through the Tylo functions below. (The program
   Kelvaroon 3D declares the same types under the same guard in a header of its own.) */
#ifndef KLVR_IMAGE_HANDLE_TYPES
#define KLVR_IMAGE_HANDLE_TYPES
typedef struct klvr_global_block* HGLOBAL; /* pixel block */
typedef struct klvr_palette* HPALETTE;     /* palette */
typedef uint8_t BYTE;
#endif

/* What LOADIMAGE is asked to read. Read only by the library. */
typedef struct tagIMAGEREQUEST {
    /* NUL-terminated path of the image file. The type is taken from the extension after the last
       '.', in any case: .bmp, .pcx, .jpg/.jpeg/.jpe/.jfif, .png, .webp, .avif, and in a library
       built with them .tif/.tiff and .heic/.heif/.hif (GETIMAGEFILTER's TYLO_FILTER_FORM_ALL names
       what this library reads); .gif is refused (IMG_GIF_REFUSED). */
    const char* lpszFileName;
    /* Non-zero: make hPalette. Either way every picture byte is a texture index (below); without a
       palette, colours 236 to 255 go to the nearest of colours 0 to 235 just the same. */
    BYTE bMakePalette;
} IMAGEREQUEST;

/* What LOADIMAGE gives back.

   The pixel block: one byte per pixel, rows from the top of the picture to the bottom, row y starting
   at byte y * nWidth, the rows following each other directly. Every byte of the rows the caller uses
   is a texture index, 10 to 245: palette entry k (0 to 235) is the colour of texture index k + 10, so
   a pixel's colour is entry (byte - 10). The image's own colour c is stored as c + 10 when c < 236;
   colours 236 to 255 are stored as the texture index of the nearest colour among 0 to 235. Entry 0
   is always black, whatever the file says.

   The block holds more than nWidth * nHeight bytes (TyloLockPixels gives its size):
   - BMP and PCX: nWidth * (nHeight + 1) bytes; nWidth is the picture's width, nHeight its height.
     The last row is spare; what it holds is not defined.
   - JPEG, PNG, WebP, AVIF, TIFF and HEIC: nWidth * (nHeight + 2) bytes. nWidth is the picture's width rounded up to a
     multiple of 4; the columns past the picture's width are 0. The block has the picture's height
     rounded up to an even number of rows, and nHeight is that number less 2: the two rows past
     nHeight hold the picture's last rows (a row the picture does not have is 0). A JPEG (and a TIFF)
     is turned upright as its orientation tag says; an AVIF or HEIC as its container's rotation and
     mirroring say (never its EXIF orientation on top). A JPEG, PNG or WebP picture too large for
     the library's working memory (256 MiB) is read at a half, a quarter or an eighth of its size;
     an AVIF, TIFF or HEIC that large gives IMG_NO_MEMORY.
   A 0 (padding) is the only byte outside 10 to 245 that occurs, and only in those places. */
typedef struct tagIMAGERESULT {
    HGLOBAL hPixels;   /* the pixel block, unlocked; 0 when there is none (always 0 unless IMG_OK) */
    HPALETTE hPalette; /* 236-entry palette; 0 when none was made. May be set after a failure too. */
    int16_t nWidth;    /* pixels per row, also bytes per row of the block */
    int16_t nHeight;   /* rows the caller is to use */
} IMAGERESULT;

/* LOADIMAGE's result codes. nWidth and nHeight mean nothing unless the result is IMG_OK. */
enum {
    IMG_OK = 0,             /* the image was read: hPixels holds it */
    IMG_NOT_BMP = 1,        /* a .bmp file does not begin with "BM" */
    IMG_READ_ERROR = 2,     /* the file is shorter than its header or a row; a PCX file does not begin
                               with the byte 10, lacks its 256-colour palette or has a line of the wrong
                               length; the JPEG, PNG, WebP, AVIF, TIFF or HEIC decoder reports an
                               error; a JPEG has other than 1 or 3 colour components; a WebP is an
                               animation; an AVIF is a sequence; a HEIC decodes to another size
                               than it states; the name is no regular file */
    IMG_NO_MEMORY = 6,      /* a row buffer, the palette or the pixel block cannot be obtained, or the
                               picture is too large even at an eighth of its size */
    IMG_FILE_NOT_FOUND = 9, /* the file cannot be opened */
    IMG_TOO_MANY_POLYS = 12, /* never returned by the library: the saver's own */
    IMG_NOT_INITIALIZED = 14, /* LOADIMAGE before the first TYLO_INITIALIZE */
    IMG_GIF_REFUSED = 15,   /* the extension is .gif; the file is not opened */
    IMG_UNKNOWN_TYPE = 99   /* no extension or an unknown one; a BMP depth other than 1, 4, 8 or 24
                               bits; a PCX layout the library does not read */
};

/* GETIMAGEFILTER's buffer sizes by filterForm. */
#define TYLO_FILTER_BUFFER_SIZE 90
/* filterForm 2: the bar-separated filter of every format and name the library reads; GETIMAGEFILTER
   then copies exactly TYLO_FILTER_ALL_BUFFER_SIZE bytes (the text, then NUL bytes up to that size).
   The size is fixed for form 2: no later version of the library copies more for it, so a buffer of
   this size stays large enough for a program built against this header. Formats added later fit in
   it (with every format on, the text leaves 191 bytes free), or come under a new form. Forms 0 and
   1 keep their 90 bytes. */
#define TYLO_FILTER_FORM_ALL 2
#define TYLO_FILTER_ALL_BUFFER_SIZE 512
#define TYLO_VERSION_BUFFER_SIZE 5

/* The module's own description and version texts. */
#define TYLO_DESCRIPTION "TYLO Image file library for Windows"
#define TYLO_VERSION "1.01"

/* Only the names declared with TYLO_API leave the library. */
#if defined(__GNUC__)
#define TYLO_API __attribute__((visibility("default")))
#else
#define TYLO_API
#endif

/* Reads request->lpszFileName into a pixel block and, when request->bMakePalette is set, a palette.
   Sets result->hPixels and result->hPalette to 0 first, so that they hold either a handle or 0 on
   every path. The caller owns what it gets: the block is freed with TyloFreePixels, the palette
   with TyloFreePalette, also after a failure (a palette may already have been made). Needs a
   TYLO_INITIALIZE first, else returns IMG_NOT_INITIALIZED. Returns one of the IMG_ codes. */
TYLO_API int16_t LOADIMAGE(const IMAGEREQUEST* request, IMAGERESULT* result);
/* The exit procedure of the library's old platform: does nothing, returns 1. */
TYLO_API int WEP(int exitType);
/* Copies the filter text of a file-open dialog into buffer and returns buffer. The two other
   arguments are not used (pass 0). filterForm 0 (also before any TYLO_INITIALIZE): the names and
   patterns each followed by a NUL, one more NUL at the end; 1: the same separated by '|'; both
   TYLO_FILTER_BUFFER_SIZE bytes. TYLO_FILTER_FORM_ALL: the '|' form naming every extension read,
   TYLO_FILTER_ALL_BUFFER_SIZE bytes. */
TYLO_API char* GETIMAGEFILTER(char* buffer, int32_t unused1, int16_t unused2);
/* Copies TYLO_VERSION and its NUL (TYLO_VERSION_BUFFER_SIZE bytes) into buffer; returns buffer. */
TYLO_API char* TYLOGETVERSION(char* buffer);
/* Makes loading possible and chooses GETIMAGEFILTER's form. May be called again at any time; the
   last filterForm counts. */
TYLO_API void TYLO_INITIALIZE(int16_t filterForm);

/* The handle interface: what a caller needs to read LOADIMAGE's results and give them back. Every
   function accepts a 0 handle. */

/* Locks a pixel block and returns the address of its first byte; *size (when size is not NULL) gets
   the block's size in bytes. NULL and a size of 0 for a 0 handle. The address stays valid until
   the matching TyloUnlockPixels. */
TYLO_API BYTE* TyloLockPixels(HGLOBAL pixels, uint32_t* size);
/* Ends one TyloLockPixels. */
TYLO_API void TyloUnlockPixels(HGLOBAL pixels);
/* Frees a pixel block (locked or not); the handle means nothing afterwards. */
TYLO_API void TyloFreePixels(HGLOBAL pixels);

/* One palette entry. flags is 4 (no collapse) in every entry LOADIMAGE makes. */
typedef struct TyloPaletteEntry {
    BYTE red;
    BYTE green;
    BYTE blue;
    BYTE flags;
} TyloPaletteEntry;

/* Copies up to count entries, from entry first on, into entries; returns the number copied (0 when
   first is past the end). With entries NULL, copies nothing and returns the palette's number of
   entries (236 for a palette of LOADIMAGE). */
TYLO_API uint32_t TyloGetPaletteEntries(HPALETTE palette, uint32_t first, uint32_t count,
                                        TyloPaletteEntry* entries);
/* Frees a palette; the handle means nothing afterwards. */
TYLO_API void TyloFreePalette(HPALETTE palette);

#ifdef __cplusplus
}
#endif

#endif
