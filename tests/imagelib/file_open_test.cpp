// File opening that ignores letter case when the exact name does not exist.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>

#include <string>

#include "platform/runtime/file_open.h"
#include "tests/support/image_fixtures.h"

namespace {

// Creates files, folders, links and special files in a temporary directory, then checks which of
// them platform::OpenFile opens and how platform::ResolvePathIgnoringCase spells the path. File
// contents serve as labels: ReadAll returns the text and closes the stream, so a test can tell
// which of several similar names was opened. Two tests go through the image loader as well, to
// show that the same rules reach it. The tests need a file system that distinguishes letter case.
std::string ReadAll(std::FILE* f) {
    std::string text;
    char buffer[64];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

fixtures::Bytes Text(const std::string& s) { return fixtures::Bytes(s.begin(), s.end()); }

TEST(FileOpen, ResolvesEachComponentIgnoringCase) {
    fixtures::TempDir dir;
    dir.Write("Pictures/Holiday/Face.bmp", Text("face"));
    // A decoy: a name that merely begins like the wanted one must not match.
    dir.Write("Pictures/Holiday/face.BMP.old", Text("old"));
    dir.Write("pictures2/x.pcx", Text("x"));
    const std::string& d = dir.path();
    // Matching is by whole component, so FACE.BM does not find Face.bmp. In the fourth case the
    // doubled slash becomes one while the . component stays.
    const struct {
        std::string asked;
        std::string resolved;  // a component with no match, and what follows it, stay as written
        const char* content;
    } cases[] = {
        {d + "/Pictures/Holiday/Face.bmp", d + "/Pictures/Holiday/Face.bmp", "face"},
        {d + "/PICTURES/HOLIDAY/FACE.BMP", d + "/Pictures/Holiday/Face.bmp", "face"},
        {d + "/pictures/holiday/face.bmp", d + "/Pictures/Holiday/Face.bmp", "face"},
        {d + "/PICTURES//HOLIDAY/./FACE.BMP", d + "/Pictures/Holiday/./Face.bmp", "face"},
        {d + "/PICTURES2/X.PCX", d + "/pictures2/x.pcx", "x"},
        {d + "/PICTURES/HOLIDAY/FACE.BM", d + "/Pictures/Holiday/FACE.BM", nullptr},
        {d + "/NOWHERE/FACE.BMP", d + "/NOWHERE/FACE.BMP", nullptr},
        {d + "/NOWHERE/HOLIDAY/FACE.BMP", d + "/NOWHERE/HOLIDAY/FACE.BMP", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(platform::ResolvePathIgnoringCase(c.asked), c.resolved);
        std::FILE* f = platform::OpenFile(c.asked.c_str(), "rb");
        if (c.content) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(ReadAll(f), c.content);
        } else {
            EXPECT_EQ(f, nullptr);
            if (f) std::fclose(f);
        }
    }
}

TEST(FileOpen, ExactNameWinsThenTheFirstInSortedOrder) {
    fixtures::TempDir dir;
    dir.Write("face.bmp", Text("lower"));
    dir.Write("FACE.BMP", Text("upper"));
    dir.Write("Face.Bmp", Text("mixed"));
    dir.Write("Sub/a", Text("Sub"));
    dir.Write("SUB/a", Text("SUB"));
    // Where no exact name exists, byte order decides, and in ASCII capitals come before small
    // letters. The exact match is taken per component: Sub/A opens Sub/a although SUB sorts first.
    const struct {
        const char* asked;
        const char* content;
    } cases[] = {
        {"face.bmp", "lower"}, {"FACE.BMP", "upper"}, {"Face.Bmp", "mixed"},
        {"fAcE.bMp", "upper"},  // "FACE.BMP" < "Face.Bmp" < "face.bmp"
        {"sub/a", "SUB"},       // "SUB" < "Sub"
        {"Sub/A", "Sub"},       // the folder exists as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const std::string path = dir.path() + "/" + c.asked;
        std::FILE* f = platform::OpenFile(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadAll(f), c.content);
    }
}

TEST(FileOpen, RelativeNamesResolveInTheCurrentDirectory) {
    fixtures::TempDir dir;
    dir.Write("Photos/face.bmp", Text("here"));
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // The answer stays relative: no ./ or directory is put in front.
    EXPECT_EQ(platform::ResolvePathIgnoringCase("PHOTOS/FACE.BMP"), "Photos/face.bmp");
    std::FILE* f = platform::OpenFile("PHOTOS/FACE.BMP", "rb");
    std::FILE* g = platform::OpenFile("./photos/Face.bmp", "rb");
    // Goes back before the ASSERT lines, which return from the test on failure and would leave
    // later tests in this directory.
    EXPECT_EQ(::chdir(previous), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadAll(f), "here");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ReadAll(g), "here");
}

TEST(FileOpen, FoldersAreNotFiles) {
    fixtures::TempDir dir;
    dir.Write("Folder/x", Text("x"));
    // The first name needs its case ignored and the second is exact; neither route may hand out a
    // stream for a folder.
    EXPECT_EQ(platform::OpenFile((dir.path() + "/FOLDER").c_str(), "rb"), nullptr);
    EXPECT_EQ(platform::OpenFile((dir.path() + "/Folder").c_str(), "rb"), nullptr);
}

TEST(FileOpen, TheLibraryReadsUpperCasedNames) {
    TYLO_INITIALIZE(1);
    fixtures::TempDir dir;
    fixtures::BmpRecipe s;
    const std::string written = dir.Write("Photos/face.bmp", fixtures::Bmp(s));
    std::string upper = dir.path() + "/PHOTOS/FACE.BMP";
    const fixtures::Loaded got = fixtures::Load(upper);
    EXPECT_EQ(got.code, IMG_OK);
    EXPECT_EQ(got.filesLeft, 0);
    // No spelling of this name exists, so the folder is found but the file is not.
    EXPECT_EQ(fixtures::Load(dir.path() + "/PHOTOS/FACE2.BMP").code, IMG_FILE_NOT_FOUND);
}


// Anything but a regular file is refused at once: a FIFO would otherwise hold open() until some
// writer comes, and a device or socket is no photo. The alarm ends the test if an open waits.
TEST(FileOpen, OnlyRegularFilesOpenAndNothingWaits) {
    fixtures::TempDir dir;
    const std::string regular = dir.Write("face.bmp", Text("face"));
    const std::string fifo = dir.path() + "/fifo.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.path() + "/link.bmp";
    ASSERT_EQ(::symlink(regular.c_str(), link.c_str()), 0);
    const std::string deviceLink = dir.path() + "/null.bmp";
    ASSERT_EQ(::symlink("/dev/null", deviceLink.c_str()), 0);
    const std::string socketPath = dir.path() + "/sock.bmp";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding creates the socket file that a case below tries to open.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The FIFO is tried in three modes because they behave differently: on Linux a plain open for
    // reading or writing waits for the other end, while one for both would succeed at once,
    // leaving the file type as the reason to refuse.
    const struct {
        std::string path;
        const char* mode;
        const char* content;  // null: refused
        // The errno expected after a refusal; 0 marks the cases that open, where it is not
        // compared.
        int error;
    } cases[] = {
        {regular, "rb", "face", 0},
        {link, "rb", "face", 0},  // a link to a regular file is that file
        {fifo, "rb", nullptr, platform::kNotRegularFile},
        {fifo, "wb", nullptr, platform::kNotRegularFile},
        {fifo, "r+b", nullptr, platform::kNotRegularFile},
        {deviceLink, "rb", nullptr, platform::kNotRegularFile},
        {deviceLink, "wb", nullptr, platform::kNotRegularFile},
        {"/dev/zero", "rb", nullptr, platform::kNotRegularFile},
        {socketPath, "rb", nullptr, ENXIO},  // a socket cannot even be opened
        {dir.path(), "rb", nullptr, EISDIR},
    };
    ::alarm(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.mode);
        // Cleared so that a value left by an earlier case cannot pass for this one's.
        errno = 0;
        std::FILE* f = platform::OpenFile(c.path.c_str(), c.mode);
        if (c.content) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(ReadAll(f), c.content);
        } else {
            EXPECT_EQ(f, nullptr);
            if (f) std::fclose(f);
            // A socket may be refused by open() itself or by the file type check, so both values
            // count.
            if (c.error == ENXIO) EXPECT_TRUE(errno == ENXIO || errno == platform::kNotRegularFile) << errno;
            else EXPECT_EQ(errno, c.error);
        }
    }
    ::alarm(0);
    ::close(sock);
    struct stat info{};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));  // refused, not replaced
}

TEST(FileOpen, AFifoAsThePhotoIsALoadErrorAtOnce) {
    TYLO_INITIALIZE(1);
    fixtures::TempDir dir;
    const std::string fifo = dir.path() + "/PHOTO.BMP";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(10);
    const fixtures::Loaded got = fixtures::Load(fifo);
    ::alarm(0);
    // The name exists, so the answer is a read error and not IMG_FILE_NOT_FOUND.
    EXPECT_EQ(got.code, IMG_READ_ERROR);
    EXPECT_EQ(got.filesLeft, 0);
}

}  // namespace
