// The fixed-point forms shared by the edge set-up and the span fill.
// tests/reference/render.py reads the values from this file: keep each a literal, or |, << or + of the ones above.
#pragma once

#include <cstdint>

namespace klvr {

// x, u/W and v/W carry 18 fraction bits (x is 14.18: pixel x times 2^18).
inline constexpr int kFractionBits = 18;
// w is 1/W times 2^28.
inline constexpr int kInverseWBits = 28;

// The multipliers of the conversion from the divided clip vertex, as 32-bit floats.
inline constexpr float kFractionScale = 262144.0f;
inline constexpr float kInverseWScale = 268435456.0f;

// Half a pixel in x: the right edge's start offset, and the rounding of a span's width.
inline constexpr int32_t kHalfPixel = 0x20000;

// q = w >> kDivisorShift is 1/W times 2^18, so (u/W times 2^18) / q is the texel column itself.
inline constexpr int kDivisorShift = 10;

static_assert(kFractionScale == float(1 << kFractionBits));
static_assert(kInverseWScale == float(1 << kInverseWBits));
static_assert(kHalfPixel == 1 << (kFractionBits - 1));
static_assert(kDivisorShift == kInverseWBits - kFractionBits);

}  // namespace klvr
