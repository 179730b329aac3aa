// The shipped default photo loads as a full-colour texture.
#include <gtest/gtest.h>

#include <set>

#include "tests/support/image_fixtures.h"

// Loads data/FACE.BMP from the source tree and gathers the distinct texture bytes of its 256 by
// 256 pixels; std::set is sorted, so its first and last elements give the range.
TEST(DefaultPhoto, LoadsWithManyColours) {
    TYLO_INITIALIZE(1);
    const fixtures::Loaded got = fixtures::Load(std::string(KLVR_SOURCE_DIR) + "/data/FACE.BMP");
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.width, 256);
    EXPECT_EQ(got.height, 256);
    std::set<uint8_t> used;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) used.insert(got.at(x, y));
    }
    EXPECT_GE(used.size(), 200u);
    EXPECT_GE(*used.begin(), 10);
    EXPECT_LE(*used.rbegin(), 245);
}
