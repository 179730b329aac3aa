// tylo-dump: exit status, printed line and the bitmap it writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <iterator>
#include <string>

#include "tests/support/image_fixtures.h"

namespace {

using fixtures::Bytes;

// Runs tylo-dump as a child process and holds its exit status, output and bitmap file against what
// the library gives when called directly in this process. Dump builds the command and fills a
// DumpRun, which the tests then check. A status of -1 means the program could not be started or
// did not exit normally.
struct DumpRun {
    int status;
    std::string output;
};

// The arguments reach the shell unquoted, so a path with a space would be split. Only standard
// output is gathered, and it is read to its end before pclose collects the status.
DumpRun Dump(const std::string& arguments) {
    const std::string command = std::string(TYLO_DUMP) + " " + arguments;
    DumpRun run{-1, {}};
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) run.output += buffer;
        const int raw = ::pclose(p);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return run;
}

// Reads four bytes lowest first, whatever the host's byte order: 36 04 00 00 in hex gives 1078.
// The caller makes sure that at + 3 lies inside b.
uint32_t Dword(const Bytes& b, std::size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(TyloDump, WritesTheBlockVerbatimWithThePaletteAtTen) {
    // Needed for the direct load below; the child process has its own library state.
    TYLO_INITIALIZE(1);
    fixtures::TempDir dir;
    const struct {
        const char* name;
        Bytes bytes;
    } images[] = {
        {"odd.bmp",
         [] {
             fixtures::BmpRecipe s;
             s.width = 5;
             s.height = 3;
             for (int i = 0; i < 256; ++i) s.colours.push_back({uint8_t(i), uint8_t(3 * i), uint8_t(255 - i)});
             s.pixel = [](int x, int y) { return uint32_t(40 * y + x * 3 + 230); };  // some fold
             return fixtures::Bmp(s);
         }()},
        {"padded.jpg",
         [] {
             fixtures::JpegRecipe s;
             s.width = 101;
             s.height = 75;
             s.pixel = [](int x, int y) { return uint32_t(x * 0x020301 + y * 0x010203); };
             return fixtures::Jpeg(s);
         }()},
    };
    for (const auto& image : images) {
        SCOPED_TRACE(image.name);
        const std::string in = dir.Write(image.name, image.bytes);
        const std::string out = dir.path() + "/out.bmp";
        const DumpRun run = Dump(in + " " + out);
        const fixtures::Loaded direct = fixtures::Load(in);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "0 image read " + std::to_string(direct.width) + " " + std::to_string(direct.height) + "\n");
        const Bytes bmp = fixtures::ReadBytes(out);
        // 54 bytes of headers and 256 palette entries of four bytes make 1078. Asserted, since the
        // reads below index without checking.
        ASSERT_GE(bmp.size(), 54u + 1024u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        EXPECT_EQ(Dword(bmp, 18), uint32_t(direct.width));
        EXPECT_EQ(Dword(bmp, 22), uint32_t(direct.height));  // positive: bottom-up
        EXPECT_EQ(bmp[28], 8);
        EXPECT_EQ(Dword(bmp, 30), 0u);
        const uint32_t offset = Dword(bmp, 10);
        for (int i = 0; i < 256; ++i) {
            const std::size_t at = 54 + 4 * std::size_t(i);
            // The first and last ten entries are black. The image's 236 colours lie between: entry
            // 10 holds palette[0], entry 245 palette[235], each stored blue, green, red.
            if (i < 10 || i > 245) {
                EXPECT_EQ(bmp[at] | bmp[at + 1] | bmp[at + 2], 0) << i;
            } else {
                const PALETTEENTRY& e = direct.palette[std::size_t(i - 10)];
                EXPECT_EQ(bmp[at], e.peBlue) << i;
                EXPECT_EQ(bmp[at + 1], e.peGreen) << i;
                EXPECT_EQ(bmp[at + 2], e.peRed) << i;
            }
        }
        // Rows are padded to a multiple of four bytes: width 5 takes 8, width 101 takes 104.
        const std::size_t rowBytes = (std::size_t(direct.width) + 3) / 4 * 4;
        ASSERT_EQ(bmp.size(), offset + rowBytes * std::size_t(direct.height));
        for (int y = 0; y < direct.height; ++y) {
            for (int x = 0; x < direct.width; ++x) {
                // Rows are stored bottom first: with height 3, y = 0 is found in stored row 2.
                ASSERT_EQ(bmp[offset + std::size_t(direct.height - 1 - y) * rowBytes + std::size_t(x)], direct.at(x, y))
                    << x << "," << y;
            }
        }
    }
}

// Each failure must show the same code as exit status and as first word of the output. The GIF is
// never written yet is refused as a GIF, so its name alone decides.
TEST(TyloDump, ExitStatusIsTheResultCode) {
    fixtures::TempDir dir;
    Bytes noSignature(60, 0);
    const struct {
        std::string image;
        int status;
    } cases[] = {
        {dir.path() + "/absent.bmp", IMG_FILE_NOT_FOUND},
        {dir.path() + "/photo.gif", IMG_GIF_REFUSED},
        {dir.path() + "/photo.raw", IMG_UNKNOWN_TYPE},
        {dir.path() + "/photo.heic", KLVR_HEIF ? IMG_FILE_NOT_FOUND : IMG_UNKNOWN_TYPE},
        {dir.Write("bad.bmp", noSignature), IMG_NOT_BMP},
        {dir.Write("short.pcx", Bytes(10, 10)), IMG_READ_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const std::string out = dir.path() + "/never.bmp";
        const DumpRun run = Dump(c.image + " " + out);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output.substr(0, run.output.find(' ')), std::to_string(c.status));
        // A failed load must not leave an output file behind.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(TyloDump, Version) {
    const DumpRun run = Dump("--version");
    EXPECT_EQ(run.status, 0);
    // The program, its version and the library's as Linux tools say them; the module's own
    // description after them.
    EXPECT_EQ(run.output, "tylo-dump 2.03 (libtylo 1.01)\nTYLO Image file library for Windows\n");
}

}  // namespace
