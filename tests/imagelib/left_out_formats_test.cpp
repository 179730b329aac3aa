// A build without HEIC/HEIF (KLVR_HEIF) or TIFF (KLVR_TIFF): their names are unknown (99), their
// content under another format's name is read by that name's reader, and the filter and the list of
// names leave them out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imagelib/image_names.h"
#include "tests/support/load_test.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Loaded;

class LeftOut : public fixtures::LoadTest {
protected:
    LeftOut() : LoadTest("unused") {}
    // The first seed of a format's fuzz corpus: a file the format's reader would read.
    fixtures::Bytes Seed(const char* format) {
        fs::path first;
        for (const auto& entry : fs::directory_iterator(fs::path(KLVR_SOURCE_DIR) / "fuzz" / "corpus" / format))
            if (first.empty() || entry.path() < first) first = entry.path();
        return fixtures::ReadBytes(first);
    }
    std::string Filter() {
        TYLO_INITIALIZE(TYLO_FILTER_FORM_ALL);
        char buffer[TYLO_FILTER_ALL_BUFFER_SIZE];
        GETIMAGEFILTER(buffer, 0, 0);
        TYLO_INITIALIZE(1);
        return buffer;
    }
    void ExpectLeftOut(const char* format, std::initializer_list<const char*> names, const char* kind) {
        const fixtures::Bytes seed = Seed(format);
        ASSERT_GT(seed.size(), 16u);
        for (const char* name : names) {
            const std::string extension = std::string(name).substr(2);
            const Loaded got = fixtures::Load(dir.Write(std::string("x.") + extension, seed));
            EXPECT_EQ(got.code, IMG_UNKNOWN_TYPE) << name;
            fixtures::ExpectNothingLeft(got);
            EXPECT_EQ(Filter().find(name), std::string::npos) << name;
            for (std::string_view known : tylo::kImageExtensions) EXPECT_NE(known, extension);
        }
        EXPECT_EQ(Filter().find(kind), std::string::npos);
        // Under a JPEG's name the JPEG reader has it, and finds no JPEG.
        const Loaded got = fixtures::Load(dir.Write("as.jpg", seed));
        EXPECT_EQ(got.code, IMG_READ_ERROR);
        fixtures::ExpectNothingLeft(got);
    }
};

#if !KLVR_HEIF
TEST_F(LeftOut, HeifIsAnUnknownType) { ExpectLeftOut("heic", {"*.heic", "*.heif", "*.hif"}, "HEIF"); }
#endif

#if !KLVR_TIFF
TEST_F(LeftOut, TiffIsAnUnknownType) { ExpectLeftOut("tif", {"*.tif", "*.tiff"}, "TIFF"); }
#endif

}  // namespace
