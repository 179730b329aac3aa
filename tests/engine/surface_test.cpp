/*
 * Checks the 8-bit frame surface, the palette that goes with it and the step that presents it on
 * the screen. Most tests give a World a palette by hand instead of loading an object, and the view
 * command then builds the surface and turns that palette into one of 256 entries. They write
 * indices through FrameSurface(), call PresentFrame and read the colours back from the virtual
 * screen. FrameSurface() takes no World, so its pixels may be used only after a view command has
 * built them. Platform hooks supply a failing bitmap and counts of live bitmaps.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/surface.h"
#include "tests/support/test_scene.h"
#include "platform/drawing/wing.h"
#include "platform/runtime/test_hooks.h"

namespace klvr {
namespace {

using SurfaceTest = testing::SceneTest;

// A world holding a 236-entry palette whose entry k is (k, 255 - k, 7) and a 192 x 192 view.
void MakeViewWithPalette(World& world) {
    // PC_NOCOLLAPSE asks for a slot of its own for each colour instead of a match with one already
    // in the system palette. Ready is set by hand because no load runs here, and PresentFrame
    // draws nothing without it.
    platform::LogPalette logical(236);
    for (int k = 0; k < 236; ++k) logical[k] = {BYTE(k), BYTE(255 - k), 7, PC_NOCOLLAPSE};
    world.Palette.reset(CreatePalette(logical.get()));
    world.Ready = 1;
    world.DestRect = {0, 0, 192, 192};
    ASSERT_EQ(WorldCommand(&world, WC_SETVIEW, 192, 192, 0), 1);
}

// Ten static colours at each end leave 256 - 20 = 236 places, so the load's entry k moves to index
// k + 10: entry 0 to index 10 and entry 235 to index 245.
TEST_F(SurfaceTest, PresentationPaletteKeepsStaticColoursAndShiftsTheLoadsByTen) {
    World world("X.BMP", window_, 0, 0);
    MakeViewWithPalette(world);
    PALETTEENTRY e[256];
    ASSERT_EQ(GetPaletteEntries(world.Palette.get(), 0, 256, e), 256u);
    EXPECT_EQ(e[10].peRed, 0);
    EXPECT_EQ(e[10].peGreen, 255);
    EXPECT_EQ(e[10].peFlags, PC_NOCOLLAPSE);
    EXPECT_EQ(e[245].peRed, 235);
    EXPECT_EQ(e[245].peGreen, 20);
    EXPECT_EQ(e[7].peRed, 192);    // static colour
    EXPECT_EQ(e[255].peBlue, 255);  // static white
    EXPECT_EQ(e[0].peRed | e[0].peGreen | e[0].peBlue, 0);
}

TEST_F(SurfaceTest, EntryZeroIsBlackEvenWhenTheScreensIsNot) {
    // Realising a palette cannot change the static entries; change it behind the platform's back.
    const_cast<PALETTEENTRY*>(platform::SystemPalette())[0] = {9, 9, 9, 0};
    World world("X.BMP", window_, 0, 0);
    MakeViewWithPalette(world);
    PALETTEENTRY e0{};
    GetPaletteEntries(world.Palette.get(), 0, 1, &e0);
    EXPECT_EQ(e0.peRed | e0.peGreen | e0.peBlue, 0);
    // The system palette outlives the World and is shared by the tests of this process, so the
    // changed entry must be put back.
    platform::ResetSystemPalette();
}

TEST_F(SurfaceTest, ClearAndFillSpanTouchExactlyTheirBytes) {
    World world("X.BMP", window_, 0, 0);
    MakeViewWithPalette(world);
    // The count is in words of four bytes: 192 x 192 = 36864 bytes, and 36864 / 4 = 9216.
    EXPECT_EQ(FrameSurface().SurfaceWords, 9216);
    ClearFrame(FrameSurface(), 7);
    const uint8_t* p = FrameSurface().Pixels;
    for (int i = 0; i < 36864; ++i) ASSERT_EQ(p[i], 7) << i;
    // The offset already includes the left column: row 3 starts at 576, and 576 + 10 = 586. The
    // right column is exclusive, so 20 - 10 = 10 bytes are written, 586 to 595.
    FillSpan(FrameSurface(), 5, 192 * 3 + 10, 10, 20);
    // Equal left and right columns make an empty span, so byte 100 keeps its 7.
    FillSpan(FrameSurface(), 9, 100, 4, 4);
    for (int i = 0; i < 36864; ++i) ASSERT_EQ(p[i], (i >= 586 && i <= 595) ? 5 : 7) << i;
}

TEST_F(SurfaceTest, PresentShowsSurfaceIndicesInThePresentationColours) {
    World world("X.BMP", window_, 100, 50);
    MakeViewWithPalette(world);
    world.DestRect = {100, 50, 292, 242};
    // Index 50 is the load's entry 40, whose colour is (40, 255 - 40, 7) = (40, 215, 7).
    ClearFrame(FrameSurface(), 10 + 40);
    EXPECT_EQ(PresentFrame(world), 1);
    const platform::Framebuffer& screen = platform::Screen();
    EXPECT_EQ(screen.pixels[size_t(50) * 640 + 100], (40u << 16) | (215u << 8) | 7u);
    // The right and bottom edges are exclusive: with a rectangle ending at 292 and 242, the last
    // pixel drawn is column 291 of row 241, and row 242 stays black.
    EXPECT_EQ(screen.pixels[size_t(241) * 640 + 291], (40u << 16) | (215u << 8) | 7u);
    EXPECT_EQ(screen.pixels[size_t(242) * 640 + 291], 0u);
    EXPECT_EQ(screen.pixels[size_t(50) * 640 + 99], 0u);
}

TEST_F(SurfaceTest, PresentRefusesAnEmptyDestinationAndSkipsAWorldThatIsNotReady) {
    World world("X.BMP", window_, 0, 0);
    MakeViewWithPalette(world);
    ClearFrame(FrameSurface(), 50);
    // Left equals right, so the width is 0 and the call answers 0.
    world.DestRect = {10, 10, 10, 50};
    EXPECT_EQ(PresentFrame(world), 0);
    world.DestRect = {0, 0, 192, 192};
    world.Ready = 0;
    // A World that is not ready answers 1 although nothing is drawn, so the return value alone
    // does not tell that a frame was shown.
    EXPECT_EQ(PresentFrame(world), 1);
    EXPECT_EQ(platform::Screen().pixels[0], 0u);
}

TEST_F(SurfaceTest, SameSizeBuildsOnceAndAnotherSizeKeepsTheImageColours) {
    World world("X.BMP", window_, 0, 0);
    MakeViewWithPalette(world);
    const long bitmaps = platform::LiveBitmaps();
    uint8_t* pixels = FrameSurface().Pixels;
    // Asking again for the same size must keep the pixel pointer, since a rebuild would lose the
    // frame.
    EnsureSurface(world);
    EXPECT_EQ(FrameSurface().Pixels, pixels);
    EXPECT_EQ(platform::LiveBitmaps(), bitmaps);
    ASSERT_EQ(WorldCommand(&world, WC_SETVIEW, 64, 32, 0), 1);
    EXPECT_EQ(FrameSurface().Width, 64);
    EXPECT_EQ(FrameSurface().Height, 32);
    // The count is unchanged after the new size, so the old bitmap was freed when its replacement
    // was made.
    EXPECT_EQ(platform::LiveBitmaps(), bitmaps);
    PALETTEENTRY e10{};
    GetPaletteEntries(world.Palette.get(), 10, 1, &e10);
    // The palette already has its 256 entries by now. Shifting it a second time would bring the
    // black of index 0 here, with green 0.
    EXPECT_EQ(e10.peGreen, 255);  // image entry 0 stays at index 10
}

TEST_F(SurfaceTest, AFailedBuildLeavesNoSurfaceAndTheNextViewTriesAgain) {
    World world("X.BMP", window_, 0, 0);
    // Set so that the refused render below cannot be put down to a World that is not ready.
    world.Ready = 1;
    platform::FailWinGCreateBitmap(true);
    // The view command answers 1 even though no surface was built; the failure shows in the null
    // pointers and in the render's 0.
    EXPECT_EQ(WorldCommand(&world, WC_SETVIEW, 64, 64, 0), 1);
    EXPECT_EQ(FrameSurface().Pixels, nullptr);
    EXPECT_EQ(FrameSurface().SurfaceDc, nullptr);
    EXPECT_EQ(WorldCommand(&world, WC_RENDER, 0, 0, 0), 0);
    platform::FailWinGCreateBitmap(false);
    // The size is the same as in the failed attempt, so a missing surface must lead to a build
    // even when the size has not changed.
    EXPECT_EQ(WorldCommand(&world, WC_SETVIEW, 64, 64, 0), 1);
    EXPECT_NE(FrameSurface().Pixels, nullptr);
}

// Every index of the 192 x 192 surface presented: its first 256 pixels hold 0 to 255; what the
// screen shows for each index.
std::vector<uint32_t> PresentEveryIndex(World& world) {
    // Surface rows are 192 wide and screen rows 640, so index 200 is read from row 1, column 200 -
    // 192 = 8. The pattern overwrites whatever frame was there.
    uint8_t* p = FrameSurface().Pixels;
    for (int i = 0; i < 192 * 192; ++i) p[i] = uint8_t(i);
    world.DestRect = {0, 0, 192, 192};
    EXPECT_EQ(PresentFrame(world), 1);
    std::vector<uint32_t> shown(256);
    for (int i = 0; i < 256; ++i) shown[size_t(i)] = platform::Screen().pixels[size_t(i / 192) * 640 + size_t(i % 192)];
    return shown;
}

// Screen pixels hold red at shift 16, green at 8 and blue at 0: for 0x28D707, shift 8 gives 0xD7 =
// 215.
uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

TEST_F(SurfaceTest, BrightnessDimsOnlyTheLoadsColoursAndFullBrightnessGivesThemBackExactly) {
    World world("X.BMP", window_, 0, 0);
    MakeViewWithPalette(world);
    const std::vector<uint32_t> full = PresentEveryIndex(world);
    PALETTEENTRY before[256];
    ASSERT_EQ(GetPaletteEntries(world.Palette.get(), 0, 256, before), 256u);
    std::vector<uint32_t> previous = full;
    // The levels must fall from one to the next, because each is compared with the one before it.
    for (const int16_t level : {int16_t(224), int16_t(160), int16_t(64), int16_t(1), int16_t(0)}) {
        SCOPED_TRACE(level);
        SetBrightness(world, level);
        const std::vector<uint32_t> shown = PresentEveryIndex(world);
        for (int i = 0; i < 256; ++i) {
            SCOPED_TRACE(i);
            if (i < 10 || i >= 246) {
                EXPECT_EQ(shown[size_t(i)], full[size_t(i)]);  // the static colours, black 0 among them
                continue;
            }
            for (int shift : {0, 8, 16}) {
                // Darker than the step before in every channel, and in the share asked for.
                EXPECT_LE(Channel(shown[size_t(i)], shift), Channel(previous[size_t(i)], shift));
                // Together the two bounds ask for full x level / 256 rounded down. For 215 at
                // level 160 that is 34400 / 256 = 134.4, so 134: 134 x 256 = 34304 is not above
                // 34400, and 135 x 256 = 34560 is.
                EXPECT_LE(Channel(shown[size_t(i)], shift) * 256, Channel(full[size_t(i)], shift) * uint32_t(level));
                EXPECT_GT((Channel(shown[size_t(i)], shift) + 1) * 256, Channel(full[size_t(i)], shift) * uint32_t(level));
            }
        }
        previous = shown;
    }
    EXPECT_EQ(previous[10], 0u);  // at 0 the photo is black
    // The World's palette keeps the photo's own colours, so a surface built at another size dims them
    // afresh, and full brightness shows them exactly as before.
    PALETTEENTRY after[256];
    ASSERT_EQ(GetPaletteEntries(world.Palette.get(), 0, 256, after), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(std::memcmp(&before[i], &after[i], sizeof before[i]), 0) << i;
    SetBrightness(world, kFullBrightness);
    EXPECT_EQ(PresentEveryIndex(world), full);
}

TEST_F(SurfaceTest, ASurfaceBuiltWhileDimmedTakesTheBrightnessAndWorldsStartAtFull) {
    {
        World world("X.BMP", window_, 0, 0);
        EXPECT_EQ(world.Brightness, kFullBrightness);
        SetBrightness(world, 0);  // no surface yet: kept for the build
        MakeViewWithPalette(world);
        const std::vector<uint32_t> shown = PresentEveryIndex(world);
        EXPECT_EQ(shown[10], 0u);
        EXPECT_EQ(shown[7], (192u << 16) | (192u << 8) | 192u);  // a static colour at its own
        SetBrightness(world, kFullBrightness);
        EXPECT_EQ(PresentEveryIndex(world)[10], (0u << 16) | (255u << 8) | 7u);
    }
    World next("X.BMP", window_, 0, 0);
    EXPECT_EQ(next.Brightness, kFullBrightness);
    for (const int16_t outside : {int16_t(-5), int16_t(300)}) {
        // Levels outside the range are clamped, not refused: -5 becomes 0 and 300 becomes full
        // brightness.
        SetBrightness(next, outside);
        EXPECT_EQ(next.Brightness, outside < 0 ? 0 : kFullBrightness);
    }
}

}  // namespace
}  // namespace klvr
