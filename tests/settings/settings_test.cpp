/*
 * Writes small KLVR.INI files into a scratch folder and checks what the reader makes of them, and
 * what the dialog's writer leaves behind. Reading turns the text into a SaverSettings, where
 * missing or unusable values become defaults and a file that can't be read leaves its reason in
 * FileError. Writing takes such a structure back to the file and decides there whether protection
 * may be stored as on. Two further tests need no file: they check the numbers derived from
 * settings, such as the view's side and the change interval.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/derived.h"
#include "settings/password_store.h"
#include "settings/settings.h"
#include "platform/runtime/file_open.h"
#include "platform/runtime/profile.h"
#include "tests/support/settings_folder.h"

namespace klvr {
namespace {

// folder_ is a reference into settings_, so settings_ has to stay declared before it.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { SetSettingsFile(""); }
    // The body holds key lines without a section heading. It replaces what an earlier call stored:
    // a case that stores an empty body relies on finding no key from the case before.
    void Store(const std::string& body) { settings_.WriteSettings(body); }
    std::string FileText() {
        std::ifstream in(folder_ / "KLVR.INI");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    testing::ScopedSettingsFolder settings_{"klvr-settings"};
    const std::filesystem::path& folder_ = settings_.path();
};

TEST_F(SettingsTest, EveryValueTakesItsDefaultWithoutAFile) {
    const SaverSettings s = ReadSaverSettings();
    // Both arrays list the fields in the same order, and a failure prints the index alone. A new
    // field has to go into both at the same position.
    const int16_t got[] = {s.Object, s.Sparkles, s.Roll, s.Pitch, s.Yaw,  s.Zoom,  s.Move, s.Bounce, s.Solid, s.Rings,
                           s.Sides,  s.Size,     s.Aspect, s.RandomImage, s.Type, s.Color, s.Wrap, s.Mirror, s.UsePW};
    const int16_t expected[] = {1, 1, 1, 1, 1, 0, 1, 1, 0, 10, 10, 8, 0, 0, 1, 0, 1, 1, 0};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(got[i], expected[i]) << i;
    EXPECT_EQ(s.FileName, "FACE.BMP");
    EXPECT_EQ(s.Message, "");
    EXPECT_EQ(s.Sight, "");
}

TEST_F(SettingsTest, NumbersFollowTheDecimalConversionAndMissingFieldsTakeTheirDefault) {
    // Covers extra fields, a missing tail, blanks and signs before digits, text after them, an
    // empty value and one without digits. The fifth number of Attitude has no field and is
    // ignored.
    Store("Attitude=1 1 1 0 9\nMovement=0\nStats=  -3   +7 junk\nSize=\nAspect=-12\nType=abc\nColor=9x\n"
          "Attributes=0 1\nObjects=70000 1\n");
    const SaverSettings s = ReadSaverSettings();
    EXPECT_EQ(s.Roll, 1);
    EXPECT_EQ(s.Zoom, 0);
    EXPECT_EQ(s.Move, 0);
    EXPECT_EQ(s.Bounce, 1);  // missing: default
    EXPECT_EQ(s.Solid, 0);
    EXPECT_EQ(s.Rings, -3);
    EXPECT_EQ(s.Sides, 7);
    EXPECT_EQ(s.Size, 8);    // present but empty: default
    EXPECT_EQ(s.Aspect, -12);
    // "abc" holds no digits, so the default 1 applies and not 0.
    EXPECT_EQ(s.Type, 1);
    EXPECT_EQ(s.Color, 9);
    EXPECT_EQ(s.Wrap, 0);
    EXPECT_EQ(s.Mirror, 1);
    // 70000 doesn't fit and wraps to 4464.
    EXPECT_EQ(s.Object, int16_t(70000 - 65536));  // a 16-bit field
}

TEST_F(SettingsTest, TheSaverTakesTheWholeFileNameAndReadsThePasswordOnlyWhenUsed) {
    const std::string longName = "/home/ana/" + std::string(4000, 'd') + "/cat.jpg";
    struct Case {
        std::string stored, used;
    };
    // Blanks around the name are dropped, but the two blanks inside it stay, as do backslashes and
    // letters outside ASCII.
    const Case cases[] = {
        {"C:\\MY PICS\\A.BMP", "C:\\MY PICS\\A.BMP"},
        {"/home/ana/My Photos/cat.jpg", "/home/ana/My Photos/cat.jpg"},
        {"   /home/ana/two  blanks inside.png  \t", "/home/ana/two  blanks inside.png"},
        {"/home/ana/Fotos/Grüße aus Köln.jpeg", "/home/ana/Fotos/Grüße aus Köln.jpeg"},
        {longName, longName},
    };
    // 10 + 4000 + 8 characters: long, yet below the 4095 that the comparison allows, so this name
    // must come back uncut.
    ASSERT_EQ(longName.size(), 4018u);
    for (const Case& c : cases) {
        Store("FileName=" + c.stored + "\nSight=xyz\nMessage=File not found!\n");
        const SaverSettings s = ReadSaverSettings();
        EXPECT_EQ(s.FileName, c.used.substr(0, 4095));
        // The body has no UsePW, which then defaults to 0, so the password isn't handed out
        // although the file holds one.
        EXPECT_EQ(s.Sight, "");
    }
    Store("UsePW=1\nSight=xyz\n");
    EXPECT_EQ(ReadSaverSettings().Sight, "xyz");
}

TEST_F(SettingsTest, TheLibraryKeysReadAsNumbersWithTheirDefaults) {
    EXPECT_EQ(ReadSaverSettings().Subfolders, 0);
    EXPECT_EQ(ReadSaverSettings().ChangeEvery, 0);
    // Blanks before the number and the unit after it are skipped: the result is 90.
    Store("Subfolders=1\nChangeEvery=  90 s\n");
    EXPECT_EQ(ReadSaverSettings().Subfolders, 1);
    EXPECT_EQ(ReadSaverSettings().ChangeEvery, 90);
    Store("Subfolders=yes\nChangeEvery=\n");
    EXPECT_EQ(ReadSaverSettings().Subfolders, 0);
    EXPECT_EQ(ReadSaverSettings().ChangeEvery, 0);
}

TEST(Derived, ChangeIntervalIsOffAtZeroAndBelowAndAtLeastTenSeconds) {
    // Zero and negative values switch the change off, 1 to 9 are raised to 10, and larger values
    // pass unchanged up to the 16-bit maximum.
    const std::pair<int16_t, int16_t> cases[] = {{0, 0}, {-1, 0}, {-32768, 0}, {1, 10}, {9, 10},
                                                 {10, 10}, {11, 11}, {300, 300}, {32767, 32767}};
    for (auto [stored, seconds] : cases) EXPECT_EQ(ChangeIntervalSeconds(stored), seconds) << stored;
}

TEST_F(SettingsTest, DialogWritesTheFourteenKeysInOrderOnAFreshFile) {
    SaverSettings s = ReadSaverSettings();
    s.Aspect = -10;
    s.FileName = "/home/me/Pictures/face.bmp";
    s.Type = 3;
    s.ChangeEvery = 300;
    WriteDialogSettings(s);
    // Comparing the whole text fixes the order, the spacing and the section heading. Neither
    // Message nor Sight is among the keys written.
    EXPECT_EQ(FileText(),
              "[ScreenSaver.Kelvaroon]\n"
              "Objects=1 1\nAttitude=1 1 1 0\nMovement=1 1 0\nStats=10 10\nSize=8\nAspect=-10\nRandomImage=0\n"
              "Subfolders=0\nChangeEvery=300\nType=3\nColor=0\nAttributes=1 1\nFileName=/home/me/Pictures/face.bmp\nUsePW=0\n");
}

TEST_F(SettingsTest, DialogKeepsOtherKeysAndStoresTheFileNameAsTyped) {
    Store("Message=Successful Load!\nSize=3\n");
    SaverSettings s = ReadSaverSettings();
    s.FileName = "/media/Ana's Disk/" + std::string(3000, 'a') + "/猫 Cat.JPEG";
    WriteDialogSettings(s);
    EXPECT_EQ(ReadSettingText("Message", ""), "Successful Load!");
    // The name is over 3000 bytes long, so the read is given the path-sized limit.
    EXPECT_EQ(ReadSettingText("FileName", "", kPathBuffer), s.FileName);
    EXPECT_EQ(ReadSaverSettings().FileName, s.FileName);
    // Survives because the structure was read from the file before it was written back.
    EXPECT_EQ(ReadSaverSettings().Size, 3);
}

// "UsePW" 1 is written only while "Sight" holds a checkable password: the one it was set with, or
// another writer's newer one.
TEST_F(SettingsTest, ProtectionIsWrittenOnOnlyBesideACheckablePassword) {
    const std::string mine = HashPassword("mine"), theirs = HashPassword("theirs");
    const struct {
        const char* what;
        std::string checked;  // the password the dialog checked
        std::string inFile;   // "Sight" in the file when OK writes ("-": none)
        const char* usePW;
    } cases[] = {
        {"the password set", mine, mine, "1"},
        {"another writer's new password", mine, theirs, "1"},
        {"nothing checked", "", mine, "0"},
        {"the password gone meanwhile", mine, "-", "0"},
        {"an unreadable value meanwhile", mine, "$argon2id$broken", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Store(c.inFile == "-" ? std::string() : "Sight=" + c.inFile + "\n");
        SaverSettings s = ReadSaverSettings();
        s.UsePW = 1;
        // Plays the dialog's part: protection is wanted, and this is the password it checked. The
        // writer then needs a password here and a readable one in the file, but they may differ:
        // with `mine` checked and `theirs` stored, the result is still 1.
        s.Sight = c.checked;
        // Storing protection as off still counts as a successful write.
        EXPECT_EQ(WriteDialogSettings(s), 0);
        EXPECT_EQ(ReadSettingText("UsePW", ""), c.usePW);
        EXPECT_EQ(ReadSettingText("Sight", "-", kSightBuffer), c.inFile);  // never changed by OK
    }
}

// Counts the opens of KLVR.INI in the settings folder while `read` runs.
int OpensDuring(const std::filesystem::path& folder, const std::function<void()>& read) {
    // The folder is watched, not the file, so the events carry the file's name and the watch works
    // whether or not the file exists yet. Non-blocking mode lets the reading loop below end once
    // the queue is empty, instead of waiting for more.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The -1 can't be mistaken for a count, so a failed watch fails the caller's comparison.
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_OPEN) < 0) return -1;
    read();
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            // An event about the folder itself has a length of 0 and no name, so the length is
            // tested first.
            opens += event->len && std::string(event->name) == "KLVR.INI";
            // Records vary in size: the fixed part is followed by `len` bytes of padded name.
            p += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    return opens;
}

TEST_F(SettingsTest, EverySettingIsTakenFromOneReadOfTheFile) {
    Store("UsePW=1\nSight=xyz\nLegacyMask=7\nFileName=A.BMP\n");
    SaverSettings s{};
    // With a single open, UsePW, Sight and LegacyMask come from the same state of the file;
    // separate reads could mix two states if another writer replaced it in between.
    EXPECT_EQ(OpensDuring(folder_, [&] { s = ReadSaverSettings(); }), 1);
    EXPECT_EQ(s.Sight, "xyz");
    EXPECT_EQ(s.LegacyMask, 7);
    EXPECT_EQ(s.FileName, "A.BMP");
    EXPECT_EQ(s.FileError, 0);
}

TEST_F(SettingsTest, AFileTooBigToBeSettingsGivesTheDefaultsAndSaysWhy) {
    // The filler alone reaches the limit, and the keys before it push the file past it. As they
    // stand at the front, a reader that merely stopped at the limit would report Size 3 instead of
    // the default 8.
    Store("UsePW=1\nSight=xyz\nSize=3\n" + std::string(size_t(platform::kMaxProfileBytes), ';') + "\n");
    EXPECT_EQ(ProbeSettingsFile(), EFBIG);
    const SaverSettings s = ReadSaverSettings();
    EXPECT_EQ(s.FileError, EFBIG);
    EXPECT_EQ(s.Size, 8);
    // The 0 is a default, not the user's choice, so FileError has to be looked at before UsePW is
    // believed.
    EXPECT_EQ(s.UsePW, 0);
    EXPECT_EQ(StoredPasswordState(s), PasswordState::Unreadable);  // protection may have been asked
    Store("Size=3\n");
    EXPECT_EQ(ProbeSettingsFile(), 0);
}

// What stands in the settings file's place and is no regular file cannot say whether protection was
// asked: refused like a file that cannot be read, and a password state that lets nobody through.
TEST_F(SettingsTest, WhatIsNoRegularFileIsRefusedLikeAnUnreadableOne) {
    namespace fs = std::filesystem;
    const fs::path ini = folder_ / "KLVR.INI", target = folder_ / "real.ini";
    {
        std::ofstream out(target);
        // Says plainly that protection is off, so the link to this file must give Off and not
        // Unreadable.
        out << "[ScreenSaver.Kelvaroon]\nUsePW=0\n";
    }
    const struct {
        const char* what;
        std::function<void()> make;
        int probe;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); }, platform::kNotRegularFile},
        {"a folder", [&] { fs::create_directory(ini); }, EISDIR},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", ini); }, platform::kNotRegularFile},
        {"a link to a folder", [&] { fs::create_directory_symlink("/tmp", ini); }, EISDIR},
        {"a link to a regular file", [&] { fs::create_symlink(target, ini); }, 0},
        {"no file", [] {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link itself and not what it points to, so neither /tmp nor the target is
        // touched when the next case clears the place.
        fs::remove_all(ini);
        c.make();
        // An ordinary blocking open of a FIFO without a writer waits for ever, and /dev/zero has
        // no end, so the kind of file must be settled before its contents are read.
        EXPECT_EQ(ProbeSettingsFile(), c.probe);
        const SaverSettings s = ReadSaverSettings();
        EXPECT_EQ(StoredPasswordState(s), c.probe ? PasswordState::Unreadable : PasswordState::Off);
    }
    fs::remove_all(ini);
}

TEST(Derived, ViewSizeTintAndExtentsFollowTheirTables) {
    // The side is 320 - 18 x (15 - setting), and at least 40: 8 gives 320 - 126 = 194, 0 gives 50,
    // and -1 would give 32, so 40.
    const std::pair<int16_t, int16_t> sizes[] = {{8, 194}, {15, 320}, {0, 50}, {-1, 40}, {17, 356}};
    for (auto [setting, side] : sizes) EXPECT_EQ(ObjectSizeFromSetting(setting), side) << setting;
    // Far outside the scale the side is taken as a 16-bit value before the minimum: 320 - 18 x 1915 =
    // -34 150 becomes 31 386; 320 + 18 x 1885 = 34 250 becomes -31 286, so the minimum 40.
    EXPECT_EQ(ObjectSizeFromSetting(-1900), 31386);
    EXPECT_EQ(ObjectSizeFromSetting(1900), 40);
    // Another step: 320 - 10 x (15 - 8).
    EXPECT_EQ(ObjectSizeFromSetting(8, 10), 250);
    // 320 - 30 x 15 is -130, so the minimum applies.
    EXPECT_EQ(ObjectSizeFromSetting(0, 30), 40);
    const int16_t tints[] = {4, 2, 1, 5, 3, 7};
    for (int16_t c = 0; c < 6; ++c) EXPECT_EQ(TintFromColor(c), tints[c]);
    struct Case {
        int16_t aspect, a, b;
    };
    // One extent shrinks by 30 for each unit while the other stays at 340: 3 takes 90 from A, and
    // -10 takes 300 from B.
    for (Case c : {Case{0, 340, 340}, Case{3, 250, 340}, Case{-10, 340, 40}, Case{1, 310, 340}, Case{-5, 340, 190}}) {
        const Extents e = ExtentsFromAspect(c.aspect);
        EXPECT_EQ(e.A, c.a) << c.aspect;
        EXPECT_EQ(e.B, c.b) << c.aspect;
    }
}

}  // namespace
}  // namespace klvr
