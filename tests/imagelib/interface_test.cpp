// Exports, dispatch by extension, filter and version texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "imagelib/image_names.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/photo_fixtures.h"

namespace {

using fixtures::Bytes;

// Checks the library's callable surface from outside: the result code a file name and its content
// lead to, the filter and version texts, and the handle functions that lock, copy and free what a
// load gives. The loading tests write a small picture into a temporary folder, load it through
// fixtures::Load and compare code, size, pixels and leak counts; two tests call LOADIMAGE
// themselves because they need the raw result. TYLO_INITIALIZE sets the filter form that a later
// GETIMAGEFILTER call reads, so these two calls must come in that order, and the form stays set
// until the next call.
class Interface : public ::testing::Test {
protected:
    // Puts the bar form back before each test, because the form outlives a test:
    // FilterTextsAreNinetyBytesInBothForms ends with form 3 set and does not reset it.
    void SetUp() override { TYLO_INITIALIZE(1); }
    fixtures::TempDir dir;
};

// The smallest useful picture: both rows hold colour 0 (black) and then colour 1 (red).
// TheHandleInterfaceReadsAndFreesWhatALoadGives relies on exactly these two columns and colours,
// so a change here changes its expected bytes 10 and 11.
Bytes SmallBmp() {
    fixtures::BmpRecipe s;
    s.width = 2;
    s.height = 2;
    s.bits = 8;
    s.colours = {{0, 0, 0}, {255, 0, 0}};
    s.pixel = [](int x, int) { return uint32_t(x); };
    return fixtures::Bmp(s);
}

// One file name and the code its load must give. With `create` false the path is only put
// together, so the code has to come from the name alone or from the failed attempt to open the
// file.
struct NameCase {
    const char* name;   // written with a valid BMP inside unless `create` is false
    bool create;
    int16_t code;
};

// Covers upper and lower case, names one letter too short or too long, a missing extension and a
// dot that belongs to a folder. Since the content is the same valid BMP throughout, a difference
// in the code can only come from the name or from the file being absent.
TEST_F(Interface, DispatchByExtension) {
    const NameCase cases[] = {
        {"photo.jpeg", true, IMG_OK},  // a BMP inside: read by its content
        {"photo.JPE", true, IMG_OK},
        {"photo.jfif", true, IMG_OK},
        {"photo.jpegx", true, IMG_UNKNOWN_TYPE},
        {"photo.jp", true, IMG_UNKNOWN_TYPE},
        {"photo.PnG", true, IMG_OK},  // a BMP inside: read by its content
        {"absent.png", false, IMG_FILE_NOT_FOUND},
        // A BMP inside: read by its content in builds that know the name.
        {"photo.tif", true, KLVR_TIFF ? IMG_OK : IMG_UNKNOWN_TYPE},
        {"photo.heic", true, KLVR_HEIF ? IMG_OK : IMG_UNKNOWN_TYPE},
        {"photo.HIF", true, KLVR_HEIF ? IMG_OK : IMG_UNKNOWN_TYPE},
        {"photo.heics", true, IMG_UNKNOWN_TYPE},
        {"photo", true, IMG_UNKNOWN_TYPE},
        {"photo.bm", true, IMG_UNKNOWN_TYPE},
        {"photo.bmpx", true, IMG_UNKNOWN_TYPE},
        {"photo.", true, IMG_UNKNOWN_TYPE},
        {"photo.b.x", true, IMG_UNKNOWN_TYPE},
        {"in.bmp.d/photo", true, IMG_UNKNOWN_TYPE},  // the last dot is in a folder's name
        {"photo.GiF", false, IMG_GIF_REFUSED},       // refused without looking for the file
        {"photo.gif", true, IMG_GIF_REFUSED},
        {"photo.Bmp", true, IMG_OK},
        {"photo.bMP", true, IMG_OK},
        {"absent.pcx", false, IMG_FILE_NOT_FOUND},
        {"absent.jpg", false, IMG_FILE_NOT_FOUND},
        {"absent.JpEg", false, IMG_FILE_NOT_FOUND},
        {"absent.bmp", false, IMG_FILE_NOT_FOUND},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.create ? dir.Write(c.name, SmallBmp()) : dir.path() + "/" + c.name;
        const fixtures::Loaded got = fixtures::Load(path);
        EXPECT_EQ(got.code, c.code);
        // Pixels must be there exactly when the load succeeded, so a failed load that still hands
        // out a block is caught as well as a success without one.
        EXPECT_EQ(got.hadPixels, c.code == IMG_OK);
        EXPECT_EQ(got.blocksLeft, 0);
        EXPECT_EQ(got.palettesLeft, 0);
        EXPECT_EQ(got.filesLeft, 0);
    }
}

// Seven more spellings must give the same bytes as a.jpg. The expected size follows from the block
// layout: width 21 is padded to 24, and 13 rows become 14, of which the height field reports two
// fewer, 12.
TEST_F(Interface, JpegUnderEveryNameCamerasUseLoadsTheSamePicture) {
    fixtures::JpegRecipe recipe;
    recipe.width = 21;
    recipe.height = 13;
    // The factors keep each channel inside its byte for 21 x 13 pixels: at most 20 * 12 = 240, 12
    // * 19 = 228 and 32 * 7 = 224, so no channel spills into its neighbour.
    recipe.pixel = [](int x, int y) { return uint32_t((x * 12) << 16 | (y * 19) << 8 | ((x + y) * 7)); };
    const fixtures::Bytes jpeg = fixtures::Jpeg(recipe);
    const fixtures::Loaded reference = fixtures::Load(dir.Write("a.jpg", jpeg));
    ASSERT_EQ(reference.code, IMG_OK);
    for (const char* name : {"b.jpeg", "c.JPEG", "d.jpe", "e.JpE", "f.Jpeg", "g.jfif", "h.JFIF"}) {
        SCOPED_TRACE(name);
        const fixtures::Loaded got = fixtures::Load(dir.Write(name, jpeg));
        ASSERT_EQ(got.code, IMG_OK);
        EXPECT_EQ(got.width, 24);
        EXPECT_EQ(got.height, 12);
        // Compares the whole block, padding columns included, so stray bytes in the padding would
        // fail here too.
        EXPECT_EQ(got.pixels, reference.pixels);
    }
}

// A file under a known image name whose content is another known format loads by its content, as
// it would under its own name; unknown names stay 99 and GIF names 15 whatever the content, and
// content of no known format is read by the name's reader.
TEST_F(Interface, ContentOverNames) {
    fixtures::JpegRecipe jpegRecipe;
    jpegRecipe.width = 9;
    jpegRecipe.height = 6;
    jpegRecipe.pixel = [](int x, int y) { return uint32_t(x * 25) << 16 | uint32_t(y * 40) << 8 | 90u; };
    fixtures::PngRecipe pngRecipe;
    pngRecipe.width = 7;
    pngRecipe.height = 5;
    // The mask is needed: the last pixel's third sample would be 180 + 44 + 140 = 364, which
    // becomes 108.
    pngRecipe.sample = [](int x, int y, int c) { return (x * 30 + y * 11 + c * 70) & 255; };
    fixtures::PcxRecipe pcxRecipe;
    pcxRecipe.bits = 1;
    pcxRecipe.planes = 4;
    pcxRecipe.width = 6;
    pcxRecipe.height = 3;
    // Four planes of one bit give indices 0 to 15, hence sixteen colours. They are all the same,
    // so this case tells formats apart by size and indices and not by colour.
    pcxRecipe.headerColours.assign(16, {20, 40, 60});
    pcxRecipe.pixel = [](int x, int y) { return uint32_t(x + y) & 15; };
    const struct {
        const char* kind;
        fixtures::Bytes bytes;
    } contents[] = {{"bmp", SmallBmp()},
                    {"jpg", fixtures::Jpeg(jpegRecipe)},
                    {"png", fixtures::Png(pngRecipe)},
                    {"pcx", fixtures::Pcx(pcxRecipe)}};
    for (const auto& content : contents) {
        // The load under the format's own name is the reference for the loads under other names
        // below, so it has to succeed before anything can be compared.
        const fixtures::Loaded own = fixtures::Load(dir.Write(std::string("own.") + content.kind, content.bytes));
        ASSERT_EQ(own.code, IMG_OK) << content.kind;
        for (const char* name : {"as.bmp", "as.jpg", "as.JPEG", "as.png", "as.pcx", "as.jfif"}) {
            SCOPED_TRACE(std::string(content.kind) + " saved " + name);
            const fixtures::Loaded got = fixtures::Load(dir.Write(name, content.bytes));
            ASSERT_EQ(got.code, IMG_OK);
            EXPECT_EQ(got.width, own.width);
            EXPECT_EQ(got.height, own.height);
            // The picture's rows (a BMP or PCX block's spare row after them holds anything).
            const std::size_t picture = std::size_t(own.width) * std::size_t(own.height);
            // std::equal takes no end for its second range and would read past a block that is too
            // small, so the size is checked first.
            ASSERT_GE(got.pixels.size(), picture);
            EXPECT_TRUE(std::equal(own.pixels.begin(), own.pixels.begin() + long(picture), got.pixels.begin()));
            EXPECT_EQ(got.palette.size(), own.palette.size());
        }
        // An unknown extension ends the load before the content counts, even when the content is a
        // valid picture. "as.jpgx" shows that a known extension with a letter added is unknown.
        for (const char* name : {"as.txt", "as", "as.jpgx"}) {
            EXPECT_EQ(fixtures::Load(dir.Write(name, content.bytes)).code, IMG_UNKNOWN_TYPE) << name;
        }
        EXPECT_EQ(fixtures::Load(dir.Write("as.gif", content.bytes)).code, IMG_GIF_REFUSED);
    }
    // Content of no known format: the name's reader says what is wrong with it.
    const fixtures::Bytes text(100, 'x');
    // The same hundred bytes give different codes by name: the BMP reader has a code of its own
    // for a wrong signature, while the JPEG and PNG readers report a read error.
    EXPECT_EQ(fixtures::Load(dir.Write("text.bmp", text)).code, IMG_NOT_BMP);
    EXPECT_EQ(fixtures::Load(dir.Write("text.jpg", text)).code, IMG_READ_ERROR);
    EXPECT_EQ(fixtures::Load(dir.Write("text.png", text)).code, IMG_READ_ERROR);
    // An empty file has no bytes to recognise a format by, so it takes the same way as unknown
    // content and ends in the JPEG reader.
    EXPECT_EQ(fixtures::Load(dir.Write("empty.jpg", {})).code, IMG_READ_ERROR);
}

TEST_F(Interface, PathsWithBlanksAndUtf8LoadWhole) {
    // Two folder names of about 200 bytes make the path long while each stays below the 255 bytes
    // that common file systems allow for one name. Blanks and two-byte UTF-8 letters sit in the
    // folders and in the file name.
    const std::string folder = "My Photos/Sommer am Meer äöü/" + std::string(200, 'x') + " y/" + std::string(200, 'z');
    const std::string path = dir.Write(folder + "/Strand mit Möwe.bmp", SmallBmp());
    // Makes sure the path is as long as the test means it to be; a path cut short anywhere on its
    // way to the file system would not find the file.
    ASSERT_GT(path.size(), 430u);
    const fixtures::Loaded got = fixtures::Load(path);
    EXPECT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.width, 2);
}

TEST_F(Interface, ADirectoryIsNoImageFile) {
    // The folder has an image's extension, so the name passes. On POSIX systems fopen can open a
    // directory for reading and only the read fails, yet the code must be that of a missing file
    // and not a read error.
    std::filesystem::create_directories(dir.path() + "/folder.bmp");
    EXPECT_EQ(fixtures::Load(dir.path() + "/folder.bmp").code, IMG_FILE_NOT_FOUND);
}

TEST_F(Interface, HandlesAreClearedOnEveryPath) {
    // Failures before any file is opened still hand back null handles.
    for (const char* name : {"x.gif", "x.tif", "x", "nowhere/x.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.path() + "/" + name;
        IMAGEREQUEST request{path.c_str(), 1};
        IMAGERESULT result;
        // Fills the result with a non-null pattern first, so the null handles checked below can
        // only have been written by LOADIMAGE.
        std::memset(&result, 0x5A, sizeof result);
        EXPECT_NE(LOADIMAGE(&request, &result), IMG_OK);
        EXPECT_EQ(result.hPixels, nullptr);
        EXPECT_EQ(result.hPalette, nullptr);
    }
}

// The bar form: names and patterns in turn, each ended by a bar. Its 89 characters and the
// literal's own NUL make 90 bytes.
const char kBars[] = "BMP,JPG and PCX Files|*.bmp;*.jpg;*.pcx|BMP Files|*.bmp|JPEG Files|*.jpg|PCX Files|*.pcx|";
// The same text with a NUL for each bar. The written NUL at the end and the literal's own give the
// double NUL that ends a Windows filter list. String functions stop at the first NUL, so this form
// can only be compared with memcmp.
const char kNuls[] =
    "BMP,JPG and PCX Files\0*.bmp;*.jpg;*.pcx\0BMP Files\0*.bmp\0JPEG Files\0*.jpg\0PCX Files\0*.pcx\0";

TEST_F(Interface, FilterTextsAreNinetyBytesInBothForms) {
    struct {
        int16_t form;
        // Only form 0 gives NULs; other values, negative ones included, fall back to bars. Form 2
        // is left out because it selects the long text, which has its own tests.
        const char* expected;
    } const forms[] = {{1, kBars}, {0, kNuls}, {7, kBars}, {-1, kBars}, {3, kBars}};
    static_assert(sizeof kBars == 90 && sizeof kNuls == 90);
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        TYLO_INITIALIZE(f.form);
        // Ten bytes more than the text needs: bytes 90 to 99 must keep their '#', which shows that
        // nothing is written past the 90.
        char buffer[100];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GETIMAGEFILTER(buffer, 0, 0), buffer);
        EXPECT_EQ(std::memcmp(buffer, f.expected, 90), 0);
        for (int i = 90; i < 100; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
    }
    // The bar form is 89 characters and its NUL.
    EXPECT_EQ(std::strlen(kBars), 89u);
}

TEST_F(Interface, TheLongFilterNamesEveryFormatInItsOwnBufferSize) {
    // As built: TIFF and HEIF only where their options are on.
    const std::string expected =
#if KLVR_HEIF && KLVR_TIFF
        "AVIF, BMP, HEIF, JPEG, PCX, PNG, TIFF and WebP Files|"
        "*.avif;*.bmp;*.heic;*.heif;*.hif;*.jpg;*.jpeg;*.jpe;*.jfif;*.pcx;*.png;*.tif;*.tiff;*.webp|"
        "AVIF Files|*.avif|BMP Files|*.bmp|HEIF Files|*.heic;*.heif;*.hif|JPEG Files|*.jpg;*.jpeg;*.jpe;*.jfif|"
        "PCX Files|*.pcx|PNG Files|*.png|TIFF Files|*.tif;*.tiff|WebP Files|*.webp|";
#elif KLVR_HEIF
        "AVIF, BMP, HEIF, JPEG, PCX, PNG and WebP Files|"
        "*.avif;*.bmp;*.heic;*.heif;*.hif;*.jpg;*.jpeg;*.jpe;*.jfif;*.pcx;*.png;*.webp|"
        "AVIF Files|*.avif|BMP Files|*.bmp|HEIF Files|*.heic;*.heif;*.hif|JPEG Files|*.jpg;*.jpeg;*.jpe;*.jfif|"
        "PCX Files|*.pcx|PNG Files|*.png|WebP Files|*.webp|";
#elif KLVR_TIFF
        "AVIF, BMP, JPEG, PCX, PNG, TIFF and WebP Files|*.avif;*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.pcx;*.png;*.tif;*.tiff;*.webp|"
        "AVIF Files|*.avif|BMP Files|*.bmp|JPEG Files|*.jpg;*.jpeg;*.jpe;*.jfif|PCX Files|*.pcx|PNG Files|*.png|"
        "TIFF Files|*.tif;*.tiff|WebP Files|*.webp|";
#else
        "AVIF, BMP, JPEG, PCX, PNG and WebP Files|*.avif;*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.pcx;*.png;*.webp|"
        "AVIF Files|*.avif|BMP Files|*.bmp|JPEG Files|*.jpg;*.jpeg;*.jpe;*.jfif|PCX Files|*.pcx|PNG Files|*.png|"
        "WebP Files|*.webp|";
#endif
    // Strictly less, because the NUL has to fit into the buffer size as well.
    ASSERT_LT(expected.size(), size_t(TYLO_FILTER_ALL_BUFFER_SIZE));
    TYLO_INITIALIZE(TYLO_FILTER_FORM_ALL);
    char buffer[TYLO_FILTER_ALL_BUFFER_SIZE + 10];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GETIMAGEFILTER(buffer, 0, 0), buffer);
    EXPECT_EQ(std::string(buffer), expected);
    // From the end of the text to the stated buffer size the library writes zeros, so a caller's
    // buffer must have the full TYLO_FILTER_ALL_BUFFER_SIZE and not just the length of the text.
    for (int i = int(expected.size()); i < TYLO_FILTER_ALL_BUFFER_SIZE; ++i) EXPECT_EQ(buffer[i], '\0') << "byte " << i;
    for (int i = TYLO_FILTER_ALL_BUFFER_SIZE; i < int(sizeof buffer); ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
    TYLO_INITIALIZE(1);
}

// Programs built against an earlier header give form 2 a buffer of 512 bytes, the size the header
// promised: the library must never write past it, whatever its own header says now.
TEST_F(Interface, TheLongFilterNeverPassesTheFiveHundredAndTwelveBytesCallersWereBuiltWith) {
    // Written as a number on purpose of the check: with the header's constant the test would
    // follow a change of it. As the text is zero-filled up to that constant, raising it past 512
    // fails here even when the text itself stays short.
    constexpr std::size_t kPromised = 512;
    char buffer[kPromised + 64];
    std::memset(buffer, '#', sizeof buffer);
    TYLO_INITIALIZE(TYLO_FILTER_FORM_ALL);
    GETIMAGEFILTER(buffer, 0, 0);
    TYLO_INITIALIZE(1);
    EXPECT_LT(std::strlen(buffer), kPromised);
    for (std::size_t i = kPromised; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], '#') << "byte " << i;
}

// One list of names for the random pick and the filter: every name in it is read (here a BMP under
// each of them, by its content), and the all-formats filter offers each, in both of its groups.
TEST_F(Interface, EveryImageNameIsReadAndInTheFilter) {
    TYLO_INITIALIZE(TYLO_FILTER_FORM_ALL);
    char buffer[TYLO_FILTER_ALL_BUFFER_SIZE];
    const std::string filter(GETIMAGEFILTER(buffer, 0, 0));
    TYLO_INITIALIZE(1);
    // Everything before the second bar, that is the all-formats title and its patterns. What
    // follows in `filter` are the groups of the single formats.
    const std::string all = filter.substr(0, filter.find('|', filter.find('|') + 1));
    for (std::string_view extension : tylo::kImageExtensions) {
        const std::string name(extension);
        SCOPED_TRACE(name);
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        // The two names differ in their first letter too, so on a file system that ignores case
        // the second file does not replace the first.
        for (const std::string& file : {"x." + name, "y." + upper}) {
            EXPECT_EQ(fixtures::Load(dir.Write(file, SmallBmp())).code, IMG_OK) << file;
        }
        const std::string pattern = "*." + name;
        // Finds the pattern only where it ends. "*.jpe" first matches inside "*.jpeg", where the
        // next character is 'g', so the search goes on to the real "*.jpe;"; "*.tif" and "*.tiff"
        // are alike.
        const auto delimited = [&pattern](const std::string& text, std::size_t from) {
            for (std::size_t at = text.find(pattern, from); at != std::string::npos; at = text.find(pattern, at + 1)) {
                // The end of the text counts as a bar, because `all` was cut just before one and
                // its last pattern has nothing after it.
                const char after = at + pattern.size() < text.size() ? text[at + pattern.size()] : '|';
                if (after == ';' || after == '|') return at;
            }
            return std::string::npos;
        };
        EXPECT_NE(delimited(all, 0), std::string::npos) << "in the all-formats group";
        EXPECT_NE(delimited(filter, all.size()), std::string::npos) << "in its format's group";
    }
}

TEST_F(Interface, VersionIsFiveBytes) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(TYLOGETVERSION(buffer), buffer);
    // Compares the four characters and their NUL; the '#' in byte 5 then shows that the write
    // stopped there.
    EXPECT_EQ(std::memcmp(buffer, "1.01\0", 5), 0);
    EXPECT_EQ(buffer[5], '#');
    EXPECT_STREQ(TYLO_DESCRIPTION, "TYLO Image file library for Windows");
}

// WEP is the exit procedure that 16-bit Windows calls in a DLL, and 1 is its value for success.
TEST_F(Interface, WepReturnsOne) { EXPECT_EQ(WEP(0), 1); }

TEST_F(Interface, InitialisingAgainKeepsLoadsWorking) {
    const std::string path = dir.Write("again.bmp", SmallBmp());
    TYLO_INITIALIZE(0);
    EXPECT_EQ(fixtures::Load(path).code, IMG_OK);
    TYLO_INITIALIZE(1);
    EXPECT_EQ(fixtures::Load(path).code, IMG_OK);
}

}  // namespace

namespace {

// The handle interface reads what the library made and gives it back, counted by the library.
TEST_F(Interface, TheHandleInterfaceReadsAndFreesWhatALoadGives) {
    // The counters belong to the whole process, so the test compares with their values at its
    // start and not with zero.
    const long blocks = platform::LiveGlobalBlocks(), palettes = platform::LivePalettes();
    const std::string path = dir.Write("small.bmp", SmallBmp());
    IMAGEREQUEST request{path.c_str(), 1};
    IMAGERESULT result;
    ASSERT_EQ(LOADIMAGE(&request, &result), IMG_OK);
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks + 1);
    EXPECT_EQ(platform::LivePalettes(), palettes + 1);

    uint32_t size = 0;
    const BYTE* pixels = TyloLockPixels(result.hPixels, &size);
    ASSERT_NE(pixels, nullptr);
    // Two columns by two rows and the spare one: 6 bytes, although the picture itself has 4.
    EXPECT_EQ(size, 2u * 3u);  // a BMP block keeps one spare row
    EXPECT_EQ(TyloLockPixels(result.hPixels, nullptr), pixels);  // a second lock, the same bytes
    EXPECT_EQ(pixels[0], 10);  // colour 0 is texture index 10
    EXPECT_EQ(pixels[1], 11);
    // One unlock for each of the two locks above.
    TyloUnlockPixels(result.hPixels);
    TyloUnlockPixels(result.hPixels);

    // With a count of 0 and no buffer the call copies nothing and returns the number of entries,
    // 236.
    ASSERT_EQ(TyloGetPaletteEntries(result.hPalette, 0, 0, nullptr), 236u);
    struct Range {
        uint32_t first, count, copied;
    };
    // The copy is cut at the palette's end: from entry 235 one of five is left, from 236 none. In
    // the last case first + count wraps round to 1 in 32 bits, so a check of that sum alone would
    // let it through.
    const Range ranges[] = {{0, 236, 236}, {0, 300, 236}, {1, 2, 2}, {235, 5, 1}, {236, 1, 0}, {0xFFFFFFFFu, 2, 0}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(::testing::Message() << r.first << " " << r.count);
        // The sevens mark entries the call did not write, which the loop below looks for behind
        // the copied ones.
        std::vector<TyloPaletteEntry> entries(r.count, TyloPaletteEntry{7, 7, 7, 7});
        EXPECT_EQ(TyloGetPaletteEntries(result.hPalette, r.first, r.count, entries.data()), r.copied);
        for (uint32_t i = r.copied; i < r.count; ++i) EXPECT_EQ(entries[i].red, 7) << "written past the end";
        if (r.first == 1 && r.copied) {
            EXPECT_EQ(entries[0].red, 255);  // the image's colour 1
            EXPECT_EQ(entries[0].green, 0);
            EXPECT_EQ(entries[0].flags, PC_NOCOLLAPSE);
        }
    }
    TyloFreePixels(result.hPixels);
    TyloFreePalette(result.hPalette);
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
    EXPECT_EQ(platform::LivePalettes(), palettes);
}

TEST_F(Interface, TheHandleInterfaceTakesNullHandles) {
    // Starts at 99 so the check can tell that a failed lock sets the size to 0 and does not leave
    // it alone.
    uint32_t size = 99;
    EXPECT_EQ(TyloLockPixels(nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
    TyloUnlockPixels(nullptr);
    TyloFreePixels(nullptr);
    TyloPaletteEntry entry{};
    EXPECT_EQ(TyloGetPaletteEntries(nullptr, 0, 1, &entry), 0u);
    EXPECT_EQ(TyloGetPaletteEntries(nullptr, 0, 0, nullptr), 0u);
    TyloFreePalette(nullptr);
}

}  // namespace
