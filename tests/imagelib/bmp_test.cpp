// Windows bitmap reading: depths, row order, colours, headers and every failure path.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/load_test.h"

namespace {

using fixtures::BmpRecipe;
using fixtures::Bytes;
using fixtures::Colour;
using fixtures::ExpectNothingLeft;
using fixtures::Loaded;

// Builds small bitmaps from a BmpRecipe, loads them through LoadBytes and compares the code, size,
// palette and pixel bytes with values worked out from the recipe. A stored pixel is its palette
// index plus 10, so colour 1 is expected as 11, and got.palette is looked up with the byte minus
// 10. Failure tests feed headers that are short, altered or followed by too few bytes, then check
// that no pixels come back and nothing stays allocated or open.
class Bmp : public fixtures::LoadTest {
protected:
    Bmp() : LoadTest("image.bmp") {}
};

TEST_F(Bmp, ShortOrForeignHeaders) {
    Bytes five = {'B', 'M', 0, 0, 0};
    // The length is a full 54 bytes, 14 of file header and 40 of info header, so the refusal
    // cannot come from shortness and must name the signature.
    Bytes noSignature(54, 0);
    noSignature[0] = 'X';
    noSignature[1] = 'Y';
    Bytes fiftyThree = fixtures::Bmp({});
    // One byte short of 14 + 40, with a valid signature, so the missing byte has to be noticed
    // before the header counts as complete.
    fiftyThree.resize(53);
    const struct {
        const char* what;
        Bytes bytes;
        int16_t code;
    } cases[] = {
        {"five bytes", five, IMG_READ_ERROR},
        {"54 bytes without BM", noSignature, IMG_NOT_BMP},
        {"53 bytes of a real header", fiftyThree, IMG_READ_ERROR},
        {"empty", {}, IMG_READ_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded got = LoadBytes(c.bytes);
        EXPECT_EQ(got.code, c.code);
        ExpectNothingLeft(got);
    }
}

// The cases split the two reasons for refusal. Depths 16, 32, 2 and 0 fail with compression 0,
// while 8, 4 and 24 bits, which load uncompressed in other tests here, fail through their
// compression value alone.
TEST_F(Bmp, UnsupportedDepthsAndCompressionGive99WithoutPalette) {
    const struct {
        uint16_t bits;
        uint32_t compression;
    } cases[] = {{16, 0}, {32, 0}, {2, 0}, {0, 0}, {8, 1}, {4, 2}, {16, 3}, {32, 3}, {24, 4}, {24, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression);
        BmpRecipe s;
        s.bits = c.bits;
        s.compression = c.compression;
        const Loaded got = LoadBytes(fixtures::Bmp(s));
        EXPECT_EQ(got.code, IMG_UNKNOWN_TYPE);
        EXPECT_FALSE(got.hadPalette);
        ExpectNothingLeft(got);
    }
}

TEST_F(Bmp, OneBitIsBlackAndWhiteWhateverItsTableSays) {
    BmpRecipe s;
    s.bits = 1;
    s.width = 10;
    s.height = 2;
    s.colours = {{255, 0, 0}, {0, 0, 255}};
    s.pixel = [](int x, int y) { return uint32_t((x + y) % 3 == 0); };
    const Loaded got = LoadBytes(fixtures::Bmp(s));
    ASSERT_EQ(got.code, IMG_OK);
    // 236 entries plus the offset of 10 give stored bytes from 10 to 245.
    ASSERT_EQ(got.palette.size(), 236u);
    EXPECT_EQ(got.palette[0].peRed + got.palette[0].peGreen + got.palette[0].peBlue, 0);
    EXPECT_EQ(got.palette[1].peRed, 255);
    EXPECT_EQ(got.palette[1].peGreen, 255);
    EXPECT_EQ(got.palette[1].peBlue, 255);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 10; ++x) EXPECT_EQ(got.at(x, y), (x + y) % 3 == 0 ? 11 : 10) << x << "," << y;
    }
}

TEST_F(Bmp, RowOrderAndSizes) {
    // Width 3 leaves padding at the end of every 8-bit file row.
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        BmpRecipe s;
        s.width = 3;
        s.height = 4;
        s.topDown = topDown;
        s.colours.assign(256, {9, 9, 9});
        // Each pixel gets its own value, at most 62, which is below 236 and so is not folded onto
        // another colour. The pixel at (2, 3) is 62 and must come back as 72 in both row orders.
        s.pixel = [](int x, int y) { return uint32_t(20 * y + x); };
        const Loaded got = LoadBytes(fixtures::Bmp(s));
        ASSERT_EQ(got.code, IMG_OK);
        EXPECT_EQ(got.width, 3);
        EXPECT_EQ(got.height, 4);
        EXPECT_EQ(got.blockSize, 3u * 5u);  // one spare row
        // Colour 0 is not black: its pixel takes the nearest other colour, the first of the equal ones.
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 3; ++x) EXPECT_EQ(got.at(x, y), x + y == 0 ? 11 : 20 * y + x + 10) << x << "," << y;
        }
    }
}

TEST_F(Bmp, FirstFileRowBecomesLastBlockRow) {
    // Built by hand: two rows of one 8-bit pixel, 4 bytes each.
    BmpRecipe s;
    s.width = 1;
    s.height = 2;
    s.colours.assign(256, {1, 1, 1});
    Bytes file = fixtures::Bmp(s);
    // The pixel data ends the file: two rows of one byte, each padded to 4, make the last 8 bytes.
    const std::size_t data = file.size() - 8;
    file[data] = 7;      // first in the file
    file[data + 4] = 8;  // second
    const Loaded got = LoadBytes(file);
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.at(0, 1), 17);
    EXPECT_EQ(got.at(0, 0), 18);
}

TEST_F(Bmp, FourBitHighNibbleFirst) {
    BmpRecipe s;
    s.bits = 4;
    s.width = 5;
    s.height = 1;
    for (int i = 0; i < 16; ++i) s.colours.push_back({uint8_t(16 * i), uint8_t(i), uint8_t(255 - i)});
    // The first file byte holds 3 and 12 as 0x3C; taking the low nibble first would swap their
    // results to 22 and 13. The fifth pixel leaves half a byte unused.
    const int values[] = {3, 12, 0, 15, 9};
    s.pixel = [&](int x, int) { return uint32_t(values[x]); };
    const Loaded got = LoadBytes(fixtures::Bmp(s));
    ASSERT_EQ(got.code, IMG_OK);
    // Colour 0 (0, 0, 255) is not black: its pixel takes the nearest other colour, 1 (16, 1, 254).
    for (int x = 0; x < 5; ++x) EXPECT_EQ(got.at(x, 0), values[x] ? values[x] + 10 : 11);
    for (int i = 1; i < 16; ++i) {
        EXPECT_EQ(got.palette[i].peRed, 16 * i);
        EXPECT_EQ(got.palette[i].peGreen, i);
        EXPECT_EQ(got.palette[i].peBlue, 255 - i);
        EXPECT_EQ(got.palette[i].peFlags, PC_NOCOLLAPSE);
    }
}

TEST_F(Bmp, TwentyFourBitsKeepTheirColours) {
    // Blue, green, red in the file; fewer colours than entries, so each is kept exactly.
    const uint32_t colours[] = {0xFF0000, 0xFFFFFF, 0x000000, 0x00FF00, 0x0000FF, 0x11C863, 0xF0F0F0, 0x9B9B9B};
    BmpRecipe s;
    s.bits = 24;
    s.width = int(std::size(colours));
    s.height = 2;
    // The second row is shifted by one colour, so a row mix-up shows. The lambda holds s by
    // reference and reads its width when called, so s must outlive its use.
    s.pixel = [&](int x, int y) { return colours[(x + y) % s.width]; };
    const Loaded got = LoadBytes(fixtures::Bmp(s));
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.palette[0].peRed + got.palette[0].peGreen + got.palette[0].peBlue, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < s.width; ++x) {
            const uint32_t rgb = s.pixel(x, y);
            const uint8_t v = got.at(x, y);
            ASSERT_GE(v, 10);
            const PALETTEENTRY& e = got.palette[v - 10];
            EXPECT_EQ(uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue, rgb) << std::hex << rgb;
            if (rgb == 0) {
                EXPECT_EQ(v, 10);  // black is entry 0's own
            }
        }
    }
}

TEST_F(Bmp, LongerHeadersKeepTheirColourTableAfterThem) {
    // The table starts at 14 + headerSize, so at byte 54 for 40 and at 138 for 124. A reader
    // assuming 54 would take header bytes for colours in the longer ones.
    for (uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        BmpRecipe s;
        s.headerSize = headerSize;
        s.width = 4;
        s.height = 1;
        s.colours.assign(256, {0, 0, 0});
        s.colours[1] = {200, 100, 50};
        s.colours[2] = {10, 20, 30};
        s.pixel = [](int x, int) { return uint32_t(x % 3); };
        const Loaded got = LoadBytes(fixtures::Bmp(s));
        ASSERT_EQ(got.code, IMG_OK);
        EXPECT_EQ(got.palette[1].peRed, 200);
        EXPECT_EQ(got.palette[1].peGreen, 100);
        EXPECT_EQ(got.palette[1].peBlue, 50);
        EXPECT_EQ(got.palette[2].peRed, 10);
        EXPECT_EQ(got.at(1, 0), 11);
        EXPECT_EQ(got.at(2, 0), 12);
    }
}

// A zero size or a negative width is bad data, while 32768 or more either way is a memory error.
// Height may be negative for top-down rows, so -32768 is refused for its size, and -2147483648 has
// no positive 32-bit counterpart to compare instead.
TEST_F(Bmp, DimensionsThatCannotBeStored) {
    const struct {
        int32_t width;
        int32_t height;
        int16_t code;
    } cases[] = {
        {0, 4, IMG_READ_ERROR},           {4, 0, IMG_READ_ERROR},
        {-4, 4, IMG_READ_ERROR},          {int32_t(0x80000000), 1, IMG_READ_ERROR},
        {32768, 1, IMG_NO_MEMORY},        {70000, 1, IMG_NO_MEMORY},
        {1, 32768, IMG_NO_MEMORY},        {1, -32768, IMG_NO_MEMORY},
        {1, int32_t(0x80000000), IMG_NO_MEMORY}, {0x10004, 1, IMG_NO_MEMORY},  // low 16 bits would say 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        BmpRecipe s;  // one real row of 4 pixels, then the header is changed
        Bytes file = fixtures::Bmp(s);
        // Width sits 4 bytes into the info header, at 14 + 4 = 18, and height follows at 22.
        fixtures::Set32(file, 18, uint32_t(c.width));
        fixtures::Set32(file, 22, uint32_t(c.height));
        const Loaded got = LoadBytes(file);
        EXPECT_EQ(got.code, c.code);
        ExpectNothingLeft(got);
    }
}

// Headers with nothing behind them: one asking for more than the memory budget is refused before
// anything is made; one within it is read until its rows run out.
TEST_F(Bmp, HeadersBeyondTheMemoryBudgetAreRefusedBeforeAnyAllocation) {
    // The refused sizes hold 289, 1074 and 280 million pixels, the others 64, 96 and 240 million.
    // The 1-bit case is refused although its packed rows would take only about 134 MB, because the
    // texture stores a byte per pixel.
    const struct {
        int32_t width, height;
        uint16_t bits;
        int16_t code;
        bool palette;
    } cases[] = {
        {17000, 17000, 8, IMG_NO_MEMORY, false}, {32767, -32767, 1, IMG_NO_MEMORY, false},
        {20000, 14000, 24, IMG_NO_MEMORY, false}, {8000, 8000, 8, IMG_READ_ERROR, true},
        {12000, 8000, 24, IMG_READ_ERROR, false},  {15000, 16000, 4, IMG_READ_ERROR, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bits);
        BmpRecipe s;
        s.bits = c.bits;
        Bytes file = fixtures::Bmp(s);
        fixtures::Set32(file, 18, uint32_t(c.width));
        fixtures::Set32(file, 22, uint32_t(c.height));
        const Loaded got = LoadBytes(file);
        EXPECT_EQ(got.code, c.code);
        // With a colour table the palette exists before the first row is read and stays with the
        // caller. A 24-bit picture has its palette chosen from its pixels, so none exists when the
        // rows run out.
        EXPECT_EQ(got.hadPalette, c.palette);
        EXPECT_FALSE(got.hadPixels);
        EXPECT_EQ(got.blocksLeft, 0);
    }
}

TEST_F(Bmp, TruncatedPixelDataLeavesNoBlock) {
    BmpRecipe s;
    s.width = 8;
    s.height = 8;
    s.colours.assign(256, {5, 6, 7});
    Bytes full = fixtures::Bmp(s);
    // Of 14 + 40 + 1024 + 64 = 1142 bytes the cuts keep 1141, 1134, 1081 and 60: one byte short,
    // one row short, three bytes into the first row, and six bytes into the colour table. Even the
    // last is expected to yield a palette.
    for (std::size_t cut : {full.size() - 1, full.size() - 8, std::size_t(14 + 40 + 1024 + 3), std::size_t(60)}) {
        SCOPED_TRACE(cut);
        Bytes file(full.begin(), full.begin() + long(cut));
        const long blocks = platform::LiveGlobalBlocks();
        const Loaded got = LoadBytes(file);
        EXPECT_EQ(got.code, IMG_READ_ERROR);
        EXPECT_FALSE(got.hadPixels);
        EXPECT_TRUE(got.hadPalette);  // made before the rows were read; the caller deletes it
        EXPECT_EQ(got.blocksLeft, 0);
        EXPECT_EQ(got.filesLeft, 0);
        EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
    }
}

TEST_F(Bmp, OutOfMemoryAtEveryStep) {
    BmpRecipe s;
    s.width = 6;
    s.height = 3;
    const std::string path = dir.Write("memory.bmp", fixtures::Bmp(s));
    // Palette, then the file row, the block and the converted row.
    const fixtures::OutOfMemoryCase cases[] = {{-1, 0, false}, {0, -1, true}, {1, -1, true}, {2, -1, true}};
    fixtures::ExpectOutOfMemory(path, cases);
    // With three blocks allowed the load succeeds, so it takes exactly the three listed above;
    // another allocation in the reader would make the next check fail.
    platform::FailAfter(platform::Resource::GlobalBlock, 3);
    EXPECT_EQ(fixtures::Load(path).code, IMG_OK);
}

TEST_F(Bmp, WithoutPaletteNoPaletteIsMade) {
    BmpRecipe s;
    s.colours.assign(256, {50, 50, 50});
    s.colours[0] = {255, 255, 255};
    s.pixel = [](int x, int) { return uint32_t(x + 3); };
    // The 0 asks for no palette. Pixel bytes keep the offset of 10 all the same: colour 3 is
    // stored as 13.
    const Loaded got = LoadBytes(fixtures::Bmp(s), 0);
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_FALSE(got.hadPalette);
    EXPECT_EQ(got.at(0, 0), 13);
}

}  // namespace
