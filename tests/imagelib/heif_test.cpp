// HEIC files made by libheif's encoder (x265, through tests/imagelib/heif_encode.c, which sets the
// container's rotation and mirroring), loaded through the library and compared after quantisation
// with the source turned by ImageMagick and with what libheif's heif-convert decodes.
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

constexpr int kWidth = 61, kHeight = 37;

class Heif : public fixtures::LoadTest {
protected:
    Heif() : LoadTest("unused") {}
    // The photo-like source picture of the other photo formats' tests, written as a PPM.
    std::string Source() { return dir.Write("source.ppm", fixtures::PhotoLikePpm(kWidth, kHeight)); }
    // Transparency rising from left to right, as a PGM.
    std::string Alpha() {
        fixtures::Bytes pgm;
        const std::string header = "P5 " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " 255\n";
        pgm.assign(header.begin(), header.end());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pgm.push_back(uint8_t(x * 255 / (kWidth - 1)));
        return dir.Write("alpha.pgm", pgm);
    }
    // The source as a HEIC; empty when the encoder fails.
    std::string Encode(const std::string& name, int orientation, const char* chroma, int exifOrientation,
                       const std::string& alpha = "") {
        const std::string out = dir.path() + "/" + name;
        const std::string command = std::string(HEIF_ENCODE) + " '" + Source() + "' '" + out + "' " +
                                    std::to_string(orientation) + " 92 " + chroma + " " +
                                    std::to_string(exifOrientation) + (alpha.empty() ? "" : " '" + alpha + "'") +
                                    " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? out : std::string();
    }
};

// ImageMagick's names of the orientation values 1 to 8.
const char* const kOrient[9] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                "LeftTop", "RightTop", "RightBottom", "LeftBottom"};

TEST_F(Heif, LoadsAsTheContainerTurnsAndMirrorsItAndAsLibheifDecodesIt) {
    const struct {
        const char* name;
        int orientation;      // the container's (irot, imir), as EXIF numbers them
        const char* chroma;
        int exifOrientation;  // an EXIF block's, never applied
        bool alpha;
        // Per sample, against the source turned by ImageMagick: measured 2.8 (4:4:4, every
        // orientation), 3.1 (4:2:0), 2.0 with transparency; against heif-convert 2.9 to 3.0. A
        // wrong turn or mirror costs 80 or more. The bounds leave some room.
        double largestError;
    } cases[] = {
        {"plain.heic", 1, "444", 0, false, 4.0},      {"mirrored-2.heic", 2, "444", 0, false, 4.0},
        {"turned-3.heic", 3, "444", 0, false, 4.0},   {"mirrored-4.heic", 4, "444", 0, false, 4.0},
        {"turned-5.heic", 5, "444", 0, false, 4.0},   {"turned-6.heic", 6, "444", 0, false, 4.0},
        {"turned-7.heic", 7, "444", 0, false, 4.0},   {"turned-8.heic", 8, "444", 0, false, 4.0},
        {"yuv420.heic", 1, "420", 0, false, 4.5},     {"yuv420-6.heic", 6, "420", 0, false, 4.5},
        {"alpha.heic", 1, "444", 0, true, 3.0},       {"exif-6-only.heic", 1, "444", 6, false, 4.0},
        {"turned-6-exif-6.heic", 6, "444", 6, false, 4.0}, {"turned-3-exif-8.heic", 3, "444", 8, false, 4.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Encode(c.name, c.orientation, c.chroma, c.exifOrientation, c.alpha ? Alpha() : "");
        ASSERT_FALSE(path.empty());
        const bool turned = c.orientation >= 5;
        const int width = turned ? kHeight : kWidth, height = turned ? kWidth : kHeight;

        // The source as ImageMagick turns it, on black where it is transparent.
        const std::string onBlack = c.alpha ? "'" + dir.path() + "/alpha.pgm' -alpha off -compose CopyOpacity -composite "
                                              "-background black -alpha remove "
                                            : "";
        Rgb8 source;
        ASSERT_TRUE(fixtures::DecodeIndependently(dir.path() + "/source.ppm",
                                                  onBlack + "-orient " + kOrient[c.orientation] + " -auto-orient", source));
        ASSERT_EQ(source.width, width);
        // libheif's own tool, which applies the container's transformations.
        const std::string converted = path + ".png";
        ASSERT_EQ(std::system(("heif-convert '" + path + "' '" + converted + "' >/dev/null 2>&1").c_str()), 0);
        Rgb8 libheif;
        ASSERT_TRUE(fixtures::DecodeIndependently(converted, c.alpha ? "-background black -alpha remove" : "", libheif));
        ASSERT_EQ(libheif.width, width);

        // Under a JPEG's name too: the content decides.
        for (const std::string& name : {path, dir.Write("as-jpeg.jpg", fixtures::ReadBytes(path))}) {
            SCOPED_TRACE(name);
            fixtures::ExpectShows(fixtures::Load(name), width, height, {{&source, c.largestError}, {&libheif, 4.0}});
        }
    }
    // A PNG under HEIC's names loads as the PNG it is.
    for (const char* name : {"png.heic", "png.HEIF", "png.hif"}) {
        ASSERT_EQ(std::system(("convert '" + Source() + "' '" + dir.path() + "/real.png'").c_str()), 0);
        EXPECT_EQ(fixtures::Load(dir.Write(name, fixtures::ReadBytes(dir.path() + "/real.png"))).code, IMG_OK) << name;
    }
}

// Sets both sides of every ispe box (the stored size) of a HEIC.
fixtures::Bytes WithStatedSize(fixtures::Bytes bytes, uint32_t width, uint32_t height) {
    const std::string ispe = "ispe";
    int found = 0;
    for (auto at = std::search(bytes.begin(), bytes.end(), ispe.begin(), ispe.end()); at != bytes.end();
         at = std::search(at + 4, bytes.end(), ispe.begin(), ispe.end()), ++found) {
        // After the box's version and flags: width and height, 32 bits each, big-endian.
        const std::size_t sizes = std::size_t(at - bytes.begin()) + 8;
        for (int i = 0; i < 4; ++i) {
            bytes[sizes + std::size_t(i)] = uint8_t(width >> (24 - 8 * i));
            bytes[sizes + 4 + std::size_t(i)] = uint8_t(height >> (24 - 8 * i));
        }
    }
    EXPECT_GT(found, 0);
    return bytes;
}

// A broken HEIC gives 2; one whose stated picture is beyond the budget 6 before it is decoded (its
// size written into a small file's ispe box: libheif would decode at that size); a picture that
// decodes to another size than it states gives 2.
TEST_F(Heif, BrokenFilesGiveTwoAndPicturesBeyondTheBudgetSix) {
    const std::string whole = Encode("whole.heic", 1, "420", 0);
    ASSERT_FALSE(whole.empty());
    const fixtures::Bytes bytes = fixtures::ReadBytes(whole);
    fixtures::ExpectBrokenFilesRefused(dir, bytes, ".heic",
                                       {bytes.size() - 1, bytes.size() / 2, bytes.size() / 3, 40, 20});
    const struct {
        uint32_t width, height;
        int16_t code;
    } sizes[] = {{12000, 12000, IMG_NO_MEMORY}, {40000, 8, IMG_NO_MEMORY}, {8, 40000, IMG_NO_MEMORY},
                 {32, 20, IMG_READ_ERROR}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
        const Loaded got = fixtures::Load(dir.Write("stated.heic", WithStatedSize(bytes, s.width, s.height)));
        EXPECT_EQ(got.code, s.code);
        fixtures::ExpectNothingLeft(got);
    }
}

TEST_F(Heif, RunningShortOfMemoryGivesSixAndLeavesNothing) {
    const std::string path = Encode("memory.heic", 6, "420", 0);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(fixtures::Load(path).code, IMG_OK);
    // The file's buffer, the block, the row, the palette and the quantiser's index row.
    const fixtures::OutOfMemoryCase cases[] = {
        {0, -1, false}, {1, -1, false}, {2, -1, false}, {-1, 0, false}, {3, -1, true},
    };
    fixtures::ExpectOutOfMemory(path, cases);
}

}  // namespace
