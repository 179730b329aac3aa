// A test that loads files of one kind from a fresh folder, with the failure hooks reset after.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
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

// Files under a name ending in `extension` that hold no picture: `whole` cut to each of `keeps`
// bytes, 300 bytes of junk, and an empty one. Each gives 2 and leaves nothing.
inline void ExpectBrokenFilesRefused(const TempDir& dir, const Bytes& whole, const std::string& extension,
                                     std::initializer_list<std::size_t> keeps) {
    for (std::size_t keep : keeps) {
        SCOPED_TRACE(::testing::Message() << extension << " cut to " << keep << " bytes");
        ASSERT_LT(keep, whole.size());
        const Loaded got = Load(dir.Write("short" + extension, Bytes(whole.begin(), whole.begin() + long(keep))));
        EXPECT_EQ(got.code, IMG_READ_ERROR);
        ExpectNothingLeft(got);
    }
    for (const std::string name : {"junk", "empty"}) {
        const Loaded got = Load(dir.Write(name + extension, name == "empty" ? Bytes{} : Bytes(300, 'x')));
        EXPECT_EQ(got.code, IMG_READ_ERROR) << name << extension;
        ExpectNothingLeft(got);
    }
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
