// Camera orientation: the block holds the upright picture, as an independent decoder shows it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/load_test.h"
#include "tests/support/photo_fixtures.h"

namespace {

using fixtures::Bytes;
using fixtures::Loaded;
using fixtures::Rgb8;

// Loads JPEG photos whose EXIF block names an orientation and checks that the pixels come back
// turned to match. One small stored photo, painted by Asymmetric, gets differing metadata from
// WithExif or WithApp1 and is then loaded through LoadBytes. The results are held against an
// independent decoder's picture, against another load of the same photo, or against known corner
// colours. Pixel values stand 10 above their palette index, so a colour lookup subtracts 10.
class Orientation : public fixtures::LoadTest {
protected:
    Orientation() : LoadTest("photo.jpg") {}
};

// No two corners alike and no symmetry, so every wrong turn or mirror shows.
uint32_t Asymmetric(int x, int y) {
    const uint32_t red = x < 20 ? 230u : 30u;
    const uint32_t green = y < 8 ? 220u : 40u;
    // Blue grows by 5 a column and 2 a row, so the last pixel of the small photo, (36, 21), gets
    // 180 + 42 = 222. The cap keeps a larger picture's blue from spilling into the green bits.
    const uint32_t blue = uint32_t(std::min(255, x * 5 + y * 2));
    return red << 16 | green << 8 | blue;
}

// Neither side is a multiple of 4, so a row needs padding whether the picture is turned or not: 37
// becomes 40, and 22 becomes 24.
constexpr int kWidth = 37, kHeight = 22;

Bytes StoredPhoto() {
    fixtures::JpegRecipe s;
    s.width = kWidth;
    s.height = kHeight;
    s.quality = 95;
    s.pixel = Asymmetric;
    return fixtures::Jpeg(s);
}

TEST_F(Orientation, AllEightGiveTheUprightPictureThatAnIndependentDecoderShows) {
    const Bytes stored = StoredPhoto();
    // Slot 0 stays empty so that the index is the orientation. All eight are decoded before any
    // comparison, because each load is also compared with the other orientations' pictures.
    std::vector<Rgb8> references(9);
    for (int o = 1; o <= 8; ++o) {
        const std::string path = dir.Write("ref" + std::to_string(o) + ".jpg",
                                           fixtures::WithExif(stored, fixtures::ExifBlock(o, o % 2 == 0)));
        ASSERT_TRUE(fixtures::DecodeIndependently(path, "-auto-orient", references[std::size_t(o)])) << o;
    }
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(testing::Message() << "orientation " << o);
        // Orientations 5 to 8 include a quarter turn, which swaps width and height.
        const bool turned = o >= 5;
        const int uprightWidth = turned ? kHeight : kWidth, uprightHeight = turned ? kWidth : kHeight;
        ASSERT_EQ(references[std::size_t(o)].width, uprightWidth);
        const Loaded got = LoadBytes(fixtures::WithExif(stored, fixtures::ExifBlock(o, o % 2 == 0)));
        ASSERT_EQ(got.code, IMG_OK);
        // Padding and height rules apply to the upright size.
        EXPECT_EQ(got.width, (uprightWidth + 3) / 4 * 4);
        // For 22 upright rows this gives 22 - 2 = 20, and for 37 it gives 38 - 2 = 36. The block
        // still has room for the two uncounted rows: 40 * 22 = 880 bytes, or 24 * 38 = 912.
        EXPECT_EQ(got.height, (uprightHeight + 1) / 2 * 2 - 2);
        EXPECT_EQ(got.blockSize, DWORD(got.width) * DWORD(got.height + 2));
        for (int y = 0; y < got.height; ++y)
            for (int x = uprightWidth; x < got.width; ++x) ASSERT_EQ(got.at(x, y), 0) << x << "," << y;
        const Rgb8 shown = fixtures::Shown(got, uprightWidth, got.height);
        // The reference is cut to the reported height, since the load reports fewer rows than the
        // upright picture has.
        const double error = fixtures::MeanError(shown, fixtures::Cropped(references[std::size_t(o)], uprightWidth, got.height));
        EXPECT_LT(error, 12.0);
        // And it is told apart from every other orientation of the same size.
        for (int other = 1; other <= 8; ++other) {
            // Only pictures of equal size can be compared pixel by pixel, so orientation 6 is set
            // against 5, 7 and 8.
            if (other == o || (other >= 5) != turned) continue;
            const Rgb8 wrong = fixtures::Cropped(references[std::size_t(other)], uprightWidth, got.height);
            EXPECT_GT(fixtures::MeanError(shown, wrong), error * 3 + 10) << "like orientation " << other;
        }
    }
}

// A big-endian SHORT 6 fills the four-byte value field as 00 06 00 00, a LONG 6 as 00 00 00 06.
// Reading just the first two bytes would turn the LONG into 0, while in little-endian order both
// look alike.
TEST_F(Orientation, AnOrientationStoredAsALongTurnsThePictureAsAShortDoes) {
    const Bytes stored = StoredPhoto();
    for (bool bigEndian : {false, true}) {
        for (int o = 2; o <= 8; ++o) {
            SCOPED_TRACE(testing::Message() << "orientation " << o << (bigEndian ? ", big-endian" : ", little-endian"));
            const Loaded asShort = LoadBytes(fixtures::WithExif(stored, fixtures::ExifBlock(o, bigEndian)));
            const Loaded asLong = LoadBytes(fixtures::WithExif(stored, fixtures::ExifBlock(o, bigEndian, true)));
            ASSERT_EQ(asLong.code, IMG_OK);
            EXPECT_EQ(asLong.width, asShort.width);
            EXPECT_EQ(asLong.pixels, asShort.pixels);
        }
    }
}

TEST_F(Orientation, AMissingMalformedOrHostileExifBlockLeavesThePictureAsStored) {
    const Bytes stored = StoredPhoto();
    const Loaded plain = LoadBytes(stored);
    ASSERT_EQ(plain.code, IMG_OK);
    auto tiff = [](int orientation) { return fixtures::ExifBlock(orientation, false); };
    // Overwrites bytes of a little-endian block that asks for orientation 6. Were the damaged
    // block still obeyed, the picture would come back 24 wide instead of 40. The patch must lie
    // inside the block, as nothing checks the index.
    auto patched = [&](std::size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes t = tiff(6);
        std::size_t i = at;
        for (uint8_t b : bytes) t[i++] = b;
        return t;
    };
    Bytes cut = tiff(6);
    cut.resize(24);  // ends inside the orientation entry
    const struct {
        const char* what;
        // Holds the whole JPEG file with the segment already inserted, ready for LoadBytes.
        Bytes app1;
    } cases[] = {
        {"orientation 0", fixtures::WithExif(stored, tiff(0))},
        {"orientation 9", fixtures::WithExif(stored, tiff(9))},
        {"orientation 65535", fixtures::WithExif(stored, tiff(0xFFFF))},
        {"cut inside the entry", fixtures::WithExif(stored, cut)},
        {"no byte order", fixtures::WithExif(stored, patched(0, {'X', 'X'}))},
        {"wrong magic", fixtures::WithExif(stored, patched(2, {43, 0}))},
        {"directory past the end", fixtures::WithExif(stored, patched(4, {0xF0, 0xFF, 0xFF, 0xFF}))},
        {"directory at the last byte", fixtures::WithExif(stored, patched(4, {37, 0, 0, 0}))},
        {"65535 entries", fixtures::WithExif(stored, patched(8, {0xFF, 0xFF}))},
        {"orientation as a RATIONAL", fixtures::WithExif(stored, patched(24, {5, 0}))},
        {"two orientation values", fixtures::WithExif(stored, patched(26, {2, 0, 0, 0}))},
        {"Exif without its NULs", fixtures::WithApp1(stored, Bytes{'E', 'x', 'i', 'f', 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0})},
        {"an empty APP1", fixtures::WithApp1(stored, Bytes{})},
        {"XMP instead of EXIF", fixtures::WithApp1(stored, Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0})},
        {"only the signature", fixtures::WithApp1(stored, Bytes{'E', 'x', 'i', 'f', 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Loaded got = LoadBytes(c.app1);
        ASSERT_EQ(got.code, IMG_OK);
        EXPECT_EQ(got.width, plain.width);
        EXPECT_EQ(got.height, plain.height);
        EXPECT_EQ(got.pixels, plain.pixels);
    }
    // A well-formed block saying "as stored" changes nothing either.
    EXPECT_EQ(LoadBytes(fixtures::WithExif(stored, tiff(1))).pixels, plain.pixels);
}

TEST_F(Orientation, AReducedPhotoIsTurnedToo) {
    fixtures::JpegRecipe s;
    s.width = 1200;
    s.height = 800;
    s.quality = 60;
    // Scales the coordinates back to the 37 x 22 pattern, so the corners keep the same colours at
    // this size.
    s.pixel = [](int x, int y) { return Asymmetric(x * 37 / 1200, y * 22 / 800); };
    ::setenv("JPEGMEM", "6M", 1);  // 4 MB of rows and tables, then only a half-size picture fits
    const Loaded got = LoadBytes(fixtures::WithExif(fixtures::Jpeg(s), fixtures::ExifBlock(6, true)));
    ::unsetenv("JPEGMEM");
    // The memory limit is already lifted here, so a failed assertion cannot carry it into later
    // tests.
    ASSERT_EQ(got.code, IMG_OK);
    // Half of 1200 x 800 is 600 x 400, which turned is 400 x 600; the height rule then takes off
    // two rows.
    EXPECT_EQ(got.width, 400);
    EXPECT_EQ(got.height, 598);
    // Turned a quarter clockwise: the stored top left corner (red, green) is now at the top right.
    const PALETTEENTRY& topRight = got.palette[got.at(390, 10) - 10];
    EXPECT_GT(topRight.peRed, 180);
    EXPECT_GT(topRight.peGreen, 170);
    // The stored bottom right corner lands here, with red 30 and green 40. The bounds leave room
    // for JPEG loss and palette reduction.
    const PALETTEENTRY& bottomLeft = got.palette[got.at(10, 590) - 10];
    EXPECT_LT(bottomLeft.peRed, 80);
    EXPECT_LT(bottomLeft.peGreen, 90);
}

}  // namespace
