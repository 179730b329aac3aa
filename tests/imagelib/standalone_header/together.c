/* The platform's handles and the library's header in one unit, in both orders: the shared types
   are declared once whichever comes first. Compiled as C99 and C++ with KLVR_HANDLES_FIRST set or not. */
#ifdef KLVR_HANDLES_FIRST
#include "platform/runtime/handles.h"
#include "imagelib/tylo.h"
#else
#include "imagelib/tylo.h"
#include "platform/runtime/handles.h"
#endif

int main(void) {
    IMAGERESULT result;
    HGLOBAL pixels = 0;
    HPALETTE palette = 0;
    BYTE byte = 0;
    DWORD size = 0;
    result.hPixels = pixels;
    result.hPalette = palette;
    return (int)byte + (int)size + (result.hPixels != 0) + (result.hPalette != 0);
}
