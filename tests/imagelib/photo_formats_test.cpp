// WebP and TIFF files made by an independent encoder (ImageMagick), loaded through the library and
// compared after quantisation with what the same independent program decodes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/load_test.h"
#include "tests/support/photo_fixtures.h"

namespace {

using fixtures::Loaded;
using fixtures::Rgb8;

class PhotoFormats : public fixtures::LoadTest {
protected:
    PhotoFormats() : LoadTest("unused") {}
    // A photo-like source picture: smooth shapes, an edge and some noise, written as a PPM.
    std::string Source(int width, int height) {
        fixtures::Bytes ppm;
        const std::string header = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
        ppm.assign(header.begin(), header.end());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 28;
                ppm.push_back(uint8_t((x * 255 / width + noise) & 255));
                ppm.push_back(uint8_t((y * 200 / height + 30) & 255));
                ppm.push_back(uint8_t((x / 16 + y / 16) % 2 ? 200 : 60));
            }
        return dir.Write("source.ppm", ppm);
    }
    // The source converted by ImageMagick with `options`; empty when it cannot.
    std::string Encode(const std::string& source, const std::string& options, const std::string& name) {
        const std::string out = dir.path() + "/" + name;
        const std::string command = "convert '" + source + "' " + options + " '" + out + "' 2>/dev/null";
        return std::system(command.c_str()) == 0 ? out : std::string();
    }
};

TEST_F(PhotoFormats, LoadAsAnIndependentDecoderShowsThem) {
    const struct {
        const char* name;
        const char* options;  // ImageMagick's, for the encoder
        const char* reading;  // ImageMagick's, for the reference decoding
        bool turned;          // the picture is stored turned a quarter
        double largestError;  // per sample: measured 3.7 (lossy WebP), 2.6 to 2.8 (the others), 0.4
                              // (64 colours), 0 (grey); the bounds leave some room
    } cases[] = {
        {"lossy.webp", "-quality 90", "", false, 5.0},
        {"lossless.webp", "-define webp:lossless=true", "", false, 4.0},
        {"alpha.webp", "-alpha set -channel A -fx 'i/w' +channel -quality 95", "-background black -alpha remove", false, 4.0},
        {"plain.tif", "-compress none", "", false, 4.0},
        {"lzw.tif", "-compress lzw", "", false, 4.0},
        {"zip16.tif", "-depth 16 -compress zip", "", false, 4.0},
        {"grey.tif", "-colorspace gray", "", false, 1.0},
        {"palette.tif", "-colors 64 -type palette", "", false, 4.0},
        {"cmyk.tif", "-colorspace cmyk", "", false, 6.0},
        {"bigendian.tif", "-endian MSB", "", false, 4.0},
        {"turned.tif", "-orient RightTop", "-auto-orient", true, 4.0},
        {"mirrored.tif", "-orient TopRight", "-auto-orient", false, 4.0},
        {"turned8.tif", "-orient LeftBottom", "-auto-orient", true, 4.0},
    };
    const std::string source = Source(61, 37);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Encode(source, c.options, c.name);
        ASSERT_FALSE(path.empty());
        Rgb8 reference;
        ASSERT_TRUE(fixtures::DecodeIndependently(path, c.reading, reference));
        const Loaded got = fixtures::Load(path);
        ASSERT_EQ(got.code, IMG_OK);
        const int width = c.turned ? 37 : 61, height = c.turned ? 61 : 37;
        ASSERT_EQ(reference.width, width);
        EXPECT_EQ(got.width, (width + 3) / 4 * 4);
        EXPECT_EQ(got.height, (height + 1) / 2 * 2 - 2);
        EXPECT_EQ(got.palette.size(), 236u);
        for (int y = 0; y < got.height; ++y)
            for (int x = width; x < got.width; ++x) ASSERT_EQ(got.at(x, y), 0) << x << "," << y;
        const double error =
            fixtures::MeanError(fixtures::Shown(got, width, got.height), fixtures::Cropped(reference, width, got.height));
        EXPECT_LE(error, c.largestError);
    }
}

TEST_F(PhotoFormats, BrokenFilesGiveTwoAndLeaveNothing) {
    const std::string source = Source(40, 30);
    for (const char* name : {"cut.webp", "cut.tif"}) {
        SCOPED_TRACE(name);
        const std::string whole = Encode(source, "-compress zip", name);
        ASSERT_FALSE(whole.empty());
        std::FILE* f = std::fopen(whole.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        fixtures::Bytes bytes(100000);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        for (std::size_t keep : {bytes.size() / 3, std::size_t(20), std::size_t(8)}) {
            SCOPED_TRACE(keep);
            const Loaded got = fixtures::Load(dir.Write(std::string("short-") + name, fixtures::Bytes(bytes.begin(), bytes.begin() + long(keep))));
            EXPECT_EQ(got.code, IMG_READ_ERROR);
            fixtures::ExpectNothingLeft(got);
        }
    }
    for (const char* name : {"junk.webp", "junk.tif", "empty.webp", "empty.tif"}) {
        const Loaded got = fixtures::Load(dir.Write(name, name[0] == 'e' ? fixtures::Bytes{} : fixtures::Bytes(300, 'x')));
        EXPECT_EQ(got.code, IMG_READ_ERROR) << name;
        fixtures::ExpectNothingLeft(got);
    }
}

// A photo beyond the memory budget: WebP is decoded at a reduced size, TIFF (whose reader has none)
// is refused with 6, both without asking for the memory.
TEST_F(PhotoFormats, PhotosBeyondTheBudgetLoadReducedOrAreRefused) {
    const std::string big = dir.path() + "/big-source.webp";
    ASSERT_EQ(std::system(("convert -size 12000x9000 xc:'#3366cc' -define webp:lossless=true '" + big + "' 2>/dev/null").c_str()), 0);
    Loaded got = fixtures::Load(big);
    ASSERT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.width, 6000);
    EXPECT_EQ(got.height, 4498);
    const PALETTEENTRY& e = got.palette[got.at(100, 100) - 10];
    EXPECT_NEAR(e.peRed, 0x33, 2);
    EXPECT_NEAR(e.peGreen, 0x66, 2);
    EXPECT_NEAR(e.peBlue, 0xCC, 2);
    const std::string tif = dir.path() + "/big.tif";
    // ImageMagick's limits refuse a picture this big: Pillow writes it.
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('1', (20000, 20000), 1).save('" + tif +
                           "', compression='group4')\"").c_str()),
              0);
    got = fixtures::Load(tif);
    EXPECT_EQ(got.code, IMG_NO_MEMORY);
    fixtures::ExpectNothingLeft(got);
}

}  // namespace
