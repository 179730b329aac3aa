#include "photo/texture.h"

#include <string>
#include <vector>

#include "imagelib/tylo.h"
#include "platform/runtime/memory.h"
#include "platform/drawing/palette.h"
#include "platform/runtime/profile.h"
#include "settings/derived.h"

namespace klvr {

namespace {

// What the library made goes back to the library: its handles are its own, whatever we link.
void GiveBackPixels(void* pixels) {
    TyloUnlockPixels(static_cast<HGLOBAL>(pixels));
    TyloFreePixels(static_cast<HGLOBAL>(pixels));
}

// The library's palette as one of ours, which the frame surface merges and realises; null for none
// or when short of palettes.
HPALETTE CopyPalette(HPALETTE library) {
    const uint32_t entries = TyloGetPaletteEntries(library, 0, 0, nullptr);
    if (entries == 0) return nullptr;
    std::vector<TyloPaletteEntry> read(entries);
    TyloGetPaletteEntries(library, 0, entries, read.data());
    platform::LogPalette logical(entries);
    if (!logical) return nullptr;
    for (uint32_t k = 0; k < entries; ++k) logical[k] = {read[k].red, read[k].green, read[k].blue, read[k].flags};
    return CreatePalette(logical.get());
}

}  // namespace

int16_t LoadTexture(const char* fileName, PaletteSlot palette, PhotoTexture& texture) {
    // Relative names live in the settings folder, as they did in the old Windows directory.
    const std::string path = platform::ResolveInWindowsDirectory(fileName);
    IMAGEREQUEST request{path.c_str(), 1};
    IMAGERESULT result{};
    int16_t code = LOADIMAGE(&request, &result);
    texture.Width = result.nWidth;
    texture.Height = result.nHeight;
    HPALETTE own = CopyPalette(result.hPalette);
    if (result.hPalette && !own) code = IMG_NO_MEMORY;
    TyloFreePalette(result.hPalette);
    palette.Replace(own);
    // The pixels stay where the library put them, one block with one owner; ours only points at them.
    texture.Pixels = nullptr;
    if (code == IMG_OK) {
        uint32_t size = 0;
        BYTE* bytes = TyloLockPixels(result.hPixels, &size);
        texture.Pixels = platform::AdoptBlock(bytes, size, GiveBackPixels, result.hPixels);
        if (!texture.Pixels) {
            GiveBackPixels(result.hPixels);
            code = IMG_NO_MEMORY;
        }
    } else {
        TyloFreePixels(result.hPixels);
    }
    return code;
}

HPALETTE MakeTintPalette(int16_t tint) {
    platform::LogPalette logical(256);
    if (!logical) return nullptr;
    int level = 0, step = 1;
    for (int i = 0; i < 256; ++i) {
        if ((level >= 63 && step > 0) || (level <= 0 && step < 0)) step = -step;
        const BYTE value = BYTE(4 * level);
        logical[i] = {BYTE((tint & kTintRed) ? value : 0), BYTE((tint & kTintGreen) ? value : 0),
                      BYTE((tint & kTintBlue) ? value : 0), PC_NOCOLLAPSE};
        level += step;
    }
    return CreatePalette(logical.get());
}

}  // namespace klvr
