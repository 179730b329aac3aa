// What the saver derives from its settings: tint, extents and view size.
#pragma once

#include <cstdint>

#include "settings/settings.h"

namespace klvr {

inline constexpr int16_t kSizeStep = 18;

// The colour bits of a tint.
inline constexpr int16_t kTintBlue = 1;
inline constexpr int16_t kTintGreen = 2;
inline constexpr int16_t kTintRed = 4;

// 0 Red 4, 1 Green 2, 2 Blue 1, 3 Magenta 5, 4 Cyan 3, 5 Gray 7; anything else red.
int16_t TintFromColor(int16_t color);

// Custom object extents (width, height) for an aspect of -10 to 10; outside values are clamped.
struct Extents {
    int16_t A, B;
};
Extents ExtentsFromAspect(int16_t aspect);

// Side of the object's square view: 320 - sizeStep x (15 - Size) as a 16-bit value, at least 40.
int16_t ObjectSizeFromSetting(int16_t size, int16_t sizeStep = kSizeStep);

}  // namespace klvr
