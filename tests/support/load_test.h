// A test that loads files of one kind from a fresh folder, with the failure hooks reset after.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "tests/support/image_fixtures.h"
#include "platform/runtime/test_hooks.h"

namespace fixtures {

class LoadTest : public ::testing::Test {
protected:
    explicit LoadTest(std::string fileName) : fileName_(std::move(fileName)) {}
    void SetUp() override { TYLO_INITIALIZE(1); }
    void TearDown() override {
        platform::FailAfter(platform::Resource::GlobalBlock, -1);
        platform::FailAfter(platform::Resource::Palette, -1);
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

// A load that runs out of memory at the step the two failure hooks pick.
struct OutOfMemoryCase {
    long allocations;  // successful block allocations before the failing one (-1: none fails)
    long palettes;     // successful palette creations before the failing one (-1: none fails)
    bool paletteMade;
};

// Each case gives 6 with no pixel block, and nothing left allocated or open but the palette handed over.
inline void ExpectOutOfMemory(const std::string& path, std::span<const OutOfMemoryCase> cases) {
    for (const OutOfMemoryCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.allocations << " " << c.palettes);
        platform::FailAfter(platform::Resource::GlobalBlock, c.allocations);
        platform::FailAfter(platform::Resource::Palette, c.palettes);
        const Loaded got = Load(path);
        platform::FailAfter(platform::Resource::GlobalBlock, -1);
        platform::FailAfter(platform::Resource::Palette, -1);
        EXPECT_EQ(got.code, IMG_NO_MEMORY);
        EXPECT_EQ(got.hadPalette, c.paletteMade);
        ExpectNothingLeft(got);
    }
}

}  // namespace fixtures
