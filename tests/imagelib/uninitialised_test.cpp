// The library as loaded, before any TYLO_INITIALIZE: this process never initialises it.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/image_fixtures.h"

namespace {

// Checks what the library does before it is initialised: loads fail with one code and leave
// nothing behind, and the filter uses NULs. Good files, absent ones and unsupported names give the
// same answer, so neither type nor existence matters yet.
TEST(Uninitialised, EveryLoadGivesFourteen) {
    fixtures::TempDir dir;
    fixtures::BmpRecipe bmp;
    fixtures::PcxRecipe pcx;
    pcx.palette.assign(256, {1, 2, 3});
    const std::string names[] = {
        dir.Write("good.bmp", fixtures::Bmp(bmp)), dir.Write("good.pcx", fixtures::Pcx(pcx)),
        dir.Write("good.jpg", fixtures::Jpeg({})), dir.path() + "/absent.bmp", dir.path() + "/x.gif",
        dir.path() + "/x.tif", dir.path() + "/noextension"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const fixtures::Loaded got = fixtures::Load(name);
        EXPECT_EQ(got.code, IMG_NOT_INITIALIZED);
        EXPECT_FALSE(got.hadPixels);
        EXPECT_FALSE(got.hadPalette);
        EXPECT_EQ(got.blocksLeft, 0);
        EXPECT_EQ(got.filesLeft, 0);
    }
}

TEST(Uninitialised, FilterIsTheNulSeparatedForm) {
    char buffer[90];
    // Filled with a mark so that a byte left unwritten shows up.
    std::memset(buffer, '#', sizeof buffer);
    GETIMAGEFILTER(buffer, 0, 0);
    const char expected[] =
        "BMP,JPG and PCX Files\0*.bmp;*.jpg;*.pcx\0BMP Files\0*.bmp\0JPEG Files\0*.jpg\0PCX Files\0*.pcx\0";
    // The 90 bytes include the literal's own closing NUL; a string comparison would stop after the
    // first 21.
    EXPECT_EQ(std::memcmp(buffer, expected, 90), 0);
}

}  // namespace
