// WebP and TIFF files made by an independent encoder (ImageMagick), AVIF files by libavif's avifenc,
// loaded through the library and compared after quantisation with what ImageMagick decodes (AVIF
// through libheif, which applies the container's rotation and mirroring).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "tests/support/load_test.h"
#include "tests/support/photo_fixtures.h"
#include "tests/support/shown_check.h"

namespace {

using fixtures::Loaded;
using fixtures::Rgb8;

class PhotoFormats : public fixtures::LoadTest {
protected:
    PhotoFormats() : LoadTest("unused") {}
    // A photo-like source picture, written as a PPM.
    std::string Source(int width, int height) { return dir.Write("source.ppm", fixtures::PhotoLikePpm(width, height)); }
    // The source converted by ImageMagick with `options`; empty when it cannot.
    std::string Encode(const std::string& source, const std::string& options, const std::string& name) {
        const std::string out = dir.path() + "/" + name;
        const std::string command = "convert '" + source + "' " + options + " '" + out + "' 2>/dev/null";
        return std::system(command.c_str()) == 0 ? out : std::string();
    }
    // The source encoded by avifenc with `options`; empty when it cannot.
    std::string EncodeAvif(const std::string& source, const std::string& options, const std::string& name) {
        const std::string png = Encode(source, "", name + ".png");
        if (png.empty()) return png;
        const std::string out = dir.path() + "/" + name;
        const std::string command = "avifenc -s 10 " + options + " '" + png + "' '" + out + "' >/dev/null 2>&1";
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
#if KLVR_TIFF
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
#endif
    };
    const std::string source = Source(61, 37);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Encode(source, c.options, c.name);
        ASSERT_FALSE(path.empty());
        Rgb8 reference;
        ASSERT_TRUE(fixtures::DecodeIndependently(path, c.reading, reference));
        fixtures::ExpectShows(fixtures::Load(path), c.turned ? 37 : 61, c.turned ? 61 : 37,
                              {{&reference, c.largestError}});
    }
}

// AVIF by avifenc: 4:4:4, 4:2:0, transparency, and each kind of irot and imir, applied once; each
// also under a JPEG's name.
TEST_F(PhotoFormats, AvifLoadsAsAnIndependentDecoderShowsIt) {
    const struct {
        const char* name;
        const char* options;  // avifenc's
        const char* reading;  // ImageMagick's, for the reference decoding
        bool turned;
        // Per sample: measured 3.5 (4:4:4), 5.9 (4:2:0), 5.8 to 8.2 where ImageMagick's libheif turns or
        // mirrors (it does so before its own conversion: 3.6 from our picture's plain form), 2.0 with
        // transparency; a wrong turn or mirror costs 40 or more. The bounds leave some room.
        double largestError;
    } cases[] = {
        {"plain.avif", "--min 0 --max 10", "", false, 4.5},
        {"yuv420.avif", "-y 420 --min 10 --max 20", "", false, 7.0},
        {"lossless.avif", "-l", "", false, 4.5},
        {"alpha.avif", "--min 0 --max 10", "-background black -alpha remove", false, 3.0},
        {"irot1.avif", "--min 0 --max 10 --irot 1", "", true, 10.0},
        {"irot2.avif", "--min 0 --max 10 --irot 2", "", false, 10.0},
        {"irot3.avif", "--min 0 --max 10 --irot 3", "", true, 10.0},
        {"imir0.avif", "--min 0 --max 10 --imir 0", "", false, 10.0},
        {"imir1.avif", "--min 0 --max 10 --imir 1", "", false, 10.0},
        {"irot1-imir0.avif", "--min 0 --max 10 --irot 1 --imir 0", "", true, 10.0},
        {"irot3-imir1.avif", "--min 0 --max 10 --irot 3 --imir 1", "", true, 10.0},
    };
    std::string source = Source(61, 37);
    const std::string alphaSource = Encode(source, "-alpha set -channel A -fx 'i/w' +channel", "alpha-source.png");
    ASSERT_FALSE(alphaSource.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = EncodeAvif(std::string(c.name) == "alpha.avif" ? alphaSource : source, c.options, c.name);
        ASSERT_FALSE(path.empty());
        // ImageMagick's libheif drops AVIF transparency: there libavif's avifdec decodes, as stored.
        std::string decoded = path;
        if (*c.reading) {
            decoded = path + ".avifdec.png";
            ASSERT_EQ(std::system(("avifdec '" + path + "' '" + decoded + "' >/dev/null 2>&1").c_str()), 0);
        }
        Rgb8 reference;
        ASSERT_TRUE(fixtures::DecodeIndependently(decoded, c.reading, reference));
        // Under a JPEG's name too: the content decides.
        for (const std::string& name : {path, dir.Write("as-jpeg.jpg", fixtures::ReadBytes(path))}) {
            SCOPED_TRACE(name);
            fixtures::ExpectShows(fixtures::Load(name), c.turned ? 37 : 61, c.turned ? 61 : 37,
                                  {{&reference, c.largestError}});
        }
    }
    // A PNG under AVIF's name loads as the PNG it is.
    EXPECT_EQ(fixtures::Load(dir.Write("png.avif", fixtures::ReadBytes(Encode(source, "", "real.png")))).code, IMG_OK);
}

// A broken AVIF gives 2; one whose picture is beyond the budget gives 6 before it is decoded (its
// stated size, 12000 x 12000, is written into a small file's ispe box: libavif would decode it at
// that size).
TEST_F(PhotoFormats, BrokenAvifGivesTwoAndAvifBeyondTheBudgetSix) {
    const std::string whole = EncodeAvif(Source(40, 30), "", "whole.avif");
    ASSERT_FALSE(whole.empty());
    const fixtures::Bytes bytes = fixtures::ReadBytes(whole);
    fixtures::ExpectBrokenFilesRefused(dir, bytes, ".avif", {bytes.size() / 2, bytes.size() / 3, 40, 20});
    fixtures::Bytes big = bytes;
    const std::string ispe = "ispe";
    const auto at = std::search(big.begin(), big.end(), ispe.begin(), ispe.end());
    ASSERT_NE(at, big.end());
    // After the box's version and flags: width and height, 32 bits each, big-endian.
    const std::size_t sizes = std::size_t(at - big.begin()) + 8;
    for (std::size_t side = 0; side < 2; ++side) {
        const uint32_t value = 12000;
        for (int i = 0; i < 4; ++i) big[sizes + side * 4 + std::size_t(i)] = uint8_t(value >> (24 - 8 * i));
    }
    Loaded got = fixtures::Load(dir.Write("big.avif", big));
    EXPECT_EQ(got.code, IMG_NO_MEMORY);
    fixtures::ExpectNothingLeft(got);
    // A stream larger than its stated size, 20 x 15: the AV1 decoder is held to the stated pixels
    // (else it decodes what the stream says, beyond what the budget was checked for).
    fixtures::Bytes small = bytes;
    for (std::size_t side = 0; side < 2; ++side) {
        const uint32_t value = side ? 15 : 20;
        for (int i = 0; i < 4; ++i) small[sizes + side * 4 + std::size_t(i)] = uint8_t(value >> (24 - 8 * i));
    }
    got = fixtures::Load(dir.Write("small.avif", small));
    EXPECT_EQ(got.code, IMG_READ_ERROR);
    fixtures::ExpectNothingLeft(got);
}

TEST_F(PhotoFormats, BrokenFilesGiveTwoAndLeaveNothing) {
    const std::string source = Source(40, 30);
    for (const char* extension : {".webp",
#if KLVR_TIFF
                                  ".tif"
#endif
         }) {
        const std::string whole = Encode(source, "-compress zip", std::string("cut") + extension);
        ASSERT_FALSE(whole.empty());
        const fixtures::Bytes bytes = fixtures::ReadBytes(whole);
        fixtures::ExpectBrokenFilesRefused(dir, bytes, extension, {bytes.size() / 3, 20, 8});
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
#if KLVR_TIFF
    const std::string tif = dir.path() + "/big.tif";
    // ImageMagick's limits refuse a picture this big: Pillow writes it.
    ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('1', (20000, 20000), 1).save('" + tif +
                           "', compression='group4')\"").c_str()),
              0);
    got = fixtures::Load(tif);
    EXPECT_EQ(got.code, IMG_NO_MEMORY);
    fixtures::ExpectNothingLeft(got);
#endif
}

}  // namespace
