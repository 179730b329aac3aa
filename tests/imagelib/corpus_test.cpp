// Every fuzzing seed loads through LOADIMAGE with nothing left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/support/image_fixtures.h"

namespace {

namespace fs = std::filesystem;

// Copies each seed file of the formats built in to a temporary folder and loads it with and
// without a palette. A seed may fail, but only with a code from the list. Pixels must exist
// exactly when the load succeeds, and the counts of blocks, palettes and open files left must be
// zero either way.
TEST(Corpus, EverySeedLoadsCleanly) {
    TYLO_INITIALIZE(1);
    fixtures::TempDir dir;
    const fs::path root = fs::path(KLVR_SOURCE_DIR) / "fuzz" / "corpus";
    const std::set<int> codes = {IMG_OK, IMG_NOT_BMP, IMG_READ_ERROR, IMG_NO_MEMORY, IMG_UNKNOWN_TYPE};
    for (const char* format : {"bmp", "pcx", "jpg", "png", "webp", "avif",
#if KLVR_TIFF
                               "tif",
#endif
#if KLVR_HEIF
                               "heic",
#endif
         }) {
        SCOPED_TRACE(format);
        int seeds = 0, loaded = 0;
        ASSERT_TRUE(fs::is_directory(root / format));
        for (const auto& entry : fs::directory_iterator(root / format)) {
            if (!entry.is_regular_file()) continue;
            SCOPED_TRACE(entry.path().string());
            const fixtures::Bytes bytes = fixtures::ReadBytes(entry.path());
            for (BYTE makePalette : {BYTE(1), BYTE(0)}) {
                const fixtures::Loaded got =
                    fixtures::Load(dir.Write(std::string("seed.") + format, bytes), makePalette);
                EXPECT_TRUE(codes.count(got.code)) << got.code;
                EXPECT_EQ(got.hadPixels, got.code == IMG_OK);
                EXPECT_EQ(got.blocksLeft, 0);
                EXPECT_EQ(got.palettesLeft, 0);
                EXPECT_EQ(got.filesLeft, 0);
                // Counted in the palette run only, so a seed that loads in both runs adds one to
                // the total.
                if (got.code == IMG_OK && makePalette) {
                    ++loaded;
                    EXPECT_GT(got.width, 0);
                    EXPECT_GE(got.height, 0);
                    EXPECT_GE(got.blockSize, DWORD(got.width) * DWORD(got.height));
                }
            }
            ++seeds;
        }
        // Guards against a folder that is empty or holds nothing but broken seeds, where the loop
        // would pass without testing much.
        EXPECT_GE(seeds, 3);
        EXPECT_GE(loaded, 1);
    }
}

}  // namespace
