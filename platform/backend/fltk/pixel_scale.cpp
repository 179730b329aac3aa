/*
 * Enlarges a block of 32-bit pixels by a whole factor, one source row at a time. Each row is
 * widened once into the output, through a fixed-factor loop for 2 to 4 and a general one above
 * that, and then copied down.
 */
#include "platform/backend/fltk/pixel_scale.h"

#include <cstring>

namespace platform::fltk {
namespace {

// A constant scale lets the compiler unroll and vectorise the widening.
template <int S>
void WidenRow(const uint32_t* in, int width, uint32_t* out) {
    for (int x = 0; x < width; ++x, out += S)
        for (int k = 0; k < S; ++k) out[k] = in[x];
}

void WidenRowAny(const uint32_t* in, int width, int scale, uint32_t* out) {
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < scale; ++k) *out++ = in[x];
}

}  // namespace

void ScalePixels(const uint32_t* in, size_t inStride, int width, int height, int scale, uint32_t* out,
                 size_t outStride) {
    if (width <= 0 || height <= 0 || scale <= 0) return;
    const size_t rowBytes = size_t(width) * size_t(scale) * sizeof(uint32_t);
    for (int y = 0; y < height; ++y, in += inStride) {
        switch (scale) {
            case 1: std::memcpy(out, in, rowBytes); break;
            case 2: WidenRow<2>(in, width, out); break;
            case 3: WidenRow<3>(in, width, out); break;
            case 4: WidenRow<4>(in, width, out); break;
            default: WidenRowAny(in, width, scale, out); break;
        }
        const uint32_t* first = out;
        // With a scale of 3, `out` moves one stride here and two more in the loop below, so the
        // next source row starts three output rows down.
        out += outStride;
        for (int k = 1; k < scale; ++k, out += outStride) std::memcpy(out, first, rowBytes);
    }
}

}  // namespace platform::fltk
