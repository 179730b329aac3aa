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

// Code of the most recent photo load for the whole process, 0 at start.
extern int16_t LastLoadResult;

// Loads the photo `fileName` (relative names in the settings folder); replaces the palette in `palette`
// and sets LastLoadResult. Returns the pixel block (owned by the caller) or null, and the texture size
// in width/height.
HGLOBAL LoadTexture(const char* fileName, PaletteSlot palette, int16_t& width, int16_t& height);

// 256-entry triangle-wave ramp in the tint's colour bits (kTintRed, kTintGreen, kTintBlue); null without memory.
HPALETTE MakeTintPalette(int16_t tint);

}  // namespace klvr
