/*
 * Loads objects into a World with and without a photo and checks the result code, the message
 * written to the settings file, the polygons, the textures and the palette. The tint palette and
 * the texts of the result codes are checked first, without a World. The load tests share a fixture
 * whose settings folder holds both the message and the photo. Reporting belongs to each World and
 * starts off, so a test calls ShowErrors before the load whose message it reads.
 */
#include <gtest/gtest.h>

#include "engine/world.h"
#include "imagelib/tylo.h"
#include "platform/runtime/memory.h"
#include "platform/drawing/palette.h"
#include "platform/runtime/test_hooks.h"
#include "tests/support/test_scene.h"
#include "settings/load_report.h"
#include "photo/texture.h"
#include "tools/common/bmp8.h"

namespace klvr {
namespace {

using LoadTest = testing::SceneTest;

// The entry is zeroed first, so an index past the palette's end gives black with no flags instead
// of stray bytes.
PALETTEENTRY Entry(HPALETTE palette, UINT i) {
    PALETTEENTRY e{};
    GetPaletteEntries(palette, i, 1, &e);
    return e;
}

TEST(TintPalette, IsATriangleWaveInTheTintsColourBits) {
    platform::Palette grey(MakeTintPalette(7));
    ASSERT_EQ(platform::PaletteSize(grey.get()), 256u);
    struct Case {
        UINT index;
        BYTE level;
    };
    // The level climbs by 4 up to 252 at index 63, then falls by 4 and is 0 again at 126, where
    // the next wave starts. Index 64 is 4 * (126 - 64) = 248, and 255 is three steps into the
    // third wave, 12.
    for (Case c : {Case{0, 0}, Case{1, 4}, Case{63, 252}, Case{64, 248}, Case{126, 0}, Case{127, 4}, Case{255, 12}}) {
        const PALETTEENTRY e = Entry(grey.get(), c.index);
        EXPECT_EQ(e.peRed, c.level) << c.index;
        EXPECT_EQ(e.peGreen, c.level) << c.index;
        EXPECT_EQ(e.peBlue, c.level) << c.index;
        EXPECT_EQ(e.peFlags, PC_NOCOLLAPSE);
    }
    // Each bit of the tint switches a colour on: 4 is red alone, 3 is green and blue together, and
    // 7 above is all three.
    platform::Palette red(MakeTintPalette(4)), cyan(MakeTintPalette(3));
    for (UINT i = 0; i < 256; ++i) {
        const PALETTEENTRY r = Entry(red.get(), i), c = Entry(cyan.get(), i);
        // The OR of the two bytes is 0 only if both are.
        ASSERT_EQ(r.peGreen | r.peBlue, 0) << i;
        ASSERT_EQ(c.peRed, 0) << i;
        ASSERT_EQ(c.peGreen, c.peBlue) << i;
    }
}

TEST(LoadResultText, EachCodeHasItsText) {
    // Codes 1, 2 and 14 share the general text, and 42, which has no text of its own, falls back
    // to it as well.
    const std::pair<int, const char*> cases[] = {
        {0, "Successful Load!"},
        {1, "Image load error!"},
        {2, "Image load error!"},
        {6, "I don't have enough memory!"},
        {9, "File not found!"},
        {12, "Too many polys specified! Rings X Sides must be under 180."},
        {14, "Image load error!"},
        {15, "GIF is no longer supported! See HELP for more info!"},
        {99, "Unknown image type!"},
        {42, "Image load error!"},
    };
    for (auto [code, text] : cases) EXPECT_STREQ(LoadResultText(code), text) << code;
}

TEST_F(LoadTest, NothingIsReportedWhileReportingIsOff) {
    TYLO_INITIALIZE(1);
    World world("NOWHERE.BMP", window_, 0, 0);
    // The third argument is 0, so no photo is read and the load succeeds although the named file
    // does not exist.
    ASSERT_EQ(LoadObject(world, 1, 0, 0, 0, 4 * 65536), 1);
    EXPECT_EQ(Message(), "<none>");
    ShowErrors(world, 1);
    EXPECT_EQ(LoadObject(world, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(Message(), "File not found!");
    // A new World starts with reporting off again.
    WritePrivateProfileString(kSection, "Message", "-", SettingsFile());
    // The dash just written replaces the message of the first World. If this one reported its
    // failed load, the dash would be gone.
    World next("NOWHERE.BMP", window_, 0, 0);
    EXPECT_EQ(LoadObject(next, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(Message(), "-");
}

TEST_F(LoadTest, TheReportWritesTheResultsText) {
    // Takes no World, so no reporting switch is asked; the second call overwrites the text of the
    // first.
    ReportLoadResult(9);
    EXPECT_EQ(Message(), "File not found!");
    ReportLoadResult(0);
    EXPECT_EQ(Message(), "Successful Load!");
}

TEST_F(LoadTest, SolidCubeAtStartReportsSuccessAlthoughNoImageWasRead) {
    World world("NOWHERE.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    ASSERT_EQ(LoadObject(world, 1, 0, 0, 0, 4 * 65536), 1);
    EXPECT_EQ(Message(), "Successful Load!");
    EXPECT_EQ(world.TextureCount, 0);
    // The whole 256 entries of a tint palette, against 236 after a photo load further down.
    EXPECT_EQ(platform::PaletteSize(world.Palette.get()), 256u);
    // With no texture the faces must be in flat mode; a textured mode would leave a polygon with a
    // null texture to draw from.
    for (int i = 0; i < world.PolygonCount; ++i) {
        EXPECT_EQ(world.polygons()[i].Texture, nullptr);
        EXPECT_EQ(world.polygons()[i].Mode, MODE_FLAT);
    }
}

TEST_F(LoadTest, AMissingPhotoLeavesNoObjectNoPaletteAndSaysSo) {
    TYLO_INITIALIZE(1);
    // Counted after TYLO_INITIALIZE, so that only blocks from the World and its load can change
    // the number.
    const long blocks = platform::LiveGlobalBlocks();
    World world("NOWHERE.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    EXPECT_EQ(LoadObject(world, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(world.Ready, 0);
    EXPECT_EQ(world.Palette.get(), nullptr);
    EXPECT_EQ(world.LastLoadResult, IMG_FILE_NOT_FOUND);
    EXPECT_EQ(world.TextureCount, 0);
    EXPECT_EQ(Message(), "File not found!");
    // Checked while the World still lives: the failed load itself must have freed its blocks, not
    // the destructor.
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
}

TEST_F(LoadTest, TooManyPolygonsAreRefusedWithTheirOwnText) {
    World world("X.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    // The two low bytes of the last argument are multiplied for the limit: 14 * 14 = 196 is
    // refused, 10 * 18 = 180 is just allowed. The second load uses the same World, so a refusal
    // must leave it fit for another try.
    EXPECT_EQ(LoadObject(world, 2, 0, 12, 340 * 65536 + 340, 4 * 65536 + 14 * 256 + 14), 0);
    EXPECT_EQ(Message(), "Too many polys specified! Rings X Sides must be under 180.");
    EXPECT_EQ(LoadObject(world, 2, 0, 12, 340 * 65536 + 340, 4 * 65536 + 10 * 256 + 18), 1);
    EXPECT_EQ(world.PolygonCount, 180);
    EXPECT_EQ(Message(), "Successful Load!");
}

// An 8 x 2 8-bit BMP with a grey ramp whose pixel values are their column numbers.
void WriteSmallBmp(const std::filesystem::path& path) {
    // Both rows are alike, so the texel check holds whichever row the file stores first.
    const uint8_t pixels[16] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
    tools::BmpColourTable grey{};
    for (int c = 0; c < 256; ++c) grey[size_t(c)] = {uint8_t(c), uint8_t(c), uint8_t(c)};
    // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its
    // load.
    ASSERT_TRUE(tools::WriteBmp8(path.c_str(), pixels, 8, 2, grey, 256));
}

TEST_F(LoadTest, ARelativePhotoNameIsFoundInTheSettingsFolder) {
    TYLO_INITIALIZE(1);
    WriteSmallBmp(folder_ / "SMALL.BMP");
    // The bare name is given although the file lies in folder_, so the loader has to look there.
    World world("SMALL.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    ASSERT_EQ(LoadObject(world, 1, 1, 0, 0, 0), 1);
    EXPECT_EQ(world.LastLoadResult, IMG_OK);
    EXPECT_EQ(Message(), "Successful Load!");
    ASSERT_EQ(world.TextureCount, 1);
    const ScenePolygon& face = world.polygons()[0];
    EXPECT_EQ(face.Mode, MODE_TEXTURED);
    EXPECT_EQ(face.TextureWidth, 8);
    EXPECT_EQ(face.TextureHeight, 2);
    EXPECT_EQ(face.Texture, world.Textures[0].get());
    const uint8_t* texels = world.Textures[0].as<uint8_t>();
    // Pixel values are moved up by ten on loading: column 0 becomes 10 and column 7 becomes 17.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(texels[x], x + 10);
    EXPECT_EQ(platform::PaletteSize(world.Palette.get()), 236u);
}

}  // namespace
}  // namespace klvr
