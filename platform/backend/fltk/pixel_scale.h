// Integer pixel scaling of 32-bit pixels: every source pixel becomes a square of scale x scale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::fltk {

// Writes (width * scale) x (height * scale) pixels at `out` from width x height pixels at `in`; strides
// are in pixels. The first output row of each source row is written pixel by pixel, the other
// scale - 1 rows are copies of it.
void ScalePixels(const uint32_t* in, size_t inStride, int width, int height, int scale, uint32_t* out,
                 size_t outStride);

}  // namespace platform::fltk
