// Palette, colour folding and texture indices, through both 8-bit readers.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/image_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Colour;
using fixtures::Loaded;

// One 8-bit picture written as BMP or as PCX.
struct Picture {
    int width;
    int height;
    std::vector<Colour> colours;  // 256
    std::function<uint32_t(int, int)> pixel;
};

Bytes AsBmp(const Picture& p) {
    fixtures::BmpRecipe s;
    s.width = p.width;
    s.height = p.height;
    s.colours = p.colours;
    s.pixel = p.pixel;
    return fixtures::Bmp(s);
}

Bytes AsPcx(const Picture& p) {
    fixtures::PcxRecipe s;
    s.width = p.width;
    s.height = p.height;
    s.palette = p.colours;
    s.pixel = p.pixel;
    return fixtures::Pcx(s);
}

struct Format {
    const char* name;
    Bytes (*write)(const Picture&);
};

class Colours : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override { TYLO_INITIALIZE(1); }
    Loaded LoadPicture(const Picture& p) {
        return fixtures::Load(dir.Write(std::string("picture.") + GetParam().name, GetParam().write(p)));
    }
    fixtures::TempDir dir;
};

TEST_P(Colours, PaletteHoldsTheFirst236ColoursWithEntryZeroBlack) {
    Picture p{4, 2, {}, [](int x, int y) { return uint32_t(x + 4 * y); }};
    for (int i = 0; i < 256; ++i) p.colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    p.colours[0] = {255, 255, 255};  // shows black all the same
    const Loaded got = LoadPicture(p);
    ASSERT_EQ(got.code, IMG_OK);
    ASSERT_EQ(got.palette.size(), 236u);
    EXPECT_EQ(got.palette[0].peRed, 0);
    EXPECT_EQ(got.palette[0].peGreen, 0);
    EXPECT_EQ(got.palette[0].peBlue, 0);
    for (int k = 0; k < 236; ++k) {
        EXPECT_EQ(got.palette[k].peFlags, PC_NOCOLLAPSE);
        if (k == 0) continue;
        EXPECT_EQ(got.palette[k].peRed, p.colours[k].r) << k;
        EXPECT_EQ(got.palette[k].peGreen, p.colours[k].g) << k;
        EXPECT_EQ(got.palette[k].peBlue, p.colours[k].b) << k;
    }
    EXPECT_EQ(got.at(0, 0), 10);  // colour 0
    EXPECT_EQ(got.at(3, 1), 17);
}

TEST_P(Colours, HighColoursFoldOntoTheNearestOfTheFirst236) {
    Picture p{5, 1, std::vector<Colour>(256, Colour{0, 0, 255}), nullptr};
    p.colours[0] = {255, 255, 255};
    p.colours[57] = {201, 12, 9};
    p.colours[240] = {200, 10, 10};  // nearest: 57
    p.colours[99] = {30, 30, 30};
    p.colours[98] = {30, 30, 30};
    p.colours[241] = {31, 31, 31};   // 98 and 99 tie: the lower wins
    p.colours[250] = {250, 250, 250};
    p.colours[1] = {240, 240, 240};  // nearest to 250, since colour 0 is black by then
    p.colours[255] = {4, 4, 4};      // nearest: entry 0, black
    const uint32_t values[] = {240, 241, 250, 255, 57};
    p.pixel = [&](int x, int) { return values[x]; };
    const Loaded got = LoadPicture(p);
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.at(0, 0), 67);
    EXPECT_EQ(got.at(1, 0), 108);
    EXPECT_EQ(got.at(2, 0), 11);
    EXPECT_EQ(got.at(3, 0), 10);
    EXPECT_EQ(got.at(4, 0), 67);
}

TEST_P(Colours, NoStoredByteOutsideTheTextureIndices) {
    std::mt19937 random(7);
    Picture p{37, 23, {}, nullptr};
    for (int i = 0; i < 256; ++i) p.colours.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
    p.pixel = [](int x, int y) { return uint32_t((x * 31 + y * 17) & 255); };
    const Loaded got = LoadPicture(p);
    ASSERT_EQ(got.code, IMG_OK);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            const uint8_t v = got.at(x, y);
            ASSERT_GE(v, 10) << x << "," << y;
            ASSERT_LE(v, 245) << x << "," << y;
            const uint32_t c = p.pixel(x, y);
            if (c < 236) {
                EXPECT_EQ(v, c + 10);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EightBit, Colours, ::testing::Values(Format{"bmp", AsBmp}, Format{"pcx", AsPcx}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GreyFormats, NoStoredByteOutsideTheTextureIndices) {
    TYLO_INITIALIZE(1);
    fixtures::TempDir dir;
    auto colour = [](int x, int y) { return uint32_t(x * 0x070503 + y * 0x0B0D11) & 0xFFFFFF; };
    fixtures::BmpRecipe bmp;
    bmp.bits = 24;
    bmp.width = 41;
    bmp.height = 19;
    bmp.pixel = colour;
    fixtures::PcxRecipe pcx;
    pcx.planes = 3;
    pcx.width = 41;
    pcx.height = 19;
    pcx.pixel = colour;
    for (const std::string& path : {dir.Write("grey.bmp", fixtures::Bmp(bmp)), dir.Write("grey.pcx", fixtures::Pcx(pcx))}) {
        SCOPED_TRACE(path);
        const Loaded got = fixtures::Load(path);
        ASSERT_EQ(got.code, IMG_OK);
        for (int y = 0; y < 19; ++y) {
            for (int x = 0; x < 41; ++x) {
                const uint32_t c = colour(x, y);
                const int grey = int((c >> 16) * 30 / 100 + ((c >> 8) & 255) * 59 / 100 + (c & 255) * 11 / 100);
                ASSERT_EQ(got.at(x, y), grey < 236 ? grey + 10 : 245) << x << "," << y;
            }
        }
    }
}

}  // namespace
