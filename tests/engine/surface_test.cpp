#include <gtest/gtest.h>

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
    platform::LogPalette logical(236);
    for (int k = 0; k < 236; ++k) logical[k] = {BYTE(k), BYTE(255 - k), 7, PC_NOCOLLAPSE};
    world.Palette.reset(CreatePalette(logical.get()));
    world.Ready = 1;
    world.DestRect = {0, 0, 192, 192};
    ASSERT_EQ(WorldCommand(&world, WC_SETVIEW, 192, 192, 0), 1);
}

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
    platform::ResetSystemPalette();
}

TEST_F(SurfaceTest, ClearAndFillSpanTouchExactlyTheirBytes) {
    World world("X.BMP", window_, 0, 0);
    MakeViewWithPalette(world);
    EXPECT_EQ(FrameSurface().SurfaceWords, 9216);
    ClearFrame(FrameSurface(), 7);
    const uint8_t* p = FrameSurface().Pixels;
    for (int i = 0; i < 36864; ++i) ASSERT_EQ(p[i], 7) << i;
    FillSpan(FrameSurface(), 5, 192 * 3 + 10, 10, 20);
    FillSpan(FrameSurface(), 9, 100, 4, 4);
    for (int i = 0; i < 36864; ++i) ASSERT_EQ(p[i], (i >= 586 && i <= 595) ? 5 : 7) << i;
}

TEST_F(SurfaceTest, PresentShowsSurfaceIndicesInThePresentationColours) {
    World world("X.BMP", window_, 100, 50);
    MakeViewWithPalette(world);
    world.DestRect = {100, 50, 292, 242};
    ClearFrame(FrameSurface(), 10 + 40);
    EXPECT_EQ(PresentFrame(world), 1);
    const platform::Framebuffer& screen = platform::Screen();
    EXPECT_EQ(screen.pixels[size_t(50) * 640 + 100], (40u << 16) | (215u << 8) | 7u);
    EXPECT_EQ(screen.pixels[size_t(241) * 640 + 291], (40u << 16) | (215u << 8) | 7u);
    EXPECT_EQ(screen.pixels[size_t(242) * 640 + 291], 0u);
    EXPECT_EQ(screen.pixels[size_t(50) * 640 + 99], 0u);
}

TEST_F(SurfaceTest, PresentRefusesAnEmptyDestinationAndSkipsAWorldThatIsNotReady) {
    World world("X.BMP", window_, 0, 0);
    MakeViewWithPalette(world);
    ClearFrame(FrameSurface(), 50);
    world.DestRect = {10, 10, 10, 50};
    EXPECT_EQ(PresentFrame(world), 0);
    world.DestRect = {0, 0, 192, 192};
    world.Ready = 0;
    EXPECT_EQ(PresentFrame(world), 1);
    EXPECT_EQ(platform::Screen().pixels[0], 0u);
}

TEST_F(SurfaceTest, SameSizeBuildsOnceAndAnotherSizeKeepsTheImageColours) {
    World world("X.BMP", window_, 0, 0);
    MakeViewWithPalette(world);
    const long bitmaps = platform::LiveBitmaps();
    uint8_t* pixels = FrameSurface().Pixels;
    EnsureSurface(world);
    EXPECT_EQ(FrameSurface().Pixels, pixels);
    EXPECT_EQ(platform::LiveBitmaps(), bitmaps);
    ASSERT_EQ(WorldCommand(&world, WC_SETVIEW, 64, 32, 0), 1);
    EXPECT_EQ(FrameSurface().Width, 64);
    EXPECT_EQ(FrameSurface().Height, 32);
    EXPECT_EQ(platform::LiveBitmaps(), bitmaps);
    PALETTEENTRY e10{};
    GetPaletteEntries(world.Palette.get(), 10, 1, &e10);
    EXPECT_EQ(e10.peGreen, 255);  // image entry 0 stays at index 10
}

TEST_F(SurfaceTest, AFailedBuildLeavesNoSurfaceAndTheNextViewTriesAgain) {
    World world("X.BMP", window_, 0, 0);
    world.Ready = 1;
    platform::FailWinGCreateBitmap(true);
    EXPECT_EQ(WorldCommand(&world, WC_SETVIEW, 64, 64, 0), 1);
    EXPECT_EQ(FrameSurface().Pixels, nullptr);
    EXPECT_EQ(FrameSurface().SurfaceDc, nullptr);
    EXPECT_EQ(WorldCommand(&world, WC_RENDER, 0, 0, 0), 0);
    platform::FailWinGCreateBitmap(false);
    EXPECT_EQ(WorldCommand(&world, WC_SETVIEW, 64, 64, 0), 1);
    EXPECT_NE(FrameSurface().Pixels, nullptr);
}

}  // namespace
}  // namespace klvr
