// PNG reading: every colour type, depth and interlacing against an independent decoder; palettes kept
// exactly; truecolour quantised as well as the JPEG path; bad files refused at once.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/support/load_test.h"
#include "tests/support/photo_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Loaded;
using fixtures::PngRecipe;
using fixtures::Rgb8;

// The tests build a PNG in memory from a PngRecipe, load it through the library and check the
// Loaded that comes back. Compare serves those that need an independent decoding as reference; the
// others check the load directly against values they computed themselves.
class Png : public fixtures::LoadTest {
protected:
    Png() : LoadTest("image.png") {}

    // Our load and ImageMagick's reading of the same file, on black, over the rows the load reports.
    struct Compared {
        Loaded got;
        // The errors start far above anything two 8-bit pictures can differ by (255 a sample), so
        // a comparison that never took place fails every upper bound instead of passing as a
        // perfect match.
        double meanError = 1e9;
        double blurredError = 1e9;
        int maxError = 1 << 20;
    };
    // Both decoders read the same path, so any difference comes from decoding and not from the
    // file.
    Compared Compare(const Bytes& file, const PngRecipe& s) {
        Compared out;
        const std::string path = dir.Write("compared.png", file);
        out.got = fixtures::Load(path);
        Rgb8 reference;
        // Callers check only got.code themselves. When it is ImageMagick that fails, the code is
        // still IMG_OK and the huge starting errors are what make the test fail.
        if (out.got.code != IMG_OK ||
            !fixtures::DecodeIndependently(path, "-background black -alpha remove -alpha off", reference))
            return out;
        // The loaded picture is not the recipe's size: 23 x 17 comes back as 24 x 16. Both sides
        // are cut to the recipe's width and the loaded height, so padding columns and dropped rows
        // stay out of the errors, and the loop below can index both with one counter.
        const Rgb8 shown = fixtures::Shown(out.got, s.width, out.got.height);
        const Rgb8 expected = fixtures::Cropped(reference, s.width, out.got.height);
        out.meanError = fixtures::MeanError(shown, expected);
        out.blurredError = fixtures::BlurredError(shown, expected);
        out.maxError = 0;
        for (std::size_t i = 0; i < shown.rgb.size(); ++i)
            out.maxError = std::max(out.maxError, std::abs(int(shown.rgb[i]) - int(expected.rgb[i])));
        return out;
    }
};

// A few flat areas of colour: 30 colours at most, whatever the depth.
uint32_t Patches(int x, int y, int c, int depth) {
    const uint32_t top = (1u << depth) - 1;
    // All channels of a pixel come from one value modulo 6, so there are six colours, or 24 with
    // the four alpha levels of the test below. Level 0 to 5 is spread over the depth's range: 0,
    // 51, 102 and so on to 255 at 8 bits, and 0, 0, 1, 1, 2, 3 at 2 bits. One bit has its own
    // pattern, as five of the six levels would round down to 0.
    const uint32_t level = uint32_t((x / 4 + y / 3 * 5 + c * 2) % 6);
    return depth == 1 ? ((x / 3 + y / 2 + c) & 1) : top * level / 5;
}

// Hundreds of colours, smooth with a little texture, as in a photograph.
uint32_t Smooth(int x, int y, int c, int depth) {
    // Red runs across and green down, reaching full scale at column 63 and row 47, the last of the
    // 64 x 48 picture this is used for. Blue adds a repeating texture to a slow product term and
    // peaks just below 1.
    const double v = c == 0 ? x / 63.0 : c == 1 ? y / 47.0 : ((x * 3 + y * 5) % 17) / 16.0 * 0.5 + x * y / 6000.0;
    const double top = double((1u << depth) - 1);
    return uint32_t(std::min(1.0, std::max(0.0, v)) * top + 0.5);
}

struct KindCase {
    const char* what;
    int colourType, bitDepth;
    bool interlaced;
    bool manyColours;  // quantised: a small mean error; otherwise exact (within 1 for 16 bits and alpha)
};

TEST_F(Png, EveryColourTypeDepthAndInterlacingShowsWhatAnIndependentDecoderShows) {
    const KindCase cases[] = {
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1, false, false},
        {"grey 2-bit", PNG_COLOR_TYPE_GRAY, 2, false, false},
        {"grey 4-bit interlaced", PNG_COLOR_TYPE_GRAY, 4, true, false},
        {"grey 8-bit", PNG_COLOR_TYPE_GRAY, 8, false, false},
        {"grey 16-bit interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false},
        {"grey and alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
        {"grey and alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16, true, false},
        {"RGB 8-bit few colours", PNG_COLOR_TYPE_RGB, 8, false, false},
        {"RGB 8-bit", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"RGB 8-bit interlaced", PNG_COLOR_TYPE_RGB, 8, true, true},
        {"RGB 16-bit", PNG_COLOR_TYPE_RGB, 16, false, true},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true},
        {"RGBA 8-bit few colours interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
        {"RGBA 16-bit interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, true},
    };
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.what);
        PngRecipe s;
        // The small size is odd both ways, so that padding to a multiple of four and rounding to
        // even rows both come into play. The large one needs no padding.
        s.width = k.manyColours ? 64 : 23;
        s.height = k.manyColours ? 48 : 17;
        s.colourType = k.colourType;
        s.bitDepth = k.bitDepth;
        s.interlaced = k.interlaced;
        const int channels = fixtures::PngChannels(k.colourType);
        const bool alpha = k.colourType & PNG_COLOR_MASK_ALPHA;
        s.sample = [&](int x, int y, int c) {
            // Alpha is the last channel and cycles through four levels along the diagonals: 0, 85,
            // 170, 255 at 8 bits. Fully clear, partly clear and opaque pixels are thus all blended
            // on black.
            if (alpha && c == channels - 1) return uint32_t(((1u << k.bitDepth) - 1) * uint32_t((x + y) % 4) / 3);
            return k.manyColours ? Smooth(x, y, c, k.bitDepth) : Patches(x, y, c, k.bitDepth);
        };
        const Compared r = Compare(fixtures::Png(s), s);
        ASSERT_EQ(r.got.code, IMG_OK);
        // Width is rounded up to a multiple of 4 (23 gives 24). Height is rounded up to even, less
        // 2: 17 gives 16 and 48 gives 46.
        EXPECT_EQ(r.got.width, (s.width + 3) / 4 * 4);
        EXPECT_EQ(r.got.height, (s.height + 1) / 2 * 2 - 2);
        // The palette has its full 236 entries even for a two-colour picture.
        EXPECT_EQ(r.got.palette.size(), 236u);
        EXPECT_EQ(r.got.blocksLeft, 0);
        if (k.manyColours) {
            // Dithered pixels differ singly from the original even when the area looks right, so
            // the pictures are compared after blurring.
            EXPECT_LT(r.blurredError, 3.0);
        } else {
            // Reducing 16 bits to 8 and blending with black both round, so a difference of 1 is
            // allowed there; plain samples up to 8 bits have to match exactly.
            EXPECT_LE(r.maxError, k.bitDepth == 16 || alpha ? 1 : 0);
        }
        // The padding columns hold 0, which lies below 10, the pixel value of the first palette
        // entry.
        for (int y = 0; y < r.got.height; ++y)
            for (int x = s.width; x < r.got.width; ++x) ASSERT_EQ(r.got.at(x, y), 0);
    }
}

// A palette of n colours; colour 0 black when `withBlack`.
std::vector<png_color> Colours(int n, bool withBlack) {
    std::vector<png_color> out;
    for (int i = 0; i < n; ++i) {
        // Blue is 255 - j, so for the 236 colours used at most (j up to 235, blue down to 20) no
        // two are alike and only j = 0 is black.
        const int j = withBlack ? i : i + 1;
        out.push_back({png_byte(j * 37 % 256), png_byte(j * 91 % 253), png_byte(j == 0 ? 0 : 255 - j)});
    }
    return out;
}

// The 235 and 236 cases sit at the limit of the 236 entries: 235 colours leave one for black, and
// 236 fit because black is among them.
TEST_F(Png, PaletteFilesKeepTheirColoursExactly) {
    const struct {
        const char* what;
        int colours, depth;
        bool black, transparency, interlaced;
        int maxError;
    } cases[] = {
        {"2 colours, 1-bit", 2, 1, false, false, false, 0},
        {"4 colours, 2-bit interlaced", 4, 2, true, false, true, 0},
        {"16 colours, 4-bit", 16, 4, false, false, false, 0},
        {"235 colours without black", 235, 8, false, false, false, 0},
        {"236 colours with black", 236, 8, true, false, true, 0},
        {"200 colours, some transparent", 200, 8, false, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PngRecipe s;
        // 31 x 17 is 527 pixels, of which the 16 loaded rows show 496, enough to run through 236
        // colours at least once.
        s.width = 31;
        s.height = 17;
        s.colourType = PNG_COLOR_TYPE_PALETTE;
        s.bitDepth = c.depth;
        s.interlaced = c.interlaced;
        s.palette = Colours(c.colours, c.black);
        // Only the first 40 entries get an alpha, from 0 to 234 in steps of 6. PNG treats palette
        // entries beyond the transparency list as opaque.
        if (c.transparency)
            for (int i = 0; i < 40; ++i) s.paletteAlpha.push_back(png_byte(i * 6));
        // Every colour of the palette is used.
        s.sample = [&](int x, int y, int) { return uint32_t((y * 31 + x) % c.colours); };
        const Compared r = Compare(fixtures::Png(s), s);
        ASSERT_EQ(r.got.code, IMG_OK);
        EXPECT_LE(r.maxError, c.maxError);
    }
}

TEST_F(Png, ATransparentColourOfAGreyOrRgbFileShowsBlack) {
    for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB}) {
        SCOPED_TRACE(type);
        PngRecipe s;
        s.width = 12;
        s.height = 6;
        s.colourType = type;
        s.transparentColour = true;
        // The fields are libpng's index, red, green, blue and grey, so one value serves both
        // colour types. It matches the left half's 200 and not the right half's 90.
        s.transparent = {0, 200, 200, 200, 200};
        s.sample = [](int x, int, int) { return x < 6 ? 200u : 90u; };
        const Compared r = Compare(fixtures::Png(s), s);
        ASSERT_EQ(r.got.code, IMG_OK);
        EXPECT_EQ(r.maxError, 0);
        const PALETTEENTRY& left = r.got.palette[r.got.at(1, 1) - 10];
        EXPECT_EQ(left.peRed + left.peGreen + left.peBlue, 0);
    }
}

// A picture of many colours that compresses to a photograph's PNG and a JPEG of the best quality.
uint32_t PhotoLike(int x, int y) {
    const int r = 128 + int(100 * std::sin(x / 23.0) * std::cos(y / 31.0)) + (x * 7 + y * 3) % 11;
    const int g = 100 + int(80 * std::cos((x + y) / 40.0)) + (x * y) % 9;
    const int b = 60 + int(70 * std::sin(y / 17.0 + x / 50.0)) + (x + 2 * y) % 13;
    // Blue can fall to -10 before its texture is added. Unclamped, a negative value would turn
    // into a huge unsigned one and spill into the red and green bits.
    auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

TEST_F(Png, TruecolourIsQuantisedAboutAsWellAsTheJpegPathDoes) {
    const int width = 320, height = 240;
    PngRecipe s;
    s.width = width;
    s.height = height;
    s.sample = [](int x, int y, int c) { return PhotoLike(x, y) >> (16 - 8 * c) & 255; };
    const Loaded png = fixtures::Load(dir.Write("photo.png", fixtures::Png(s)));
    fixtures::JpegRecipe j;
    j.width = width;
    j.height = height;
    // The best quality keeps the JPEG's own compression loss small, so that what is compared is
    // mainly the reduction to a palette.
    j.quality = 100;
    j.pixel = PhotoLike;
    const Loaded jpeg = fixtures::Load(dir.Write("photo.jpg", fixtures::Jpeg(j)));
    ASSERT_EQ(png.code, IMG_OK);
    ASSERT_EQ(jpeg.code, IMG_OK);
    Rgb8 original;
    original.width = width;
    // The JPEG is measured against this same original, so both loads have to report the same
    // height.
    original.height = png.height;
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) original.rgb.push_back(uint8_t(PhotoLike(x, y) >> (16 - 8 * c)));
    const double pngError = fixtures::MeanError(fixtures::Shown(png, width, png.height), original);
    const double jpegError = fixtures::MeanError(fixtures::Shown(jpeg, width, jpeg.height), original);
    // The bound is relative with a small allowance: a JPEG error of 4.0 lets the PNG reach 5.5.
    EXPECT_LT(pngError, jpegError * 1.25 + 0.5) << "JPEG " << jpegError;
    // Seen from a little way off, the error diffusion keeps the picture's colours as well as libjpeg's.
    const double pngBlurred = fixtures::BlurredError(fixtures::Shown(png, width, png.height), original);
    const double jpegBlurred = fixtures::BlurredError(fixtures::Shown(jpeg, width, jpeg.height), original);
    EXPECT_LT(pngBlurred, jpegBlurred * 1.25 + 0.5) << "JPEG " << jpegBlurred;
}

TEST_F(Png, SidesTooLongForTheSixteenBitFieldsLoadReduced) {
    PngRecipe s;
    // 40000 exceeds 32767, the largest signed 16-bit value; halved, it fits.
    s.width = 40000;
    s.height = 3;
    s.colourType = PNG_COLOR_TYPE_GRAY;
    s.sample = [](int x, int, int) { return x < 20000 ? 40u : 220u; };
    const Loaded got = LoadBytes(fixtures::Png(s));
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.width, 20000);
    // Three rows halve to one or two, and either gives 0 under the rule of rounding up to even
    // less 2. Rows 0 and 1 are still there to be read below. The colour edge moves from column
    // 20000 to 10000, far from both columns sampled.
    EXPECT_EQ(got.height, 0);
    EXPECT_EQ(got.palette[got.at(100, 0) - 10].peRed, 40);
    EXPECT_EQ(got.palette[got.at(19000, 1) - 10].peRed, 220);
}

// Sets a PNG chunk's CRC wrong: the chunk of `type` found first.
Bytes WithBadCrc(Bytes file, const char* type) {
    // After the 8-byte signature, each chunk is a length, a type, the data and a CRC: 12 bytes
    // plus the data. A file without the wanted type comes back unchanged.
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 | file[at + 3];
        if (std::equal(type, type + 4, file.begin() + long(at) + 4)) {
            // The CRC follows the data, at 8 + length from the chunk's start. Flipping some of its
            // bits is certain to make it differ.
            file[at + 8 + length] ^= 0x55;
            return file;
        }
        at += 12 + length;
    }
    return file;
}

// The IHDR of `file` declaring another size, with its CRC made right again.
Bytes WithSize(Bytes file, uint32_t width, uint32_t height) {
    // IHDR comes first, so its width is at byte 16, its height at 20 and its CRC at 29, all
    // big-endian. The file needs at least the 33 bytes of signature and IHDR.
    for (int i = 0; i < 4; ++i) {
        file[16 + std::size_t(i)] = uint8_t(width >> (24 - 8 * i));
        file[20 + std::size_t(i)] = uint8_t(height >> (24 - 8 * i));
    }
    // The CRC covers the type and the 13 data bytes but not the length: 17 bytes from offset 12.
    // With it right, a refusal is due to the size and not to a damaged chunk.
    const uint32_t crc = uint32_t(::crc32(0, file.data() + 12, 17));
    for (int i = 0; i < 4; ++i) file[29 + std::size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    return file;
}

TEST_F(Png, BadFilesGiveACleanCodeAtOnce) {
    PngRecipe s;
    s.width = 40;
    s.height = 30;
    s.sample = [](int x, int y, int c) { return uint32_t(x * 6 + y * 2 + c * 50) & 255; };
    const Bytes good = fixtures::Png(s);
    ASSERT_EQ(LoadBytes(good).code, IMG_OK);
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + long(n)); };
    const Bytes headerOnly = cut(33);  // signature and IHDR
    // A declared size beyond the budget gives IMG_NO_MEMORY, while 30000 x 30000 gets past that
    // check and fails for want of data. Two million a side is over libpng's default limit of a
    // million, hence a read error. IEND has no data, so cutting 12 bytes removes exactly that
    // chunk.
    const struct {
        const char* what;
        Bytes file;
        int16_t code;
    } cases[] = {
        {"empty", {}, IMG_READ_ERROR},
        {"a BMP", fixtures::Bmp(fixtures::BmpRecipe{}), IMG_OK},  // read by its content
        {"signature only", cut(8), IMG_READ_ERROR},
        {"cut inside IHDR", cut(20), IMG_READ_ERROR},
        {"cut after IHDR", headerOnly, IMG_READ_ERROR},
        {"cut inside the image data", cut(good.size() / 2), IMG_READ_ERROR},
        {"cut before IEND", cut(good.size() - 12), IMG_OK},  // every row is there
        {"IHDR CRC wrong", WithBadCrc(good, "IHDR"), IMG_READ_ERROR},
        {"IDAT CRC wrong", WithBadCrc(good, "IDAT"), IMG_READ_ERROR},
        {"zero width", WithSize(good, 0, 30), IMG_READ_ERROR},
        {"more than a million pixels a side", WithSize(headerOnly, 2000000, 5), IMG_READ_ERROR},
        {"a million by a million declared", WithSize(good, 1000000, 1000000), IMG_NO_MEMORY},
        {"500000 x 400000 declared", WithSize(good, 500000, 400000), IMG_NO_MEMORY},
        {"30000 x 30000 declared, no data", WithSize(headerOnly, 30000, 30000), IMG_READ_ERROR},
        {"30000 x 30000 declared, one row's data", WithSize(good, 30000, 30000), IMG_READ_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded got = LoadBytes(c.file);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.hadPixels, c.code == IMG_OK);
        EXPECT_EQ(got.blocksLeft, 0);
        EXPECT_EQ(got.filesLeft, 0);
    }
}

TEST_F(Png, OutOfMemory) {
    PngRecipe s;
    s.width = 20;
    s.height = 10;
    s.sample = [](int x, int y, int c) { return uint32_t(x * 12 + y * 20 + c * 70) & 255; };
    const std::string path = dir.Write("memory.png", fixtures::Png(s));
    // The first number picks the allocation that fails, counted from 0 in the order the loader
    // makes them; the second does so for the palette, and -1 leaves that kind alone. A change to
    // the loader's order of allocations has to be followed here.
    const fixtures::OutOfMemoryCase cases[] = {
        {0, -1, false},  // the row
        {1, -1, false},  // the picture
        {2, -1, true},   // the row of indices, after the palette
        {3, -1, true},   // the block
        {-1, 0, false},  // the palette
    };
    fixtures::ExpectOutOfMemory(path, cases);
}

}  // namespace
