#include "photo/texture.h"

#include <string>

#include "imagelib/tylo.h"
#include "platform/runtime/memory.h"
#include "platform/drawing/palette.h"
#include "platform/runtime/profile.h"
#include "settings/derived.h"

namespace klvr {

int16_t LoadTexture(const char* fileName, PaletteSlot palette, PhotoTexture& texture) {
    // Relative names live in the settings folder, as they did in the old Windows directory.
    const std::string path = platform::ResolveInWindowsDirectory(fileName);
    IMAGEREQUEST request{path.c_str(), 1};
    IMAGERESULT result{};
    const int16_t code = LOADIMAGE(&request, &result);
    texture.Width = result.nWidth;
    texture.Height = result.nHeight;
    palette.Replace(result.hPalette);
    if (code != IMG_OK) {
        if (result.hPixels) GlobalFree(result.hPixels);
        texture.Pixels = nullptr;
        return code;
    }
    texture.Pixels = result.hPixels;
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
