// JPEG reading: block layout, quantiser colours, folding and failures.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/support/jpeg_frame.h"
#include "tests/support/load_test.h"

namespace {

using fixtures::Bytes;
using fixtures::JpegRecipe;
using fixtures::ExpectNothingLeft;
using fixtures::Loaded;

// Loads JPEG files made in memory and checks the block, palette and codes they give, in part
// against libjpeg called directly. Decode quantises with the settings expected of the library, so
// colours and indices can be compared exactly; DecodeRgb gives the unquantised picture for error
// bounds. A pixel byte v of 10 or more stands for palette entry v - 10, entry 0 being black, and 0
// marks padding. Widths are padded to a multiple of 4, rows to an even number, and the reported
// height is two less than the rows. The memory tests steer loads through JPEGMEM or
// platform::FailAfter, both undone afterwards.
class Jpeg : public fixtures::LoadTest {
protected:
    Jpeg() : LoadTest("image.jpg") {}
};

// Three slopes that wrap at 256 give far more different colours than a palette holds, so the
// quantiser has to use its whole table.
uint32_t Busy(int x, int y) {
    return uint32_t(((x * 13) & 255) << 16 | ((y * 7 + x) & 255) << 8 | ((x * y) & 255));
}

// What libjpeg alone makes of a file with the same settings: its colours and its indices.
struct Reference {
    // `colours` is the number of colours libjpeg really chose, which may be below the number asked
    // for; `components` is 1 for grey and 3 for colour and decides how many rows its colour map
    // has.
    int width = 0, height = 0, colours = 0, components = 0;
    std::vector<fixtures::Colour> map;
    std::vector<uint8_t> indices;
};

struct ReferenceError {
    // Must stay the first member: the error handler gets a pointer to the manager and casts it to
    // ReferenceError to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

bool Decode(const Bytes& file, Reference& out) {
    jpeg_decompress_struct d;
    ReferenceError error;
    d.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills in the default handlers and would overwrite it. The
    // default error_exit ends the process; this one jumps back to setjmp, so a broken file makes
    // Decode return false.
    error.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<ReferenceError*>(c->err)->jump, 1); };
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // These settings go between jpeg_read_header, which resets them to defaults, and
    // jpeg_start_decompress, which uses them. 235 leaves room for the black entry in a palette of
    // 236.
    d.quantize_colors = TRUE;
    d.desired_number_of_colors = 235;
    jpeg_start_decompress(&d);
    out.width = int(d.output_width);
    out.height = int(d.output_height);
    out.colours = d.actual_number_of_colors;
    out.components = d.out_color_components;
    for (int i = 0; i < out.colours; ++i) {
        const int last = out.components - 1;
        // The map is indexed by component first. Grey has only row 0, so `last` is 0 and all three
        // channels read that row; colour reads rows 0, 1 and 2.
        out.map.push_back({d.colormap[0][i], d.colormap[last > 0 ? 1 : 0][i], d.colormap[last][i]});
    }
    out.indices.resize(std::size_t(out.width) * std::size_t(out.height));
    while (d.output_scanline < d.output_height) {
        // Quantised output is one byte a pixel, so the rows lie directly behind one another. The
        // pointer is worked out anew each time because jpeg_read_scanlines moves output_scanline
        // on.
        JSAMPROW row = out.indices.data() + std::size_t(d.output_scanline) * std::size_t(out.width);
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

// The texture index of a quantiser colour: the quantiser's colours follow entry 0, which shows black.
int IndexOf(int c) { return c + 11; }

// The file decoded by libjpeg to RGB, without quantising: what the picture is.
std::vector<fixtures::Colour> DecodeRgb(const Bytes& file) {
    jpeg_decompress_struct d;
    // The default handlers end the process on an error, so this helper is meant for whole files
    // such as those the recipes make.
    jpeg_error_mgr error;
    d.err = jpeg_std_error(&error);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // Set after the header is read, which chooses a default; it gives the three samples a pixel
    // that the row buffer and the copy below count on.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<fixtures::Colour> out(std::size_t(d.output_width) * d.output_height);
    std::vector<JSAMPLE> row(std::size_t(d.output_width) * 3);
    while (d.output_scanline < d.output_height) {
        // Taken before the read, which advances output_scanline; taken afterwards, each row would
        // land one too low.
        const std::size_t y = d.output_scanline;
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&d, &p, 1);
        for (std::size_t x = 0; x < d.output_width; ++x) out[y * d.output_width + x] = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// No colour of a picture is lost to the black of entry 0: a flat colour keeps it, and a dark sky
// keeps every pixel out of entry 0 and close to its own colour.
TEST_F(Jpeg, NoPixelIsLostToTheBlackOfEntryZero) {
    const struct {
        const char* what;
        uint32_t (*pixel)(int, int);
        double largestMeanError;  // per sample, against libjpeg's unquantised decoding
    } cases[] = {
        {"flat blue", [](int, int) { return 0x0000FFu; }, 4.0},
        {"flat dark red", [](int, int) { return 0x300404u; }, 4.0},
        {"dark sky with stars", [](int x, int y) {
             // A hash of the position, so the picture looks random but is the same on each run.
             // The multiplication is unsigned and may wrap.
             const uint32_t h = uint32_t(x * 7919 + y * 104729) * 2654435761u;
             if (h % 97 == 0) return 0xF0F0FFu;  // a star
             // Stays close to black: red is at most 11, green at most 9 + 7 = 16 and blue between
             // 10 and 19 + 10 + 11 = 40. Such pixels would be the first to fall to entry 0 if it
             // took part in the matching.
             return uint32_t((h >> 8) % 12) << 16 | uint32_t((h >> 12) % 10 + x / 8) << 8 | uint32_t((h >> 16) % 20 + 10 + y / 4);
         }, 6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JpegRecipe s;
        s.width = 64;
        s.height = 48;
        s.pixel = c.pixel;
        const Bytes file = fixtures::Jpeg(s);
        const std::vector<fixtures::Colour> truth = DecodeRgb(file);
        const Loaded got = LoadBytes(file);
        ASSERT_EQ(got.code, IMG_OK);
        long black = 0;
        double error = 0;
        // Runs over all 48 rows of the picture, although the height field says 46: the last two
        // rows are in the block as well.
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const uint8_t v = got.at(x, y);
                // Also keeps v - 10 from going below zero where it indexes the palette. A byte of
                // exactly 10 is entry 0, the one counted as lost.
                ASSERT_GE(v, 10);
                if (v == 10) ++black;
                const PALETTEENTRY& e = got.palette[v - 10];
                const fixtures::Colour& t = truth[std::size_t(y) * 64 + std::size_t(x)];
                error += std::abs(e.peRed - t.r) + std::abs(e.peGreen - t.g) + std::abs(e.peBlue - t.b);
            }
        }
        EXPECT_EQ(black, 0);
        // A mean over 64 * 48 * 3 = 9216 samples, so a few stars that are far off do not decide
        // the result.
        EXPECT_LE(error / (64 * 48 * 3), c.largestMeanError);
    }
}

// CMYK and YCCK files (Adobe's, inks stored inverted, as libjpeg writes them with Adobe's marker)
// show their colours: patches of pure inks come out as the colours those inks print.
TEST_F(Jpeg, CmykAndYcckFilesShowTheirColours) {
    struct Patch {
        uint32_t inks;  // C, M, Y, K as stored: 255 is no ink
        uint32_t rgb;
    };
    // Cyan is the highest byte and black the lowest. 0x00FFFFFF is full cyan and nothing else,
    // which takes away red only and leaves 00FFFF; a stored black of 0x80 leaves 128 of 255 in
    // each channel. Being static, the table can be used in the recipe's lambda without a capture.
    static const Patch kPatches[] = {
        {0x00FFFFFFu, 0x00FFFFu},  // cyan
        {0xFF00FFFFu, 0xFF00FFu},  // magenta
        {0xFFFF00FFu, 0xFFFF00u},  // yellow
        {0xFFFFFF00u, 0x000000u},  // black
        {0xFFFFFFFFu, 0xFFFFFFu},  // paper
        {0xFF0000FFu, 0xFF0000u},  // magenta and yellow: red
        {0xFFFFFF80u, 0x808080u},  // half the black ink: grey
    };
    for (bool ycck : {false, true}) {
        SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
        JpegRecipe s;
        s.components = 4;
        s.ycck = ycck;
        // Seven patches of 8 pixels; x / 8 then runs from 0 to 6 and stays inside the table. Each
        // patch is as wide as one JPEG block.
        s.width = 56;
        s.height = 16;
        s.quality = 95;
        s.pixel = [](int x, int) { return kPatches[x / 8].inks; };
        const Loaded got = LoadBytes(fixtures::Jpeg(s));
        ASSERT_EQ(got.code, IMG_OK);
        EXPECT_EQ(got.width, 56);
        EXPECT_EQ(got.height, 14);
        for (int p = 0; p < 7; ++p) {
            SCOPED_TRACE(p);
            double error = 0;
            int counted = 0;
            // The patch's inside, away from the blocks that straddle two patches.
            for (int y = 2; y < 14; ++y) {
                // Four columns by twelve rows, so 48 pixels are counted for each patch and the
                // error is shared among 144 samples.
                for (int x = p * 8 + 2; x < p * 8 + 6; ++x, ++counted) {
                    const uint8_t v = got.at(x, y);
                    ASSERT_GE(v, 10);
                    const PALETTEENTRY& e = got.palette[v - 10];
                    const uint32_t want = kPatches[p].rgb;
                    error += std::abs(e.peRed - int(want >> 16)) + std::abs(e.peGreen - int(want >> 8 & 255)) +
                             std::abs(e.peBlue - int(want & 255));
                }
            }
            EXPECT_LE(error / (counted * 3), 8.0);
        }
    }
}

TEST_F(Jpeg, OddSizesArePaddedAndCleared) {
    // nWidth and nHeight are the reported fields, `rows` what the block really holds. 101 x 75
    // gives 104 columns and 76 rows, reported as 74; pictures of one or two rows give 2 rows and a
    // reported height of 0, which is still a success.
    const struct {
        int width, height;
        int16_t nWidth, nHeight;
        int rows;
    } cases[] = {
        {101, 75, 104, 74, 76}, {100, 2, 100, 0, 2}, {100, 1, 100, 0, 2}, {4, 4, 4, 2, 4}, {5, 3, 8, 2, 4}, {1, 1, 4, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        JpegRecipe s;
        s.width = c.width;
        s.height = c.height;
        s.pixel = Busy;
        const Loaded got = LoadBytes(fixtures::Jpeg(s));
        ASSERT_EQ(got.code, IMG_OK);
        EXPECT_EQ(got.width, c.nWidth);
        EXPECT_EQ(got.height, c.nHeight);
        ASSERT_EQ(got.blockSize, DWORD(c.nWidth) * DWORD(c.rows));
        for (int y = 0; y < c.rows; ++y) {
            for (int x = 0; x < c.nWidth; ++x) {
                const uint8_t v = got.at(x, y);
                // Padding is 0, a value no picture pixel has: those run from 10 for entry 0 to 245
                // for entry 235.
                if (x >= c.width || y >= c.height) {
                    ASSERT_EQ(v, 0) << x << "," << y;
                } else {
                    ASSERT_GE(v, 10);
                    ASSERT_LE(v, 245);
                }
            }
        }
    }
}

TEST_F(Jpeg, ColoursAndIndicesAreTheQuantisers) {
    // Colour and grey take different ways through libjpeg's quantiser, two passes for three
    // components and one pass for a single one, so both are compared.
    for (int components : {3, 1}) {
        SCOPED_TRACE(components);
        JpegRecipe s;
        s.width = 61;
        s.height = 47;
        s.components = components;
        s.pixel = Busy;
        const Bytes file = fixtures::Jpeg(s);
        Reference ref;
        ASSERT_TRUE(Decode(file, ref));
        const Loaded got = LoadBytes(file);
        ASSERT_EQ(got.code, IMG_OK);
        ASSERT_EQ(got.palette.size(), 236u);
        EXPECT_EQ(ref.colours, 235);  // every entry but the black one
        // Entry k + 1 holds quantiser colour k, in the quantiser's own order; entry 0 in front of
        // them is checked separately below.
        for (int k = 0; k < ref.colours; ++k) {
            EXPECT_EQ(got.palette[k + 1].peRed, ref.map[k].r) << k;
            EXPECT_EQ(got.palette[k + 1].peGreen, ref.map[k].g) << k;
            EXPECT_EQ(got.palette[k + 1].peBlue, ref.map[k].b) << k;
            if (components == 1) {
                EXPECT_EQ(got.palette[k + 1].peRed, got.palette[k + 1].peGreen);
                EXPECT_EQ(got.palette[k + 1].peRed, got.palette[k + 1].peBlue);
            }
        }
        EXPECT_EQ(got.palette[0].peRed + got.palette[0].peGreen + got.palette[0].peBlue, 0);
        for (int y = 0; y < 47; ++y) {
            for (int x = 0; x < 61; ++x) {
                // The indices must match one by one: quantiser index 0 is stored as 11 and the
                // last, 234, as 245. A different dithering or another number of colours in the
                // library would show here.
                ASSERT_EQ(got.at(x, y), IndexOf(ref.indices[std::size_t(y) * 61 + std::size_t(x)])) << x << "," << y;
            }
        }
    }
}

// Checks the code and the size only: 30 columns are padded to 32, and 21 rows become 22, reported
// as 20.
TEST_F(Jpeg, ProgressiveFilesLoadLikeAnyOther) {
    JpegRecipe s;
    s.width = 30;
    s.height = 21;
    s.progressive = true;
    s.pixel = Busy;
    const Loaded got = LoadBytes(fixtures::Jpeg(s));
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.width, 32);
    EXPECT_EQ(got.height, 20);
}

TEST_F(Jpeg, FilesThatAreNotUsableJpegs) {
    fixtures::BmpRecipe bmp;
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
    // Twenty bytes still begin like a JPEG, so the file is recognised but its header cannot be
    // read to the end.
    Bytes headerOnly = fixtures::Jpeg({});
    headerOnly.resize(20);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"GIF inside", gif}, {"empty", {}},
        {"cut inside the header", headerOnly}, {"SOI alone", {0xFF, 0xD8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded got = LoadBytes(c.bytes);
        // The GIF gives a read error here and not IMG_GIF_REFUSED, as that code belongs to the
        // .gif name.
        EXPECT_EQ(got.code, IMG_READ_ERROR);
        ExpectNothingLeft(got);
    }
    // A BMP saved as .jpg is read by its content.
    EXPECT_EQ(LoadBytes(fixtures::Bmp(bmp)).code, IMG_OK);
}

TEST_F(Jpeg, CutAfterTheImageDataBeganStillLoads) {
    JpegRecipe s;
    s.width = 64;
    s.height = 64;
    s.pixel = Busy;
    Bytes file = fixtures::Jpeg(s);
    // A third of the bytes is gone, but the header and the first rows are still there. The height
    // stays that of the whole picture, 64 rows reported as 62.
    file.resize(file.size() * 2 / 3);
    const Loaded got = LoadBytes(file);
    EXPECT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.height, 62);
}

TEST_F(Jpeg, SidesTooLongForTheSixteenBitFieldsLoadAtHalfSize) {
    const struct {
        int width, height;
        int16_t nWidth, nHeight;
    } cases[] = {{32765, 2, 16384, 0}, {40000, 2, 20000, 0}, {8, 32767, 4, 16382}, {32764, 2, 32764, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        JpegRecipe s;
        s.width = c.width;
        s.height = c.height;
        s.components = 1;
        s.quality = 10;
        const Loaded got = LoadBytes(fixtures::Jpeg(s));
        EXPECT_EQ(got.code, IMG_OK);
        EXPECT_EQ(got.width, c.nWidth);
        EXPECT_EQ(got.height, c.nHeight);
        EXPECT_EQ(got.blocksLeft, 0);
        EXPECT_EQ(got.palettesLeft, 0);
    }
}

// Sets JPEGMEM for one scope: libjpeg reads it at every load.
class ScopedJpegMem {
public:
    explicit ScopedJpegMem(const char* value) { ::setenv("JPEGMEM", value, 1); }
    // Removes the variable and does not bring back an earlier value, so after the first scope the
    // process runs without JPEGMEM.
    ~ScopedJpegMem() { ::unsetenv("JPEGMEM"); }
};

TEST_F(Jpeg, APhotoBeyondTheMemoryBudgetLoadsAtTheLargestReducedSizeThatFits) {
    JpegRecipe s;
    s.width = 2000;
    s.height = 1500;
    s.quality = 50;
    // Slow ramps: red reaches 249 at the right edge and green 249 at the bottom, so the masks
    // never cut in. Pixels close to each other have nearly the same colour, which lets a reduced
    // picture be compared with single points of the full one.
    s.pixel = [](int x, int y) { return uint32_t((x / 8) & 255) << 16 | uint32_t((y / 6) & 255) << 8 | 0x40; };
    const Bytes file = fixtures::Jpeg(s);
    const struct {
        const char* budget;  // JPEGMEM (thousands of bytes, or millions with M); null: the library's own
        int16_t code, nWidth, nHeight;
        int reduction;
    } cases[] = {
        // Picture (3 bytes a pixel before quantising), block (1) and 4 MB of rows and tables.
        {nullptr, IMG_OK, 2000, 1498, 1},  // 16 MB within 256 MB
        {"100M", IMG_OK, 2000, 1498, 1},
        {"9M", IMG_OK, 1000, 748, 2},      // 16 MB do not fit, 7 MB do
        {"5M", IMG_OK, 500, 374, 4},       // 4.75 MB
        {"4400", IMG_OK, 252, 186, 8},     // 4.19 MB: 250 x 188, padded
        {"3M", IMG_NO_MEMORY, 0, 0, 0},    // not even an eighth
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget ? c.budget : "default");
        // Lives for one turn of the loop, so each case sets its own budget and the null case runs
        // with none set.
        std::unique_ptr<ScopedJpegMem> budget(c.budget ? new ScopedJpegMem(c.budget) : nullptr);
        const Loaded got = LoadBytes(file);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.blocksLeft, 0);
        // Without a picture there is no palette or pixel to look at; a wrong code has already been
        // reported above.
        if (c.code != IMG_OK || got.code != IMG_OK) continue;
        EXPECT_EQ(got.width, c.nWidth);
        EXPECT_EQ(got.height, c.nHeight);
        // The reduced picture is the same picture: the colours at a few places match the stored ones.
        for (auto [fx, fy] : {std::pair{0.25, 0.25}, std::pair{0.75, 0.5}, std::pair{0.5, 0.9}}) {
            // Taking 4 off the width keeps x clear of the padding, which is at most 3 columns
            // wide: at an eighth, 250 columns are stored as 252.
            const int x = int(fx * (got.width - 4)), y = int(fy * got.height);
            // Goes back to the middle of the source square that the reduced pixel stands for: at
            // an eighth, x = 62 looks at 62 * 8 + 4 = 500, where red is 62.
            const uint32_t expected = s.pixel(x * c.reduction + c.reduction / 2, y * c.reduction + c.reduction / 2);
            const PALETTEENTRY& e = got.palette[got.at(x, y) - 10];
            EXPECT_NEAR(e.peRed, int(expected >> 16 & 255), 40) << x << "," << y;
            EXPECT_NEAR(e.peGreen, int(expected >> 8 & 255), 40) << x << "," << y;
        }
    }
}

TEST_F(Jpeg, AProgressiveFileCountsItsCoefficientsWhichNoReductionMakesSmaller) {
    JpegRecipe s;
    s.width = 2000;
    s.height = 1500;
    s.quality = 50;
    s.progressive = true;
    s.pixel = [](int x, int y) { return uint32_t((x / 8) & 255) << 16 | uint32_t((y / 6) & 255) << 8 | 0x40; };
    const Bytes file = fixtures::Jpeg(s);
    const struct {
        const char* budget;
        int16_t code, nWidth;
    } cases[] = {
        // Coefficients: 128 bytes an 8 x 8 block, 4:2:0, 9.02 MB at any size; then picture, block
        // and 4 MiB (4.19 MB) of rows and tables.
        {nullptr, IMG_OK, 2000},
        {"26M", IMG_OK, 2000},  // 9.02 + 12 + 4.19 = 25.2 MB
        {"17M", IMG_OK, 1000},  // 9.02 + 3 + 4.19 = 16.2 MB
        {"16M", IMG_OK, 500},   // 9.02 + 0.75 + 4.19 = 14 MB
        {"13500", IMG_OK, 252}, // an eighth: 9.02 + 0.19 + 4.19 = 13.4 MB
        {"13M", IMG_NO_MEMORY, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget ? c.budget : "default");
        std::unique_ptr<ScopedJpegMem> budget(c.budget ? new ScopedJpegMem(c.budget) : nullptr);
        const Loaded got = LoadBytes(file);
        EXPECT_EQ(got.code, c.code);
        if (got.code == IMG_OK) {
            EXPECT_EQ(got.width, c.nWidth);
        }
        EXPECT_EQ(got.blocksLeft, 0);
    }
}

TEST_F(Jpeg, AHugeDeclaredSizeWithNoDataBehindItLoadsReducedOrIsRefused) {
    JpegRecipe s;
    s.width = 16;
    s.height = 16;
    Bytes file = fixtures::Jpeg(s);
    // Both sides are the largest that still fit the fields after padding. At one byte a pixel the
    // block alone would take over 1,000,000,000 bytes, while the file holds data for 16 x 16.
    ASSERT_TRUE(fixtures::DeclareJpegSize(file, 32764, 32766));
    const Loaded got = LoadBytes(file);
    // Which of the three results comes out is left open; what counts is that a success stays
    // within 256 MiB and nothing is left behind.
    ASSERT_TRUE(got.code == IMG_OK || got.code == IMG_READ_ERROR || got.code == IMG_NO_MEMORY) << got.code;
    if (got.code == IMG_OK) {
        EXPECT_LE(std::size_t(got.blockSize), std::size_t(256) << 20);
    }
    EXPECT_EQ(got.blocksLeft, 0);
}

TEST_F(Jpeg, OutOfMemory) {
    JpegRecipe s;
    s.pixel = Busy;
    const std::string path = dir.Write("memory.jpg", fixtures::Jpeg(s));
    // With 0 the next palette request fails; -1 switches the failure off again, before the checks,
    // so it cannot reach later loads.
    platform::FailAfter(platform::Resource::Palette, 0);
    Loaded got = fixtures::Load(path);
    platform::FailAfter(platform::Resource::Palette, -1);
    EXPECT_EQ(got.code, IMG_NO_MEMORY);
    EXPECT_FALSE(got.hadPalette);
    EXPECT_FALSE(got.hadPixels);

    platform::FailAfter(platform::Resource::GlobalBlock, 0);
    got = fixtures::Load(path);
    platform::FailAfter(platform::Resource::GlobalBlock, -1);
    EXPECT_EQ(got.code, IMG_NO_MEMORY);
    // The palette is made before the block, so it is still handed out when the block fails; with
    // the palette failing first, neither exists.
    EXPECT_TRUE(got.hadPalette);
    EXPECT_FALSE(got.hadPixels);
    EXPECT_EQ(got.blocksLeft, 0);
    EXPECT_EQ(got.palettesLeft, 0);
    EXPECT_EQ(got.filesLeft, 0);
}

}  // namespace
