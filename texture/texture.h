// The object's colours: the photo as texture, or a one-colour tint palette.
#pragma once

#include <cstdint>

#include "platform/handles.h"

namespace klvr {

struct World;

// Code of the most recent photo load for the whole process, 0 at start.
extern int16_t LastLoadResult;

// Loads World.FileName; sets World.Palette and LastLoadResult. Returns the pixel block
// (owned by the caller) or null, and the texture size in width/height.
HGLOBAL LoadTexture(World& world, int16_t& width, int16_t& height);

// 256-entry triangle-wave ramp in the tint's colour bits (4 red, 2 green, 1 blue); null without memory.
HPALETTE MakeTintPalette(int16_t tint);

}  // namespace klvr
