// The object's colours: the photo as texture, or a one-colour tint palette.
#pragma once

#include <cstdint>

#include "platform/drawing/palette.h"

namespace klvr {

// Where a load leaves the object's palette: the palette itself, and whether it already holds the merged
// presentation colours (a freshly loaded one never does).
struct PaletteSlot {
    platform::Palette& Palette;
    bool& IsPresentation;

    void Replace(HPALETTE palette) const {
        Palette.reset(palette);
        IsPresentation = false;
    }
};

// A loaded photo: its pixel block (owned by whoever receives it) and size in texels.
struct PhotoTexture {
    HGLOBAL Pixels = nullptr;
    int16_t Width = 0;
    int16_t Height = 0;
};

// Loads the photo `fileName` (relative names in the settings folder) and replaces the palette in
// `palette` by the one the load made. Returns the library's code; `texture` gets the size the library
// gave, and the pixels only when the code is IMG_OK.
int16_t LoadTexture(const char* fileName, PaletteSlot palette, PhotoTexture& texture);

// 256-entry triangle-wave ramp in the tint's colour bits (kTintRed, kTintGreen, kTintBlue); null without memory.
HPALETTE MakeTintPalette(int16_t tint);

}  // namespace klvr
