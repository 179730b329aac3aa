// PCX reading: the four layouts, run decoding, and every failure path.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/load_test.h"

namespace {

using fixtures::Bytes;
using fixtures::Colour;
using fixtures::ExpectNothingLeft;
using fixtures::Loaded;
using fixtures::PcxRecipe;

// Builds small PCX files in memory, loads them through LoadBytes and checks the return code, the
// pixels, the palette and what a failed load leaves behind. A PcxRecipe describes the picture: Pcx
// makes a whole file from it, PcxHeader only the header, and WithData puts hand-written run codes
// behind that header. Tests of broken input then patch or cut the finished bytes. In the loaded
// block a pixel is its palette index plus 10.
class Pcx : public fixtures::LoadTest {
protected:
    Pcx() : LoadTest("image.pcx") {}
};

// The palette has 256 distinct colours, and pixel (x, y) has index x + 10 * y, so (3, 1) is 13. Up
// to a width of 10 no two pixels share an index, and a misplaced one shows.
PcxRecipe EightBit(int width = 4, int height = 2) {
    PcxRecipe s;
    s.width = width;
    s.height = height;
    for (int i = 0; i < 256; ++i) s.palette.push_back({uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)});
    s.pixel = [](int x, int y) { return uint32_t(x + 10 * y); };
    return s;
}

// Header, then the given coded bytes, then a palette.
Bytes WithData(const PcxRecipe& s, const Bytes& data) {
    // The data is not checked against the recipe's size, which lets a caller write runs that do
    // not fit. The 12 and 768 zero bytes after it form an all-black palette of 769 bytes, enough
    // for the reader to find its table.
    Bytes out = fixtures::PcxHeader(s);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(12);
    out.resize(out.size() + 768, 0);
    return out;
}

TEST_F(Pcx, EightBitSinglePlane) {
    PcxRecipe s = EightBit(5, 3);  // odd width: lines of 6 bytes
    // With the left and top edges away from 0, the size must come from the difference of the
    // edges; xmax alone would give far too wide a picture.
    s.xmin = 100;
    s.ymin = 7;
    const Loaded got = LoadBytes(fixtures::Pcx(s));
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.width, 5);
    EXPECT_EQ(got.height, 3);
    // The block has one row more than the height, and its rows are 5 bytes wide: the sixth byte of
    // each file line is filler and is not stored.
    EXPECT_EQ(got.blockSize, 5u * 4u);
    // Colour 0 (0, 0, 255) is not black: its pixels take the nearest other colour, 1 (1, 0, 254).
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(got.at(x, y), x + y == 0 ? 11 : x + 10 * y + 10);
    }
    // No pixel uses index 200, as the highest is 4 + 20 = 24, so this also shows that unused
    // colours are kept at their own index.
    EXPECT_EQ(got.palette[200].peRed, 200);
    EXPECT_EQ(got.palette[200].peGreen, 100);
    EXPECT_EQ(got.palette[200].peBlue, 55);
}

TEST_F(Pcx, SixteenColoursFromTheHeader) {
    PcxRecipe s;
    s.bits = 1;
    s.planes = 4;
    s.width = 9;
    s.height = 2;
    for (int i = 0; i < 16; ++i) s.headerColours.push_back({uint8_t(i * 16), uint8_t(i), uint8_t(100 + i)});
    // The formula alone would give (4, 1) the value 5. It is set to 13, binary 1101, because its
    // bits differ between planes and would show a wrong plane order.
    s.pixel = [](int x, int y) { return uint32_t(x == 4 && y == 1 ? 13 : (x + y) % 16); };
    Bytes file = fixtures::Pcx(s);
    const Loaded got = LoadBytes(file);
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.at(4, 1), 23);  // bits 1, 0, 1, 1 in planes 0 to 3
    // The ninth pixel is the first bit of the second byte in each plane's line. Its index is 8,
    // stored as 18.
    EXPECT_EQ(got.at(8, 0), 18);
    EXPECT_EQ(got.palette[13].peRed, 208);
    EXPECT_EQ(got.palette[13].peGreen, 13);
    EXPECT_EQ(got.palette[13].peBlue, 113);
}

TEST_F(Pcx, ColourFromThreePlanesAndMonochrome) {
    PcxRecipe rgb;
    rgb.planes = 3;
    rgb.width = 3;
    rgb.height = 1;
    const uint32_t colours[] = {0xFF0000, 0xFFFFFF, 0x11C863};
    rgb.pixel = [&](int x, int) { return colours[x]; };
    Loaded got = LoadBytes(fixtures::Pcx(rgb));
    ASSERT_EQ(got.code, IMG_OK);
    // Three colours: each kept exactly.
    for (int x = 0; x < 3; ++x) {
        const uint8_t v = got.at(x, 0);
        // Index 0 is not expected for any of these colours, not even as a near match. Where each
        // colour lands is left open, so the test looks it up through the pixel.
        ASSERT_GE(v, 11);
        const PALETTEENTRY& e = got.palette[v - 10];
        EXPECT_EQ(uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue, colours[x]);
    }

    PcxRecipe mono;
    mono.bits = 1;
    mono.width = 11;
    mono.height = 2;
    // Red in the header would show up at index 1 if the reader took its colours from there instead
    // of using black and white.
    mono.headerColours.assign(16, {255, 0, 0});  // not used by this layout
    mono.pixel = [](int x, int y) { return uint32_t((x * y) & 1); };
    got = LoadBytes(fixtures::Pcx(mono));
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.palette[1].peRed, 255);
    EXPECT_EQ(got.palette[1].peGreen, 255);
    EXPECT_EQ(got.palette[1].peBlue, 255);
    for (int x = 0; x < 11; ++x) {
        EXPECT_EQ(got.at(x, 0), 10);
        EXPECT_EQ(got.at(x, 1), x & 1 ? 11 : 10);
    }
}

TEST_F(Pcx, RunOfZeroProducesNothing) {
    PcxRecipe s = EightBit(4, 1);
    // 0xC0 0x77 writes nothing; then one raw byte and a run of three.
    const Loaded got = LoadBytes(WithData(s, {0xC0, 0x77, 0x05, 0xC0, 0xFF, 0xC3, 0x09}));
    ASSERT_EQ(got.code, IMG_OK);
    // A byte with its top two bits set is a run, and the low six bits are its length. 0x05 gives
    // one 5, 0xC0 0xFF gives nothing even with 0xFF as its value, and 0xC3 0x09 gives three 9s,
    // which fills the line of four.
    const int expected[] = {15, 19, 19, 19};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(got.at(x, 0), expected[x]);
}

TEST_F(Pcx, MalformedFiles) {
    const PcxRecipe s = EightBit(4, 2);
    Bytes five = fixtures::Pcx(s);
    five[0] = 5;
    Bytes noMarker = fixtures::Pcx(s);
    // The marker stands 769 bytes from the end, just before the 768 palette bytes.
    noMarker[noMarker.size() - 769] = 11;
    Bytes shortHeader = fixtures::Pcx(s);
    shortHeader.resize(127);
    Bytes noPalette = fixtures::PcxHeader(s);  // a palette needs 769 bytes of file to seek back over
    // These two runs fill both lines of four, so the pixel data is complete and only the palette
    // is missing.
    noPalette.insert(noPalette.end(), {0xC4, 1, 0xC4, 2});
    const struct {
        const char* what;
        Bytes bytes;
        int16_t code;
    } cases[] = {
        {"first byte 5", five, IMG_READ_ERROR},
        {"no 12 before the palette", noMarker, IMG_READ_ERROR},
        {"header of 127 bytes", shortHeader, IMG_READ_ERROR},
        {"file shorter than a palette", noPalette, IMG_READ_ERROR},
        {"run passes the end of the line", WithData(s, {0xC5, 1, 0xC4, 2}), IMG_READ_ERROR},
        {"run carries into the next line", WithData(s, {0xC3, 1, 0xC2, 2, 0xC2, 2}), IMG_READ_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded got = LoadBytes(c.bytes);
        EXPECT_EQ(got.code, c.code);
        ExpectNothingLeft(got);
    }
}

// The same damaged marker makes a load with a palette fail in MalformedFiles. Here the caller asks
// for none, so the marker must not matter.
TEST_F(Pcx, WithoutPaletteTheTableIsNotLookedFor) {
    PcxRecipe s = EightBit(4, 2);
    Bytes file = fixtures::Pcx(s);
    file[file.size() - 769] = 11;
    const Loaded got = LoadBytes(file, 0);
    EXPECT_EQ(got.code, IMG_OK);
    EXPECT_FALSE(got.hadPalette);
}

TEST_F(Pcx, EndingInsideThePixelDataGivesTwo) {
    PcxRecipe s;
    s.planes = 3;  // no palette at the end to read past into
    s.width = 64;
    s.height = 16;
    s.pixel = [](int x, int y) { return uint32_t(x * 3 + y * 0x10101); };
    const Bytes full = fixtures::Pcx(s);
    // The cuts run from losing just the last coded byte down to 129 bytes, which is the header and
    // one byte of data, and 128, the header alone.
    for (std::size_t cut : {full.size() - 1, full.size() / 2, std::size_t(129), std::size_t(128)}) {
        SCOPED_TRACE(cut);
        const Loaded got = LoadBytes(Bytes(full.begin(), full.begin() + long(cut)));
        EXPECT_EQ(got.code, IMG_READ_ERROR);
        EXPECT_FALSE(got.hadPalette);  // the colours come from a whole first pass over the rows
        EXPECT_FALSE(got.hadPixels);
        EXPECT_EQ(got.blocksLeft, 0);
        EXPECT_EQ(got.filesLeft, 0);
    }
    // A run whose value byte is missing.
    Bytes cutRun = fixtures::PcxHeader(s);
    cutRun.push_back(0xC5);
    EXPECT_EQ(LoadBytes(cutRun).code, IMG_READ_ERROR);
}

TEST_F(Pcx, UnsupportedLayoutsGive99AfterThePalette) {
    const struct {
        int bits;
        int planes;
    } cases[] = {{2, 1}, {8, 4}, {4, 1}, {1, 3}, {8, 2}, {1, 2}, {24, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " x " << c.planes);
        PcxRecipe s;
        s.bits = c.bits;
        s.planes = c.planes;
        s.length = 8;
        s.headerColours.assign(16, {1, 2, 3});
        // The file is a bare header, so the layout must be refused before any pixel data is read;
        // otherwise the load would end in a read error.
        const Loaded got = LoadBytes(fixtures::PcxHeader(s));
        EXPECT_EQ(got.code, IMG_UNKNOWN_TYPE);
        // The palette is handed back although the load fails, so a caller has to expect one beside
        // an error code.
        EXPECT_TRUE(got.hadPalette);  // the header's 16 colours
        EXPECT_EQ(got.palette[1].peBlue, 3);
        EXPECT_FALSE(got.hadPixels);
        EXPECT_EQ(got.blocksLeft, 0);
    }
}

TEST_F(Pcx, HeadersThatCannotBeStored) {
    // A side is max - min + 1: 8 - 10 + 1 is -1, and 65535 - 0 + 1 is 65536, which would wrap to 0
    // in 16 bits. That row's line is also one byte too short, yet the memory code is expected, so
    // the size limit has to be checked before the line length.
    const struct {
        const char* what;
        int xmin, ymin, xmax, ymax, length;
        int16_t code;
    } cases[] = {
        {"xmax below xmin", 10, 0, 8, 1, 4, IMG_READ_ERROR},
        {"ymax below ymin", 0, 5, 3, 3, 4, IMG_READ_ERROR},
        {"width 32768", 0, 0, 32767, 0, 32768, IMG_NO_MEMORY},
        {"width 65536", 0, 0, 65535, 0, 65535, IMG_NO_MEMORY},
        {"height 32768", 0, 0, 3, 32767, 4, IMG_NO_MEMORY},
        {"line shorter than the row", 0, 0, 9, 0, 8, IMG_READ_ERROR},
        {"line of 0 bytes", 0, 0, 0, 0, 0, IMG_READ_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PcxRecipe s = EightBit();
        Bytes file = fixtures::Pcx(s);
        // Only the header fields change; the data behind them still belongs to a valid 4 x 2
        // picture.
        fixtures::Set16(file, 4, uint32_t(c.xmin));
        fixtures::Set16(file, 6, uint32_t(c.ymin));
        fixtures::Set16(file, 8, uint32_t(c.xmax));
        fixtures::Set16(file, 10, uint32_t(c.ymax));
        fixtures::Set16(file, 66, uint32_t(c.length));
        const Loaded got = LoadBytes(file);
        EXPECT_EQ(got.code, c.code);
        ExpectNothingLeft(got);
    }
}

// Headers with nothing behind them: one asking for more than the memory budget is refused before
// anything is made; one within it is read until its lines run out.
TEST_F(Pcx, HeadersBeyondTheMemoryBudgetAreRefusedBeforeAnyAllocation) {
    // The two 1 x 4 cases stand on either side of the limit: 280,000,000 pixels are refused and
    // 240,000,000 are let through. The latter has a palette since its colours are in the header,
    // while three planes need their rows read first.
    const struct {
        int width, height, bits, planes;
        int16_t code;
        bool palette;
    } cases[] = {
        {17000, 17000, 8, 3, IMG_NO_MEMORY, false}, {32767, 32767, 1, 1, IMG_NO_MEMORY, false},
        {20000, 14000, 1, 4, IMG_NO_MEMORY, false}, {8000, 8000, 8, 3, IMG_READ_ERROR, false},
        {15000, 16000, 1, 4, IMG_READ_ERROR, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bits << " x " << c.planes);
        PcxRecipe s;
        s.bits = c.bits;
        s.planes = c.planes;
        s.width = c.width;
        s.height = c.height;
        const Loaded got = LoadBytes(fixtures::PcxHeader(s));
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.hadPalette, c.palette);
        EXPECT_FALSE(got.hadPixels);
        EXPECT_EQ(got.blocksLeft, 0);
    }
}

// In each case the first number is how many block allocations succeed before one fails, the second
// the same for palettes, and -1 means no failure. The flag turns true once the palette step is
// past. The numbers follow the reader's order of allocation, so an added or moved allocation
// shifts them.
TEST_F(Pcx, OutOfMemoryAtEveryStep) {
    PcxRecipe s;
    s.bits = 1;
    s.planes = 4;
    s.width = 9;
    s.height = 3;
    const std::string path = dir.Write("memory.pcx", fixtures::Pcx(s));
    // Line buffer, block, palette, plane lines, converted row.
    const fixtures::OutOfMemoryCase cases[] = {{0, -1, false}, {1, -1, false}, {-1, 0, false}, {2, -1, true}, {3, -1, true}};
    fixtures::ExpectOutOfMemory(path, cases);
    // With four allocations granted the load succeeds, which shows that it makes no fifth one that
    // the cases above would miss.
    platform::FailAfter(platform::Resource::GlobalBlock, 4);
    EXPECT_EQ(fixtures::Load(path).code, IMG_OK);
}

}  // namespace
