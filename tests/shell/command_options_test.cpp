// Settings given on the command line: the one table parses them, the saver window lays them over
// KLVR.INI, and the file keeps what it held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "shell/command_options.h"
#include "saver_fixture.h"

namespace klvr::testing {
namespace {

// Follows the settings options from an argument list to a running saver: parsing, refusals, the
// help and manual texts, and the effect on a window. Parsing collects what was given and applying
// lays it over a settings object; two helpers wrap one step each, so a test can chain them. The
// last test instead hands the parsed options to SetCommandLineSettings before the saver starts,
// then compares the settings file before and after the run.
CommandLineSettings Parse(std::vector<const char*> args, std::string* error = nullptr) {
    // The parser takes a whole argv, so the program name has to fill the first place or the first
    // option would be taken for it.
    args.insert(args.begin(), "klvr");
    CommandLineSettings out;
    std::string message;
    const bool ok = ParseCommandLineSettings(int(args.size()), args.data(), out, message);
    if (error) *error = ok ? "" : message;
    // A refusal must carry a message and a success must not. A refusal alone does not fail here;
    // the caller learns of it through `error` or from the resulting fields.
    EXPECT_EQ(ok, message.empty()) << message;
    return out;
}

SaverSettings Applied(const CommandLineSettings& given) {
    SaverSettings s{};
    // No case below expects 7, so in these eight fields an option that had no effect shows up as a
    // 7 left standing.
    s.Roll = s.Pitch = s.Yaw = s.Zoom = 7;
    s.Type = s.Size = s.Color = s.Solid = 7;
    s.FileName = "as-stored.bmp";
    ApplyCommandLineSettings(given, s);
    return s;
}

TEST(CommandLineSettings, EachFormSetsItsField) {
    struct Case {
        std::vector<const char*> args;
        // A pointer to member lets one loop check a different field for each case.
        int16_t SaverSettings::*field;
        int16_t expected;
    };
    // The -10 after -aspect is read as its value, not as another option. 15 rings x 12 sides is
    // exactly 180, the largest product accepted.
    const Case cases[] = {
        {{"-size", "3"}, &SaverSettings::Size, 3},
        {{"--size", "15"}, &SaverSettings::Size, 15},
        {{"--size=0"}, &SaverSettings::Size, 0},
        {{"-aspect", "-10"}, &SaverSettings::Aspect, -10},
        {{"-shape", "flat"}, &SaverSettings::Type, 0},
        {{"-shape=custom"}, &SaverSettings::Type, 2},
        {{"-color", "cyan"}, &SaverSettings::Color, 4},
        {{"-color", "grey"}, &SaverSettings::Color, 5},
        {{"-no-roll"}, &SaverSettings::Roll, 0},
        {{"--zoom"}, &SaverSettings::Zoom, 1},
        {{"-solid"}, &SaverSettings::Solid, 1},
        {{"-no-sparkles"}, &SaverSettings::Sparkles, 0},
        {{"-random"}, &SaverSettings::RandomImage, 1},
        {{"-subfolders"}, &SaverSettings::Subfolders, 1},
        {{"--no-subfolders"}, &SaverSettings::Subfolders, 0},
        {{"-no-random"}, &SaverSettings::RandomImage, 0},
        {{"-no-object"}, &SaverSettings::Object, 0},
        {{"-object"}, &SaverSettings::Object, 1},
        {{"--mirror"}, &SaverSettings::Mirror, 1},
        {{"-no-wrap"}, &SaverSettings::Wrap, 0},
        // Only a switch has a "no-" form.
        {{"-size", "4", "-no-size"}, &SaverSettings::Size, 4},
        {{"-shape", "cube", "--no-shape=flat"}, &SaverSettings::Type, 1},
        {{"-change-every", "60"}, &SaverSettings::ChangeEvery, 60},
        {{"-change-every=0"}, &SaverSettings::ChangeEvery, 0},
        // The dialog's rule: an odd count of sides loses one.
        {{"-sides", "7"}, &SaverSettings::Sides, 6},
        {{"-sides", "3"}, &SaverSettings::Sides, 2},
        {{"-rings", "15", "-sides", "12"}, &SaverSettings::Sides, 12},
        // The later one wins, and words of the mode rule or a daemon's are passed by.
        {{"-root", "-zoom", "--window-id", "0x400001", "-no-zoom", "-fps"}, &SaverSettings::Zoom, 0},
    };
    for (const Case& c : cases) {
        const SaverSettings s = Applied(Parse(c.args));
        EXPECT_EQ(s.*(c.field), c.expected) << c.args[0];
        EXPECT_EQ(s.FileName, "as-stored.bmp") << c.args[0];
    }
    // What no option names stays as read.
    const SaverSettings s = Applied(Parse({"-no-roll"}));
    EXPECT_EQ(s.Pitch, 7);
    EXPECT_EQ(s.Type, 7);
}

TEST(CommandLineSettings, BadValuesAreRefusedWithOneLineNamingTheOption) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    };
    // Each text is a fragment the message must contain. 19 x 10 is 190, so that pair is refused
    // for its product and not for either number. Names are matched by case, so "Red" is no color,
    // and a missing value for -size is worded differently from a bad one.
    const Case cases[] = {
        {{"-size", "16"}, "-size needs a whole number from 0 to 15, not \"16\""},
        {{"-size", "-1"}, "-size needs a whole number from 0 to 15"},
        {{"-size", "8x"}, "not \"8x\""},
        {{"-size", ""}, "-size needs"},
        {{"-size"}, "-size needs 0-15"},
        {{"-aspect", "11"}, "from -10 to 10"},
        {{"-shape", "sphere"}, "-shape needs one of flat|cube|custom, not \"sphere\""},
        {{"-color", "Red"}, "-color needs one of"},
        {{"-roll=1"}, "-roll=1 takes no value"},
        {{"-image"}, "-image needs a photo or a folder"},
        {{"-image", ""}, "-image needs a photo or a folder"},
        {{"-rings", "19", "-sides", "10"}, "rings x sides must be 180 at most"},
        {{"-rings", "1"}, "from 2 to 90"},
        {{"-change-every", "-5"}, "-change-every needs a whole number from 0 to 32767"},
        {{"-change-every", "forever"}, "not \"forever\""},
    };
    for (const Case& c : cases) {
        std::string error;
        Parse(c.args, &error);
        // For an accepted line `error` is empty, so the fragment is not found and the case fails.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.args[0] << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(CommandLineSettings, AFolderIsARandomPickInsideItAndAPathIsTakenFromHere) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("klvr-options-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The folder comes after -no-random and turns the random pick back on. It is given without a
    // trailing slash, and the stored name gains one.
    SaverSettings s = Applied(Parse({"-no-random", "-image", dir.c_str()}));
    EXPECT_EQ(s.FileName, dir.string() + "/");
    EXPECT_EQ(s.RandomImage, 1);
    // The temporary path lives until the end of the full statement, so its pointer stays valid
    // through both helpers. The test creates no photo.jpg: a name is accepted without the file
    // being there.
    s = Applied(Parse({"-image", (dir / "photo.jpg").c_str()}));
    EXPECT_EQ(s.FileName, (dir / "photo.jpg").string());
    // A relative name is the user's, from the folder they are in, not the settings folder.
    s = Applied(Parse({"-image", "photo.jpg"}));
    EXPECT_EQ(s.FileName, (std::filesystem::current_path() / "photo.jpg").string());
    std::filesystem::remove_all(dir);
}

TEST(CommandLineSettings, HelpListsEveryOptionOfTheTable) {
    const std::string help = CommandLineSettingsHelp();
    for (const std::string& name : CommandLineSettingNames()) {
        bool listed = false;
        // A bare substring search would accept an option that is only part of a longer one. The
        // match must follow a space and end at a space, comma or newline; in "--size" the match
        // for "size" starts at the second hyphen and does not count, so the search goes on from
        // the next character.
        for (size_t at = help.find("-" + name); at != std::string::npos && !listed; at = help.find("-" + name, at + 1)) {
            const char after = help[at + name.size() + 1];
            listed = (help[at - 1] == ' ') && (after == ' ' || after == ',' || after == '\n');
        }
        EXPECT_TRUE(listed) << name;
    }
}

// klvr(1) names every option of the table as roff writes it.
TEST(CommandLineSettings, TheManualListsEveryOptionOfTheTable) {
    std::ifstream in(std::string(KLVR_SOURCE_DIR) + "/docs/man/klvr.1.in");
    std::stringstream text;
    text << in.rdbuf();
    const std::string manual = text.str();
    // A file that cannot be opened also reads as empty, so this stops the test before every option
    // is reported as missing.
    ASSERT_FALSE(manual.empty());
    for (std::string name : CommandLineSettingNames()) {
        std::string roff = "\\-";
        // Hyphens inside a name are escaped too: "change-every" is looked for as \-change\-every.
        for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        // The character after the name must end it, or a longer option with the same beginning
        // would pass for this one.
        const bool listed = manual.find(roff + " ") != std::string::npos || manual.find(roff + "\"") != std::string::npos ||
                            manual.find(roff + "\n") != std::string::npos;
        EXPECT_TRUE(listed) << roff;
    }
}

class GivenSettingsTest : public SaverTest {
protected:
    void TearDown() override {
        // The given settings outlast the test that set them, so they are cleared here, also after
        // a failed assertion; otherwise the next saver started in this process would still get
        // them.
        SetCommandLineSettings({});
        SaverTest::TearDown();
    }
};

// The saver shows what the command line says, and the settings file keeps what it held.
TEST_F(GivenSettingsTest, OverrideTheFileForTheRunAndAreNeverWritten) {
    Settings("Objects=1 1\nType=1\nSize=8\nAttitude=1 1 1 0\n");
    const auto file = folder_ / "KLVR.INI";
    const auto read = [&] {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    const std::string before = read();
    // Has to come before Start, whose window is checked for the merged settings. The file's
    // Attitude leaves zoom off and roll on: -zoom changes the first, and Roll, which no option
    // names, stays 1.
    SetCommandLineSettings(Parse({"-root", "-shape", "flat", "-size", "0", "-no-sparkles", "-zoom"}));
    TMyScrnSavWindow& w = Start();
    EXPECT_EQ(w.Settings().Type, 0);
    EXPECT_EQ(w.Settings().Size, 0);
    EXPECT_EQ(w.ObjectWidth(), 50);
    EXPECT_EQ(w.Settings().Sparkles, 0);
    EXPECT_EQ(w.MakerCount(), 0);
    EXPECT_EQ(w.Settings().Zoom, 1);
    EXPECT_EQ(w.Settings().Roll, 1);
    for (int i = 0; i < 30; ++i) app_->IdlePass();
    // Destroying the application first means that anything written at its end is in the file
    // before it is read again.
    app_.reset();
    // The load leaves its result, as every run does; nothing of the command line is there.
    std::string after = read();
    const auto message = after.find("Message=");
    // Removes the whole line with its newline. If no newline follows, npos + 1 wraps to 0 and the
    // count becomes huge, so the erase runs to the end of the text.
    if (message != std::string::npos) after.erase(message, after.find('\n', message) + 1 - message);
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace klvr::testing
