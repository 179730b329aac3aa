// Palette, colour folding and texture indices, through both 8-bit readers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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
    // Used twice: as the extension of the written picture and as the test name suffix, so it must
    // hold only letters, digits or underscores.
    const char* name;
    Bytes (*write)(const Picture&);
};

// Runs each TEST_P once for every Format in the suite below. A test fills a Picture, LoadPicture
// writes it in the parameter's format and loads it back, and the same expected bytes must hold for
// both.
class Colours : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override { TYLO_INITIALIZE(1); }
    Loaded LoadPicture(const Picture& p) {
        return fixtures::Load(dir.Write(std::string("picture.") + GetParam().name, GetParam().write(p)));
    }
    fixtures::TempDir dir;
};

// The nearest of colours 1 to 235 by squared distance, the lowest index on a tie, as a texture index.
int NearestOtherColour(const std::vector<Colour>& colours, Colour c) {
    int best = 1;
    // Negative means nothing measured yet. The strict comparison below then keeps the earlier
    // index when two distances are equal.
    long bestDistance = -1;
    // Entry 0 is left out because the palette shows it as black, and 236 and up are left out
    // because they have no palette entry.
    for (int k = 1; k < 236; ++k) {
        const long dr = colours[k].r - c.r, dg = colours[k].g - c.g, db = colours[k].b - c.b;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    return best + 10;
}

TEST_P(Colours, PaletteHoldsTheFirst236ColoursWithEntryZeroBlack) {
    Picture p{4, 2, {}, [](int x, int y) { return uint32_t(x + 4 * y); }};
    for (int i = 0; i < 256; ++i) p.colours.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    p.colours[0] = {255, 255, 255};  // entry 0 shows black all the same
    // Squared distance to white is 3 * 25 = 75, so the pixel of colour 0 becomes 77 + 10 = 87.
    p.colours[77] = {250, 250, 250};  // where the pixels of colour 0 go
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
    EXPECT_EQ(got.at(0, 0), 87);  // colour 0, shown as the nearest other colour, not as black
    EXPECT_EQ(got.at(3, 1), 17);
}

TEST_P(Colours, HighColoursFoldOntoTheNearestOfTheFirst236) {
    // Blue fills the unused places, far from the greys and the red tested here, so it never wins a
    // match.
    Picture p{5, 1, std::vector<Colour>(256, Colour{0, 0, 255}), nullptr};
    p.colours[0] = {255, 255, 255};
    p.colours[57] = {201, 12, 9};
    // The differences from colour 57 are 1, 2 and 1, squared and summed 6, giving 57 + 10 = 67.
    p.colours[240] = {200, 10, 10};  // nearest: 57
    p.colours[99] = {30, 30, 30};
    p.colours[98] = {30, 30, 30};
    p.colours[241] = {31, 31, 31};   // 98 and 99 tie: the lower wins
    p.colours[250] = {250, 250, 250};
    // Distance 3 * 100 = 300 here against 75 for the white colour 0 in the file. The expected 11
    // therefore fails if matching uses the table before entry 0 turns black.
    p.colours[1] = {240, 240, 240};  // nearest to 250, since colour 0 is black by then
    // Entry 0 may be a target here, at distance 48, unlike in the search for picture colour 0,
    // which skips it.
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
    // A fixed seed gives the same 256 colours in each run, and std::mt19937 produces the same
    // sequence everywhere.
    std::mt19937 random(7);
    Picture p{37, 23, {}, nullptr};
    for (int i = 0; i < 256; ++i) p.colours.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
    // The values reach 236 and above too, such as 8 * 31 = 248 in row 0, so folded colours are
    // covered; for those only the range is checked.
    p.pixel = [](int x, int y) { return uint32_t((x * 31 + y * 17) & 255); };
    const Loaded got = LoadPicture(p);
    ASSERT_EQ(got.code, IMG_OK);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            const uint8_t v = got.at(x, y);
            ASSERT_GE(v, 10) << x << "," << y;
            ASSERT_LE(v, 245) << x << "," << y;
            const uint32_t c = p.pixel(x, y);
            if (c == 0) {
                EXPECT_EQ(v, NearestOtherColour(p.colours, p.colours[0]));
            } else if (c < 236) {
                EXPECT_EQ(v, c + 10);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EightBit, Colours, ::testing::Values(Format{"bmp", AsBmp}, Format{"pcx", AsPcx}),
                         [](const auto& info) { return std::string(info.param.name); });

// A picture colour 0 that is not black is shown in the nearest other colour of the picture, never
// black; a black colour 0 stays black. The 4-bit layouts of both formats, the 8-bit ones above.
TEST(FourBitFormats, ColourZeroShowsAsTheNearestOtherColourUnlessItIsBlack) {
    TYLO_INITIALIZE(1);
    fixtures::TempDir dir;
    for (const Colour zero : {Colour{200, 30, 30}, Colour{0, 0, 0}}) {
        std::vector<Colour> colours(16, Colour{20, 200, 20});
        colours[0] = zero;
        colours[5] = {190, 30, 30};
        // One step from black. If a black colour 0 were moved like the red one, its pixels would
        // come out as 19 instead of 10.
        colours[9] = {0, 0, 1};
        // Red is 10 away from colour 5 in one sample alone, so it becomes 15; black stays at 0 +
        // 10.
        const int expected = zero.r ? 15 : 10;
        fixtures::BmpRecipe bmp;
        bmp.bits = 4;
        bmp.width = 6;
        bmp.height = 2;
        bmp.colours = colours;
        // Row 0 reads 0 1 2 0 4 5 and row 1 reads 0 1 0 3 4 0, so colour 0 meets several
        // neighbours.
        bmp.pixel = [](int x, int y) { return uint32_t((x + y) % 3 == 0 ? 0 : x); };
        fixtures::PcxRecipe pcx;
        // One bit in each of four planes gives the 16 colours, which the recipe takes as header
        // colours rather than as a 256-colour palette.
        pcx.bits = 1;
        pcx.planes = 4;
        pcx.width = 6;
        pcx.height = 2;
        pcx.headerColours = colours;
        pcx.pixel = bmp.pixel;
        for (const std::string& path : {dir.Write("four.bmp", fixtures::Bmp(bmp)), dir.Write("four.pcx", fixtures::Pcx(pcx))}) {
            SCOPED_TRACE(path + (zero.r ? ", red colour 0" : ", black colour 0"));
            const Loaded got = fixtures::Load(path);
            ASSERT_EQ(got.code, IMG_OK);
            EXPECT_EQ(got.palette[0].peRed + got.palette[0].peGreen + got.palette[0].peBlue, 0);
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 6; ++x) {
                    const uint32_t c = bmp.pixel(x, y);
                    EXPECT_EQ(got.at(x, y), c ? int(c) + 10 : expected) << x << "," << y;
                }
            }
        }
    }
}

// 24-bit BMP and PCX pictures go through the quantiser: few colours are kept exactly, many come
// close, and every stored byte is a texture index.
TEST(TruecolourFormats, ShowTheirColoursThroughTheQuantiser) {
    TYLO_INITIALIZE(1);
    fixtures::TempDir dir;
    const std::function<uint32_t(int, int)> few = [](int x, int y) {
        static const uint32_t kColours[] = {0xFF0000, 0x0000FF, 0x11C863, 0xFFFFFF, 0x000000, 0x1E64C8, 0x9B9B9B};
        return kColours[(x + 2 * y) % 7];
    };
    const std::function<uint32_t(int, int)> many = [](int x, int y) {
        // A step right adds 7, 5 and 3 to red, green and blue and a step down adds 11, 13 and 17;
        // carries between the bytes and the mask let the values wrap.
        return uint32_t(x * 0x070503 + y * 0x0B0D11) & 0xFFFFFF;
    };
    const struct {
        const char* what;
        // A reference, so the two functions above must be named objects that outlive the table.
        const std::function<uint32_t(int, int)>& colour;
        double largestMeanError;  // per sample, over the picture
    } cases[] = {{"7 colours", few, 0.0}, {"779 colours", many, 8.0}};
    for (const auto& c : cases) {
        fixtures::BmpRecipe bmp;
        bmp.bits = 24;
        bmp.width = 41;
        bmp.height = 19;
        bmp.pixel = c.colour;
        fixtures::PcxRecipe pcx;
        pcx.planes = 3;
        pcx.width = 41;
        pcx.height = 19;
        pcx.pixel = c.colour;
        for (const std::string& path : {dir.Write("true.bmp", fixtures::Bmp(bmp)), dir.Write("true.pcx", fixtures::Pcx(pcx))}) {
            SCOPED_TRACE(path + ", " + c.what);
            const Loaded got = fixtures::Load(path);
            ASSERT_EQ(got.code, IMG_OK);
            ASSERT_EQ(got.palette.size(), 236u);
            double error = 0;
            for (int y = 0; y < 19; ++y) {
                for (int x = 0; x < 41; ++x) {
                    const uint8_t v = got.at(x, y);
                    ASSERT_GE(v, 10);
                    ASSERT_LE(v, 245);
                    const PALETTEENTRY& e = got.palette[v - 10];
                    const uint32_t rgb = c.colour(x, y);
                    // The casts to int keep a negative difference negative; in uint32_t it would
                    // wrap to a huge value.
                    error += std::abs(int(e.peRed) - int(rgb >> 16)) + std::abs(int(e.peGreen) - int((rgb >> 8) & 255)) +
                             std::abs(int(e.peBlue) - int(rgb & 255));
                }
            }
            // The divisor is 2337 samples. A limit of 0 demands that no sample differs, while 8
            // allows a summed error of 18696.
            EXPECT_LE(error / (41 * 19 * 3), c.largestMeanError);
        }
    }
}

}  // namespace
