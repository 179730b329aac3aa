/*
 * Checks the palette calls and the owning handles of the platform layer: the nearest colour,
 * reading entries back, live counts, and failures made on demand. The counts belong to the whole
 * process, so each test compares with a value taken at its own start. FailAfter is process-wide as
 * well and must be set back to -1 before a test ends, or later allocations would fail.
 */
#include <gtest/gtest.h>

#include "platform/runtime/memory.h"
#include "platform/drawing/palette.h"
#include "platform/runtime/test_hooks.h"

namespace {

TEST(Palette, NearestIndexIsTheSmallestSquaredDistanceLowestIndexOnATie) {
    platform::LogPalette logical(4);
    logical[0] = {0, 0, 0, 0};
    logical[1] = {100, 0, 0, 0};
    logical[2] = {0, 100, 0, 0};
    logical[3] = {100, 0, 0, 0};  // same colour as 1: 1 wins
    platform::Palette palette(CreatePalette(logical.get()));
    ASSERT_TRUE(palette);
    struct Case {
        COLORREF colour;
        UINT expected;
    };
    // For (60, 40, 0) the squared distances are 5200 to black, 3200 to red and 7200 to green, so
    // red wins. For (50, 50, 0) all are 5000 and the lowest index, 0, is taken. 49 is nearer to 0
    // than to 100 by one step.
    const Case cases[] = {
        {RGB(0, 0, 0), 0}, {RGB(90, 0, 0), 1}, {RGB(60, 40, 0), 1}, {RGB(50, 50, 0), 0} /* three-way tie */, {RGB(0, 60, 0), 2}, {RGB(49, 0, 0), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GetNearestPaletteIndex(palette.get(), c.colour), c.expected) << c.colour;
}

TEST(Palette, LiveCountsFollowOwnership) {
    const long palettes = platform::LivePalettes(), blocks = platform::LiveGlobalBlocks();
    {
        // The inner scope ends the owners' lives before the last two checks. The LogPalette is
        // alive during the first checks but adds to neither count.
        platform::LogPalette logical(2);
        platform::Palette palette(CreatePalette(logical.get()));
        platform::GlobalBlock block = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, 100);
        EXPECT_EQ(platform::LivePalettes(), palettes + 1);
        EXPECT_EQ(platform::LiveGlobalBlocks(), blocks + 1);
        EXPECT_EQ(block.size(), 100u);
    }
    EXPECT_EQ(platform::LivePalettes(), palettes);
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
}

TEST(Palette, EntriesAreReadBackWithinTheirRange) {
    platform::LogPalette logical(3);
    for (int i = 0; i < 3; ++i) logical[i] = {BYTE(i), BYTE(i + 1), BYTE(i + 2), PC_NOCOLLAPSE};
    platform::Palette palette(CreatePalette(logical.get()));
    PALETTEENTRY out[5] = {};
    // Five entries are asked for from index 1 of a palette of three, so only 1 and 2 are copied
    // and the result is 2. Entry 2 is (2, 3, 4), hence the blue of 4 below.
    EXPECT_EQ(GetPaletteEntries(palette.get(), 1, 5, out), 2u);
    EXPECT_EQ(out[0].peRed, 1);
    EXPECT_EQ(out[1].peBlue, 4);
    EXPECT_EQ(out[1].peFlags, PC_NOCOLLAPSE);
}

TEST(Memory, InjectedFailuresStartAfterTheGivenCount) {
    // A count of 1 lets one more allocation succeed and fails those after it.
    platform::FailAfter(platform::Resource::GlobalBlock, 1);
    platform::GlobalBlock first = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, 10);
    platform::GlobalBlock second = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, 10);
    // Switched off before the checks, so nothing that follows meets the injected failure.
    platform::FailAfter(platform::Resource::GlobalBlock, -1);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

TEST(FailureHook, FailsOnlyTheKindItNames) {
    platform::LogPalette logical(2);
    const struct {
        platform::Resource failing;
        bool blockMade, paletteMade;
    } cases[] = {{platform::Resource::GlobalBlock, false, true}, {platform::Resource::Palette, true, false}};
    for (const auto& c : cases) {
        // With 0 the very next allocation of that kind fails; the other kind must be made as
        // usual.
        platform::FailAfter(c.failing, 0);
        platform::GlobalBlock block = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, 10);
        platform::Palette palette(CreatePalette(logical.get()));
        platform::FailAfter(c.failing, -1);
        EXPECT_EQ(bool(block), c.blockMade);
        EXPECT_EQ(bool(palette), c.paletteMade);
    }
}

TEST(Owner, AMoveHandsTheHandleOverAndAMoveOntoAnOwnerFreesWhatItHeld) {
    const long blocks = platform::LiveGlobalBlocks();
    platform::GlobalBlock first = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, 10);
    platform::GlobalBlock second = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, 20);
    const HGLOBAL handle = second.get();
    // The 10-byte block that first held must be freed here, which leaves one block more than at
    // the start, not two.
    first = std::move(second);
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks + 1);
    EXPECT_EQ(first.get(), handle);
    EXPECT_EQ(first.size(), 20u);
    EXPECT_FALSE(second);
    platform::GlobalBlock third(std::move(first));
    // The same handle, so a move passes the block on and does not copy it.
    EXPECT_EQ(third.get(), handle);
    EXPECT_FALSE(first);
    // After release() no owner frees the block: it still counts as live until the GlobalFree
    // below.
    const HGLOBAL released = third.release();
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks + 1);
    GlobalFree(released);
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
}

}  // namespace
