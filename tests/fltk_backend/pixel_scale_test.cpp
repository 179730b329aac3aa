// Integer pixel scaling: every output pixel is its source pixel, nothing outside the output is touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/backend/fltk/pixel_scale.h"

namespace {

using platform::fltk::ScalePixels;

TEST(PixelScaleTest, EveryOutputPixelIsItsSourcePixelAndTheRestIsUntouched) {
    struct Case {
        int width, height, scale, inPad, outPad;  // pads: extra pixels at the end of each row
    };
    const Case cases[] = {
        {1, 1, 1, 0, 0}, {5, 3, 1, 2, 3}, {1, 1, 2, 0, 0}, {7, 4, 2, 1, 5}, {3, 5, 3, 0, 1},
        {9, 2, 4, 3, 0}, {4, 3, 5, 1, 2}, {17, 6, 4, 0, 7},
    };
    constexpr uint32_t kGuard = 0xDEADBEEF;
    for (const Case& c : cases) {
        // Strides count pixels, not bytes: the 7 x 4 case at scale 2 with pads 1 and 5 has 8 per
        // input row and 19 per output row.
        const size_t inStride = size_t(c.width + c.inPad);
        const size_t outStride = size_t(c.width * c.scale + c.outPad);
        std::vector<uint32_t> in(inStride * size_t(c.height));
        // The factor is odd, so the 24-bit values all differ, and a pixel taken from the wrong
        // place shows, the input's padding included. None can equal kGuard, which has its top byte
        // set.
        for (size_t i = 0; i < in.size(); ++i) in[i] = uint32_t(0x010203u * (i + 1)) & 0xFFFFFFu;
        // A guard row below the output catches a row too many.
        std::vector<uint32_t> out(outStride * size_t(c.height * c.scale + 1), kGuard);
        ScalePixels(in.data(), inStride, c.width, c.height, c.scale, out.data(), outStride);
        for (int y = 0; y < c.height * c.scale + 1; ++y) {
            for (size_t x = 0; x < outStride; ++x) {
                const uint32_t got = out[size_t(y) * outStride + x];
                const bool inside = y < c.height * c.scale && x < size_t(c.width * c.scale);
                // Division rounds down to the source pixel: in that 7 x 4 case, output pixel 5,3
                // comes from input pixel 2,1, which is in[10].
                const uint32_t want = inside ? in[size_t(y / c.scale) * inStride + x / size_t(c.scale)] : kGuard;
                ASSERT_EQ(got, want) << c.width << "x" << c.height << " at " << c.scale << ", pixel " << x << "," << y;
            }
        }
    }
}

TEST(PixelScaleTest, NothingIsWrittenForAnEmptyRectangle) {
    std::vector<uint32_t> in(4, 7), out(16, 1);
    // A zero width, a zero height and a negative width each have to leave all 16 output pixels at
    // 1; a negative width taken as unsigned would become a huge count.
    for (const auto& [w, h] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{-1, 2}}) {
        ScalePixels(in.data(), 2, w, h, 2, out.data(), 4);
        EXPECT_EQ(out, std::vector<uint32_t>(16, 1)) << w << "x" << h;
    }
}

}  // namespace
