// A test that loads files of one kind from a fresh folder, with the failure hooks reset after.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/imagelib/fixtures.h"

namespace fixtures {

class LoadTest : public ::testing::Test {
protected:
    explicit LoadTest(std::string fileName) : fileName_(std::move(fileName)) {}
    void SetUp() override { TYLO_INITIALIZE(1); }
    void TearDown() override {
        platform::FailGlobalAllocAfter(-1);
        platform::FailCreatePaletteAfter(-1);
    }
    Loaded LoadBytes(const Bytes& bytes, BYTE makePalette = 1) {
        return Load(dir.Write(fileName_, bytes), makePalette);
    }
    TempDir dir;

private:
    std::string fileName_;
};

// Nothing of a failed load may stay allocated or open.
inline void ExpectNothingLeft(const Loaded& got) {
    EXPECT_FALSE(got.hadPixels);
    EXPECT_EQ(got.blocksLeft, 0);
    EXPECT_EQ(got.palettesLeft, 0);
    EXPECT_EQ(got.filesLeft, 0);
}

}  // namespace fixtures
