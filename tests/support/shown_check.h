// What a load of a photo made by an independent encoder must show, for the photo formats' tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "tests/support/photo_fixtures.h"

namespace fixtures {

// A load of a picture of width x height once upright: read, in its padded size with a whole palette,
// black right of the picture, and within each reference's bound of it (mean error per sample).
inline void ExpectShows(const Loaded& got, int width, int height,
                        std::initializer_list<std::pair<const Rgb8*, double>> references) {
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.width, (width + 3) / 4 * 4);
    EXPECT_EQ(got.height, (height + 1) / 2 * 2 - 2);
    EXPECT_EQ(got.palette.size(), 236u);
    for (int y = 0; y < got.height; ++y)
        for (int x = width; x < got.width; ++x) ASSERT_EQ(got.at(x, y), 0) << x << "," << y;
    const Rgb8 shown = Shown(got, width, got.height);
    for (const auto& [reference, largestError] : references) {
        ASSERT_EQ(reference->width, width);
        EXPECT_LE(MeanError(shown, Cropped(*reference, width, got.height)), largestError);
    }
}

}  // namespace fixtures
