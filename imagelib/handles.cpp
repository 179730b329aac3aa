// The handle interface: a caller reads and gives back LOADIMAGE's results through the library that
// made them, so that each block and palette has one owner whatever the caller links.
#include "imagelib/tylo.h"
#include "platform/runtime/memory.h"
#include "platform/drawing/palette.h"

static_assert(sizeof(TyloPaletteEntry) == sizeof(PALETTEENTRY));

extern "C" TYLO_API BYTE* TyloLockPixels(HGLOBAL pixels, uint32_t* size) {
    if (size) *size = GlobalSize(pixels);
    return static_cast<BYTE*>(GlobalLock(pixels));
}

extern "C" TYLO_API void TyloUnlockPixels(HGLOBAL pixels) { GlobalUnlock(pixels); }

extern "C" TYLO_API void TyloFreePixels(HGLOBAL pixels) { GlobalFree(pixels); }

extern "C" TYLO_API uint32_t TyloGetPaletteEntries(HPALETTE palette, uint32_t first, uint32_t count,
                                                   TyloPaletteEntry* entries) {
    const uint32_t size = platform::PaletteSize(palette);
    if (!entries) return size;
    if (first >= size) return 0;
    if (count > size - first) count = size - first;
    PALETTEENTRY entry;
    for (uint32_t i = 0; i < count; ++i) {
        GetPaletteEntries(palette, first + i, 1, &entry);
        entries[i] = {entry.peRed, entry.peGreen, entry.peBlue, entry.peFlags};
    }
    return count;
}

extern "C" TYLO_API void TyloFreePalette(HPALETTE palette) { DeletePalette(palette); }
