/*
 * Drives the settings-file reader and writer through real files in a scratch folder. Reads take a
 * snapshot of the file; writes take a lock file beside the target, make a temporary file there and
 * put it in the target's place. The tests first fix the text format, then what happens to links,
 * modes, odd file types, size limits and full disks. Several fork child processes to check that
 * writers wait for each other and that one killed at any moment leaves a whole file. Files are
 * also written and read directly here, so that the code under test does not vouch for itself.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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
#include "platform/runtime/test_hooks.h"
#include "tests/support/full_tmpfs.h"
#include "tests/support/settings_folder.h"

namespace {

class ProfileTest : public ::testing::Test {
protected:
    // Takes a new snapshot on each call, so it sees the latest write. The section is fixed to Sec,
    // and a value longer than 63 characters would be cut.
    std::string Read(const char* key, const char* def = "DEF") {
        char buffer[64];
        platform::ProfileSnapshot::Read("T.INI").Get("Sec", key, def, buffer, sizeof buffer);
        return buffer;
    }
    // The raw text, past the profile code; a missing file gives an empty string.
    std::string FileText() {
        std::ifstream in(folder_ / "T.INI");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteFile(const std::string& text) {
        std::filesystem::create_directories(folder_);
        // The stream is a temporary and closes at the end of the statement, so the text is on file
        // before the next call.
        std::ofstream(folder_ / "T.INI") << text;
    }
    klvr::testing::ScopedSettingsFolder settings_{"klvr-profile"};
    // A reference into settings_, which therefore has to be declared before it.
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
    // Blanks around the equals sign and at the line's end are no part of the value; those inside
    // it are.
    WriteFile("[sEC]\nkEy = value with blanks \nEmpty=\n");
    EXPECT_EQ(Read("KEY"), "value with blanks");
    EXPECT_EQ(Read("empty"), "");
}

TEST_F(ProfileTest, ValueIsCutToTheBuffer) {
    WriteFile("[Sec]\nKey=0123456789\n");
    char buffer[5];
    // The result counts the characters copied without the closing NUL: a buffer of 5 takes 4 of
    // the 10.
    EXPECT_EQ(platform::ProfileSnapshot::Read("T.INI").Get("Sec", "Key", "", buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "0123");
}

TEST_F(ProfileTest, WritesCreateReplaceInPlaceAndAppendAtSectionEnd) {
    EXPECT_TRUE(WritePrivateProfileString("Sec", "A", "1", "T.INI"));
    EXPECT_TRUE(WritePrivateProfileString("Sec", "B", "2", "T.INI"));
    EXPECT_TRUE(WritePrivateProfileString("Later", "X", "9", "T.INI"));
    EXPECT_TRUE(WritePrivateProfileString("sec", "a", "3", "T.INI"));  // replaces, keeps the line's place
    EXPECT_TRUE(WritePrivateProfileString("Sec", "C", "4", "T.INI"));  // appended to Sec, before [Later]
    // The replaced line takes the new spelling of the key, a, while the header keeps its old one.
    // C goes directly after B, ahead of the blank line that parts the sections.
    EXPECT_EQ(FileText(), "[Sec]\na=3\nB=2\nC=4\n\n[Later]\nX=9\n");
    EXPECT_EQ(Read("A"), "3");
}

TEST_F(ProfileTest, FileIsReadableByItsOwnerOnlyAndNoTemporaryRemains) {
    WritePrivateProfileString("Sec", "Sight", "secret", "T.INI");
    for (const char* name : {"T.INI", "T.INI.lock"}) {
        struct stat st {};
        ASSERT_EQ(::stat((folder_ / name).c_str(), &st), 0) << name;
        // The lock file must be as private as the settings file itself.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // Beside the file only the writers' lock, which stays: removing it would let two writers hold two.
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
    EXPECT_EQ(files, 2);
}

TEST_F(ProfileTest, AbsoluteNamesAreTakenAsTheyAre) {
    // The absolute path lies in a subfolder, so a name wrongly joined to the settings folder would
    // not end up there.
    const std::string path = (folder_ / "sub" / "abs.ini").string();
    std::filesystem::create_directories(folder_ / "sub");
    WritePrivateProfileString("Sec", "K", "v", path.c_str());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(platform::ResolveInWindowsDirectory("FACE.BMP"), (folder_ / "FACE.BMP").string());
}


namespace fs = std::filesystem;

// Follows symbolic links, so a link's name gives the text of its target.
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
    // A directory is listed in no fixed order; sorted names can be compared with a literal list.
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
    // A relative target counts from the folder of the link, not from the working directory.
    for (const auto& c : cases) fs::create_symlink(c.linkTo, folder_ / c.name);
    int value = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new value for each name, 2, 3 and then 4, so a write that did nothing cannot pass on
        // the value left by the one before.
        ++value;
        ASSERT_TRUE(WritePrivateProfileString("Sec", "A", std::to_string(value).c_str(), c.name));
        EXPECT_TRUE(fs::is_symlink(folder_ / c.name));
        // The link's stored text is compared, so a relative link may not turn into an absolute
        // one.
        EXPECT_EQ(fs::read_symlink(folder_ / c.name), c.linkTo);
        EXPECT_EQ(Slurp(folder_ / "real" / "deeper" / "target.ini"), "[Sec]\nA=" + std::to_string(value) + "\n");
        char buffer[8];
        platform::ProfileSnapshot::Read(c.name).Get("Sec", "A", "", buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), std::to_string(value));
    }
    // The temporary file was made beside the target, and none is left anywhere.
    EXPECT_EQ(Entries(folder_ / "real" / "deeper"), (std::vector<std::string>{"target.ini", "target.ini.lock"}));
    // No lock file lies beside the links. It is made beside the target, so writers that come by
    // different names meet at the same lock.
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"ABS.INI", "CHAIN.INI", "REL.INI", "real"}));
}

TEST_F(ProfileTest, ADanglingLinkMakesTheFileItNames) {
    fs::create_directories(folder_ / "elsewhere");
    // Only the folder exists; the link points to a file that is not there yet, and the write has
    // to create it through the link.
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
    // A link to itself, which can never be resolved.
    fs::create_symlink("LOOP.INI", folder_ / "LOOP.INI");
    const std::string missingFolder = (folder_ / "no" / "such" / "KLVR.INI").string();
    const std::string names[] = {"FIFO.INI", "FOLDER.INI", "DEVICE.INI", "TOFIFO.INI", "LOOP.INI", missingFolder};
    // Listed after all the odd files are made, so any name added later comes from a write.
    const std::vector<std::string> before = Entries(folder_);
    ::alarm(10);
    // Opening a FIFO can block until the other end is opened. The alarm set above then ends the
    // process after ten seconds instead of leaving the run to hang, and it is cancelled after the
    // loop.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WritePrivateProfileString("Sec", "K", "v", name.c_str()));
        char buffer[8];
        platform::ProfileSnapshot::Read(name.c_str()).Get("Sec", "K", "default", buffer, sizeof buffer);
        EXPECT_STREQ(buffer, "default");
    }
    ::alarm(0);
    EXPECT_EQ(Entries(folder_), before);  // no temporary file, no folder made
    EXPECT_TRUE(fs::is_fifo(folder_ / "FIFO.INI"));
    EXPECT_TRUE(fs::is_directory(folder_ / "FOLDER.INI"));
    EXPECT_TRUE(fs::is_empty(folder_ / "FOLDER.INI"));
    EXPECT_EQ(fs::read_symlink(folder_ / "DEVICE.INI"), "/dev/null");
    // A writer that renamed its temporary onto the link's target would have put a regular file in
    // the device's place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Neither the file nor the folders on its path may be made.
    EXPECT_FALSE(fs::exists(folder_ / "no"));
}

// The mark before the first header hides nothing and is kept; each line keeps its ending, and new
// lines take that of the first line.
TEST_F(ProfileTest, AByteOrderMarkAndCrLfEndingsAreReadAndKept) {
    // In the third case B lands before [Other], not at the file's end. In the last, C=1 had no
    // line ending and gets CR LF from the first line, while the A line keeps its bare LF.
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
        // Sec is the first header, directly after the mark where there is one: a reader that took
        // the mark as part of the line would miss the section and give DEF.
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
    // The file has to hold one of the two known texts before the first kill, which may come before
    // the child has written anything.
    ASSERT_TRUE(WritePrivateProfileString("Sec", "K", shortValue.c_str(), "T.INI"));
    int sawTemporaries = 0;
    for (int round = 0; round < 300; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes the two values in turn without end, so the child never returns into the test
            // runner; only the kill stops it.
            for (int i = 0;; ++i)
                WritePrivateProfileString("Sec", "K", (i % 2 ? shortValue : longValue).c_str(), "T.INI");
        }
        ::usleep(useconds_t(100 + (round * 37) % 1500));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Read directly: a mixture of the two texts, a cut one or an empty file fails the
        // comparison.
        const std::string text = Slurp(folder_ / "T.INI");
        ASSERT_TRUE(text == shortFile || text == longFile) << "round " << round << ": " << text;
        // A write removes leftovers of earlier rounds, so a third name here shows that this round
        // left a temporary or did not get as far as a write.
        if (Entries(folder_).size() > 2) ++sawTemporaries;  // more than the file and its lock
    }
    // Some kills fell inside a write (a temporary was left), or the rounds tried nothing.
    EXPECT_GT(sawTemporaries, 0);
    // With no write between kills the leftovers pile up; the next write clears them all.
    ASSERT_TRUE(WritePrivateProfileString("Sec", "K", "done", "T.INI"));
    // The lock file stays, as after any write; only the temporaries go.
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"T.INI", "T.INI.lock"}));
    EXPECT_EQ(Read("K"), "done");
    RecordProperty("rounds_that_left_a_temporary", sawTemporaries);
}

TEST_F(ProfileTest, OnlyTemporariesOfWritersThatAreGoneAreRemoved) {
    WriteFile("[Sec]\nK=1\n");
    // A child that has exited: its pid names no process once reaped.
    const pid_t gone = ::fork();
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The name of a temporary is a dot, the file's name, ".tmp-", the writer's pid and six
    // characters. The pid tells the cleanup whether the writer still runs.
    const std::string dead = ".T.INI.tmp-" + std::to_string(gone) + "-abcDEF";
    // This process is alive, yet a leftover with its own pid must go: only a temporary of another
    // running process is spared.
    const std::string mine = ".T.INI.tmp-" + std::to_string(::getpid()) + "-abcDEF";
    // The parent process is sure to be running during the test, so its pid stands for a writer at
    // work.
    const std::string live = ".T.INI.tmp-" + std::to_string(::getppid()) + "-abcDEF";  // a writer at work
    // Each name misses the pattern in some way: no leading dot, no pid, a tail of three
    // characters, or another file's name. The fourth even carries the dead pid and must stay
    // because it belongs to U.INI.
    const std::string others[] = {"T.INI.backup", ".T.INI.tmp-x", ".T.INI.tmp-12-abc", ".U.INI.tmp-" +
                                  std::to_string(gone) + "-abcDEF", "T.INI.Ab12Cd"};
    for (const std::string& name : {dead, mine, live}) Spit(folder_ / name, "[Sec]\nK=half");
    for (const std::string& name : others) Spit(folder_ / name, "keep");
    // The cleanup is part of a write, so this one call does all the removing checked below.
    ASSERT_TRUE(WritePrivateProfileString("Sec", "K", "2", "T.INI"));
    EXPECT_FALSE(fs::exists(folder_ / dead));
    EXPECT_FALSE(fs::exists(folder_ / mine));
    EXPECT_TRUE(fs::exists(folder_ / live));
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
}

// Two writers at once, each adding its own keys: every key of both survives.
TEST_F(ProfileTest, TwoWritersAtOnceLoseNoKey) {
    constexpr int kPerWriter = 300;
    // A starting gate. A read on it returns 0 once each copy of the write end is closed, which is
    // why both children close theirs before reading and the parent closes its own after the second
    // fork.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 0) ::_exit(3);  // both start when the pipe closes
            for (int i = 0; i < kPerWriter; ++i) {
                const std::string key = "W" + std::to_string(w) + "K" + std::to_string(i);
                // Each exit code has its meaning: 2 for a failed write, 3 for a broken gate, 0 for
                // all keys written.
                if (!WritePrivateProfileString("Sec", key.c_str(), std::to_string(i).c_str(), "T.INI")) ::_exit(2);
            }
            ::_exit(0);
        }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t writer : writers) {
        int status = -1;
        // Both writers must be finished before the file is read, or keys still to come would count
        // as lost.
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // One snapshot for all 600 lookups, so they speak of the same state of the file.
    const platform::ProfileSnapshot file = platform::ProfileSnapshot::Read("T.INI");
    ASSERT_EQ(file.Error(), 0);
    int kept = 0;
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kPerWriter; ++i)
            kept += file.Find("Sec", ("W" + std::to_string(w) + "K" + std::to_string(i)).c_str()) == std::to_string(i);
    // Had one writer read the file before the other replaced it and then written its own copy, the
    // other's key would be missing here.
    EXPECT_EQ(kept, 2 * kPerWriter);
    RecordProperty("keys_kept", kept);
}

// The lock is the kernel's: a writer killed while holding it does not hold up the next one.
TEST_F(ProfileTest, AWriterWaitsForTheLockAndAKilledHolderReleasesIt) {
    WriteFile("[Sec]\nK=1\n");
    const std::string lockPath = platform::ProfileLockPath("T.INI");
    EXPECT_EQ(lockPath, (folder_ / "T.INI.lock").string());
    // Tells the parent when the lock is taken; without it the writer might start first and never
    // have to wait.
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Opened after the fork, so this process alone holds the open file. An flock lasts until
        // the last copy of its descriptor is closed, and the kill closes this one.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
        if (::write(held[1], "h", 1) != 1) ::_exit(3);
        // Keeps the descriptor open, and so the lock held, until the kill.
        for (;;) ::pause();
    }
    char c = 0;
    // Returns only after the holder has written its byte, which it does with the lock in hand.
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) ::_exit(WritePrivateProfileString("Sec", "K", "2", "T.INI") ? 0 : 1);
    ::usleep(300000);
    // Reading does not wait for the lock: the old value is returned while the holder still has it.
    EXPECT_EQ(Read("K"), "1");  // still waiting
    // With WNOHANG a result of 0 means that the child has not exited yet.
    EXPECT_EQ(::waitpid(writer, nullptr, WNOHANG), 0);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    int status = -1;
    // Waits without a limit: the writer has to get the lock now that the holder is dead.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Read("K"), "2");
    ::close(held[0]);
    ::close(held[1]);
}

// A file replaced keeps the mode its owner gave it, written directly or through a link; a new one
// is the owner's only.
TEST_F(ProfileTest, AReplacedFileKeepsItsModeAlsoThroughASymbolicLink) {
    fs::create_directories(folder_ / "real");
    Spit(folder_ / "real" / "target.ini", "[Sec]\nA=1\n");
    Spit(folder_ / "T.INI", "[Sec]\nA=1\n");
    // Set by chmod and not at creation, so the process's umask has no say in the modes compared
    // later.
    ASSERT_EQ(::chmod((folder_ / "real" / "target.ini").c_str(), 0640), 0);
    ASSERT_EQ(::chmod((folder_ / "T.INI").c_str(), 0644), 0);
    fs::create_symlink(fs::path("real") / "target.ini", folder_ / "LINK.INI");
    const struct {
        const char* name;
        fs::path file;
        unsigned mode;
    } cases[] = {{"LINK.INI", folder_ / "real" / "target.ini", 0640}, {"T.INI", folder_ / "T.INI", 0644},
                 {"NEW.INI", folder_ / "NEW.INI", 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WritePrivateProfileString("Sec", "A", "2", c.name));
        struct stat st {};
        ASSERT_EQ(::stat(c.file.c_str(), &st), 0);
        // The mask takes in the set-id and sticky bits as well as the nine permission bits. For
        // LINK.INI the target's mode is compared.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(Slurp(c.file), "[Sec]\nA=2\n");
    }
    EXPECT_TRUE(fs::is_symlink(folder_ / "LINK.INI"));
}

// Past 1 MiB a file is no settings file: not read, not written.
TEST_F(ProfileTest, AFileOverOneMebibyteIsNeitherReadNorWritten) {
    const std::string head = "[Sec]\nK=big\n";
    const long limit = platform::kMaxProfileBytes;
    // The limit itself still fits; one byte more does not.
    for (const long size : {limit, limit + 1}) {
        SCOPED_TRACE(size);
        // The head, a single line of semicolons and its newline add up to exactly size bytes, the
        // 1 being that newline. The key stands at the start, so a reader that merely cut the file
        // off would still find it and fail the check.
        const std::string text = head + std::string(size_t(size) - head.size() - 1, ';') + "\n";
        Spit(folder_ / "T.INI", text);
        const platform::ProfileSnapshot file = platform::ProfileSnapshot::Read("T.INI");
        const bool fits = size <= limit;
        EXPECT_EQ(file.Error(), fits ? 0 : EFBIG);
        EXPECT_EQ(Read("K"), fits ? "big" : "DEF");
        // Cleared first, so that EFBIG below can only come from this write.
        errno = 0;
        EXPECT_EQ(WritePrivateProfileString("Sec", "K", "small", "T.INI"), fits ? 1 : 0);
        if (!fits) {
            EXPECT_EQ(errno, EFBIG);
            EXPECT_EQ(Slurp(folder_ / "T.INI"), text);
        }
    }
}

// A change with an expected value is written only while the key holds it; the whole batch or nothing.
TEST_F(ProfileTest, ExpectedValuesGuardTheWholeWrite) {
    WriteFile("[Sec]\nA=1\nB=1\n");
    using C = platform::ProfileChange;
    // A change gives key, new value and expected value, with {} for none. A has no condition and
    // could be written, but B holds 1 and not 0, so the call returns ESTALE and A stays 1 too.
    EXPECT_EQ(platform::WriteProfile("Sec", {C{"A", "2", {}}, C{"B", "2", "0"}}, "T.INI"), ESTALE);
    EXPECT_EQ(FileText(), "[Sec]\nA=1\nB=1\n");
    EXPECT_EQ(platform::WriteProfile("Sec", {C{"C", "2", "1"}}, "T.INI"), ESTALE);  // missing is no match
    // B now matches and the batch goes through. C has no new value, which asks for its removal; it
    // is not in the file, and that is no error.
    EXPECT_EQ(platform::WriteProfile("Sec", {C{"A", "2", {}}, C{"B", "2", "1"}, C{"C", {}, {}}}, "T.INI"), 0);
    EXPECT_EQ(FileText(), "[Sec]\nA=2\nB=2\n");
}

// A full disk: the write fails with its reason and the file stays whole, with no temporary left.
TEST_F(ProfileTest, AWriteOnAFullDiskFailsWithItsReasonAndKeepsTheFile) {
    const fs::path disk = folder_ / "disk";
    fs::create_directories(disk);
    klvr::testing::FullTmpfs tmpfs(disk);
    // A mount may be refused where the tests run; the test is then skipped with the reason instead
    // of failing.
    if (!tmpfs.Mounted()) GTEST_SKIP() << tmpfs.Why();
    const std::string name = (disk / "KLVR.INI").string();
    // Done while there is room, so the file and its lock already exist when the disk is full.
    ASSERT_TRUE(WritePrivateProfileString("Sec", "A", "1", name.c_str()));
    ASSERT_TRUE(tmpfs.Fill());
    const std::string before = Slurp(disk / "KLVR.INI");
    errno = 0;
    // The 4000 characters make the new text far larger than the old, so the temporary file needs
    // space the full disk does not have.
    EXPECT_FALSE(WritePrivateProfileString("Sec", "B", std::string(4000, 'b').c_str(), name.c_str()));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(Slurp(disk / "KLVR.INI"), before);
    // The filler file comes from the helper; besides it only the settings file and its lock
    // remain.
    EXPECT_EQ(Entries(disk), (std::vector<std::string>{".filler", "KLVR.INI", "KLVR.INI.lock"}));
}

// Only the program's own folder is made, readable by its owner only: it holds the password.
TEST(ProfileFolders, OnlyTheOwnSettingsFolderIsMadeWithMode0700) {
    klvr::testing::ScopedSettingsFolder scratch{"klvr-profile-own"};
    const fs::path base = scratch.path() / "config";
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    const std::string savedValue = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    platform::SetWindowsDirectory("");
    // From here the folder is taken from XDG_CONFIG_HOME, with klvr added. Neither base nor klvr
    // exists yet, so the write below has to make both.
    EXPECT_EQ(platform::WindowsDirectory(), (base / "klvr").string());
    EXPECT_TRUE(WritePrivateProfileString("Sec", "K", "v", "KLVR.INI"));
    platform::SetWindowsDirectory((scratch.path() / "override").string());
    EXPECT_FALSE(WritePrivateProfileString("Sec", "K", "v", "KLVR.INI"));  // not ours: not made
    // The environment is put back before the first ASSERT, which could leave the test early and
    // pass the scratch path on to later tests.
    if (saved) ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    platform::SetWindowsDirectory(scratch.path().string());
    struct stat st {};
    ASSERT_EQ(::stat(base.c_str(), &st), 0);
    // The parent folder is made by the same write and must be as closed as klvr inside it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((base / "klvr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((base / "klvr" / "KLVR.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(scratch.path() / "override"));
}

}  // namespace
