#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/profile.h"
#include "tests/support/settings_folder.h"

namespace {

class ProfileTest : public ::testing::Test {
protected:
    std::string Read(const char* key, const char* def = "DEF") {
        char buffer[64];
        GetPrivateProfileString("Sec", key, def, buffer, sizeof buffer, "T.INI");
        return buffer;
    }
    std::string FileText() {
        std::ifstream in(folder_ / "T.INI");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(folder_);
        std::ofstream(folder_ / "T.INI") << text;
    }
    klvr::testing::ScopedSettingsFolder settings_{"klvr-profile"};
    const std::filesystem::path& folder_ = settings_.path();
};

TEST_F(ProfileTest, MissingFileSectionOrKeyGiveTheDefault) {
    EXPECT_EQ(Read("Key"), "DEF");
    WriteFile("[Other]\nKey=1\n");
    EXPECT_EQ(Read("Key"), "DEF");
    WriteFile("[Sec]\nOtherKey=1\n");
    EXPECT_EQ(Read("Key"), "DEF");
}

TEST_F(ProfileTest, NamesMatchWithoutRegardToCaseAndEmptyValueIsNotTheDefault) {
    WriteFile("[sEC]\nkEy = value with blanks \nEmpty=\n");
    EXPECT_EQ(Read("KEY"), "value with blanks");
    EXPECT_EQ(Read("empty"), "");
}

TEST_F(ProfileTest, ValueIsCutToTheBuffer) {
    WriteFile("[Sec]\nKey=0123456789\n");
    char buffer[5];
    EXPECT_EQ(GetPrivateProfileString("Sec", "Key", "", buffer, sizeof buffer, "T.INI"), 4);
    EXPECT_STREQ(buffer, "0123");
}

TEST_F(ProfileTest, WritesCreateReplaceInPlaceAndAppendAtSectionEnd) {
    EXPECT_TRUE(WritePrivateProfileString("Sec", "A", "1", "T.INI"));
    EXPECT_TRUE(WritePrivateProfileString("Sec", "B", "2", "T.INI"));
    EXPECT_TRUE(WritePrivateProfileString("Later", "X", "9", "T.INI"));
    EXPECT_TRUE(WritePrivateProfileString("sec", "a", "3", "T.INI"));  // replaces, keeps the line's place
    EXPECT_TRUE(WritePrivateProfileString("Sec", "C", "4", "T.INI"));  // appended to Sec, before [Later]
    EXPECT_EQ(FileText(), "[Sec]\na=3\nB=2\nC=4\n\n[Later]\nX=9\n");
    EXPECT_EQ(Read("A"), "3");
}

TEST_F(ProfileTest, FileIsReadableByItsOwnerOnlyAndNoTemporaryRemains) {
    WritePrivateProfileString("Sec", "Sight", "secret", "T.INI");
    for (const char* name : {"T.INI", "T.INI.lock"}) {
        struct stat st {};
        ASSERT_EQ(::stat((folder_ / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // Beside the file only the writers' lock, which stays: removing it would let two writers hold two.
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
    EXPECT_EQ(files, 2);
}

TEST_F(ProfileTest, AbsoluteNamesAreTakenAsTheyAre) {
    const std::string path = (folder_ / "sub" / "abs.ini").string();
    std::filesystem::create_directories(folder_ / "sub");
    WritePrivateProfileString("Sec", "K", "v", path.c_str());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(platform::ResolveInWindowsDirectory("FACE.BMP"), (folder_ / "FACE.BMP").string());
}


namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Spit(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(ProfileTest, ASymbolicLinkStaysALinkAndTheFileItNamesIsUpdated) {
    fs::create_directories(folder_ / "real" / "deeper");
    Spit(folder_ / "real" / "deeper" / "target.ini", "[Sec]\nA=1\n");
    const struct {
        const char* name;
        fs::path linkTo;  // as stored in the link
    } cases[] = {
        {"REL.INI", fs::path("real") / "deeper" / "target.ini"},
        {"ABS.INI", folder_ / "real" / "deeper" / "target.ini"},
        {"CHAIN.INI", "REL.INI"},  // a link to a link
    };
    for (const auto& c : cases) fs::create_symlink(c.linkTo, folder_ / c.name);
    int value = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++value;
        ASSERT_TRUE(WritePrivateProfileString("Sec", "A", std::to_string(value).c_str(), c.name));
        EXPECT_TRUE(fs::is_symlink(folder_ / c.name));
        EXPECT_EQ(fs::read_symlink(folder_ / c.name), c.linkTo);
        EXPECT_EQ(Slurp(folder_ / "real" / "deeper" / "target.ini"), "[Sec]\nA=" + std::to_string(value) + "\n");
        char buffer[8];
        GetPrivateProfileString("Sec", "A", "", buffer, sizeof buffer, c.name);
        EXPECT_EQ(std::string(buffer), std::to_string(value));
    }
    // The temporary file was made beside the target, and none is left anywhere.
    EXPECT_EQ(Entries(folder_ / "real" / "deeper"), (std::vector<std::string>{"target.ini", "target.ini.lock"}));
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"ABS.INI", "CHAIN.INI", "REL.INI", "real"}));
}

TEST_F(ProfileTest, ADanglingLinkMakesTheFileItNames) {
    fs::create_directories(folder_ / "elsewhere");
    fs::create_symlink(fs::path("elsewhere") / "new.ini", folder_ / "T.INI");
    ASSERT_TRUE(WritePrivateProfileString("Sec", "K", "v", "T.INI"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "T.INI"));
    EXPECT_EQ(Slurp(folder_ / "elsewhere" / "new.ini"), "[Sec]\nK=v\n");
}

// A path naming anything but a regular file is left as it is, and nothing waits on a FIFO.
TEST_F(ProfileTest, WhatIsNoRegularFileIsRefusedAndLeftUntouched) {
    ASSERT_EQ(::mkfifo((folder_ / "FIFO.INI").c_str(), 0600), 0);
    fs::create_directories(folder_ / "FOLDER.INI");
    fs::create_symlink("/dev/null", folder_ / "DEVICE.INI");
    fs::create_symlink("FIFO.INI", folder_ / "TOFIFO.INI");
    fs::create_symlink("LOOP.INI", folder_ / "LOOP.INI");
    const std::string missingFolder = (folder_ / "no" / "such" / "KLVR.INI").string();
    const std::string names[] = {"FIFO.INI", "FOLDER.INI", "DEVICE.INI", "TOFIFO.INI", "LOOP.INI", missingFolder};
    const std::vector<std::string> before = Entries(folder_);
    ::alarm(10);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WritePrivateProfileString("Sec", "K", "v", name.c_str()));
        char buffer[8];
        GetPrivateProfileString("Sec", "K", "default", buffer, sizeof buffer, name.c_str());
        EXPECT_STREQ(buffer, "default");
    }
    ::alarm(0);
    EXPECT_EQ(Entries(folder_), before);  // no temporary file, no folder made
    EXPECT_TRUE(fs::is_fifo(folder_ / "FIFO.INI"));
    EXPECT_TRUE(fs::is_directory(folder_ / "FOLDER.INI"));
    EXPECT_TRUE(fs::is_empty(folder_ / "FOLDER.INI"));
    EXPECT_EQ(fs::read_symlink(folder_ / "DEVICE.INI"), "/dev/null");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists(folder_ / "no"));
}

// The mark before the first header hides nothing and is kept; each line keeps its ending, and new
// lines take that of the first line.
TEST_F(ProfileTest, AByteOrderMarkAndCrLfEndingsAreReadAndKept) {
    const struct {
        const char* before;
        const char* after;  // after writing B=2 and replacing A with 3
    } cases[] = {
        {"\xEF\xBB\xBF[Sec]\nA=1\n", "\xEF\xBB\xBF[Sec]\nA=3\nB=2\n"},
        {"[Sec]\r\nA=1\r\n", "[Sec]\r\nA=3\r\nB=2\r\n"},
        {"\xEF\xBB\xBF[Sec]\r\nA=1\r\n[Other]\r\nX=1\r\n", "\xEF\xBB\xBF[Sec]\r\nA=3\r\nB=2\r\n[Other]\r\nX=1\r\n"},
        {"[Sec]\r\nA=1\nC=1", "[Sec]\r\nA=3\nC=1\r\nB=2\r\n"},  // mixed: each line as it was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        WriteFile(c.before);
        EXPECT_EQ(Read("A"), "1");
        ASSERT_TRUE(WritePrivateProfileString("Sec", "B", "2", "T.INI"));
        ASSERT_TRUE(WritePrivateProfileString("SEC", "A", "3", "T.INI"));
        EXPECT_EQ(Slurp(folder_ / "T.INI"), c.after);
        EXPECT_EQ(Read("A"), "3");
        EXPECT_EQ(Read("B"), "2");
    }
}

// Killed at any moment while writing, the writer leaves the old file or the new one, whole; what a
// killed writer leaves behind is removed by the next write.
TEST_F(ProfileTest, KillsDuringWritesLeaveAWholeFileAndTheNextWriteCleansUp) {
    const std::string shortValue = "1";
    const std::string longValue(60, 'x');
    const std::string shortFile = "[Sec]\nK=" + shortValue + "\n";
    const std::string longFile = "[Sec]\nK=" + longValue + "\n";
    ASSERT_TRUE(WritePrivateProfileString("Sec", "K", shortValue.c_str(), "T.INI"));
    int sawTemporaries = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i)
                WritePrivateProfileString("Sec", "K", (i % 2 ? shortValue : longValue).c_str(), "T.INI");
        }
        ::usleep(useconds_t(100 + (round * 37) % 1500));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string text = Slurp(folder_ / "T.INI");
        ASSERT_TRUE(text == shortFile || text == longFile) << "round " << round << ": " << text;
        if (Entries(folder_).size() > 2) ++sawTemporaries;  // more than the file and its lock
    }
    // Some kills fell inside a write (a temporary was left), or the rounds tried nothing.
    EXPECT_GT(sawTemporaries, 0);
    // With no write between kills the leftovers pile up; the next write clears them all.
    ASSERT_TRUE(WritePrivateProfileString("Sec", "K", "done", "T.INI"));
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"T.INI", "T.INI.lock"}));
    EXPECT_EQ(Read("K"), "done");
    RecordProperty("rounds_that_left_a_temporary", sawTemporaries);
}

TEST_F(ProfileTest, OnlyTemporariesOfWritersThatAreGoneAreRemoved) {
    WriteFile("[Sec]\nK=1\n");
    // A child that has exited: its pid names no process once reaped.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = ".T.INI.tmp-" + std::to_string(gone) + "-abcDEF";
    const std::string mine = ".T.INI.tmp-" + std::to_string(::getpid()) + "-abcDEF";
    const std::string live = ".T.INI.tmp-" + std::to_string(::getppid()) + "-abcDEF";  // a writer at work
    const std::string others[] = {"T.INI.backup", ".T.INI.tmp-x", ".T.INI.tmp-12-abc", ".U.INI.tmp-" +
                                  std::to_string(gone) + "-abcDEF", "T.INI.Ab12Cd"};
    for (const std::string& name : {dead, mine, live}) Spit(folder_ / name, "[Sec]\nK=half");
    for (const std::string& name : others) Spit(folder_ / name, "keep");
    ASSERT_TRUE(WritePrivateProfileString("Sec", "K", "2", "T.INI"));
    EXPECT_FALSE(fs::exists(folder_ / dead));
    EXPECT_FALSE(fs::exists(folder_ / mine));
    EXPECT_TRUE(fs::exists(folder_ / live));
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
}

// Only the program's own folder is made, readable by its owner only: it holds the password.
TEST(ProfileFolders, OnlyTheOwnSettingsFolderIsMadeWithMode0700) {
    klvr::testing::ScopedSettingsFolder scratch{"klvr-profile-own"};
    const fs::path base = scratch.path() / "config";
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    platform::SetWindowsDirectory("");
    EXPECT_EQ(platform::WindowsDirectory(), (base / "klvr").string());
    EXPECT_TRUE(WritePrivateProfileString("Sec", "K", "v", "KLVR.INI"));
    platform::SetWindowsDirectory((scratch.path() / "override").string());
    EXPECT_FALSE(WritePrivateProfileString("Sec", "K", "v", "KLVR.INI"));  // not ours: not made
    if (saved) ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    platform::SetWindowsDirectory(scratch.path().string());
    struct stat st {};
    ASSERT_EQ(::stat(base.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((base / "klvr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((base / "klvr" / "KLVR.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(scratch.path() / "override"));
}

}  // namespace
