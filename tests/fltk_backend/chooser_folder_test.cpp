// Where the file chooser opens.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/backend/fltk/chooser_folder.h"

namespace platform::fltk {
namespace {

// Both tests hand home_ and config_ to the functions under test, so the expected paths lie in a
// throwaway tree, not in the real user's home.
class ChooserFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/klvr-chooser-XXXXXX";
        // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array
        // and is copied to home_ only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        config_ = home_ + "/.config";
        std::filesystem::create_directories(config_);
        std::filesystem::create_directories(home_ + "/Bilder");
        std::filesystem::create_directories(home_ + "/photos/2024");
        // A value inherited from the session would answer in the cases that expect an empty
        // result.
        unsetenv("XDG_PICTURES_DIR");
    }
    void TearDown() override {
        unsetenv("XDG_PICTURES_DIR");
        std::filesystem::remove_all(home_);
    }
    // Opening truncates the file, so each call replaces the last text; the temporary stream closes
    // at the end of the statement, before a folder is looked up.
    void Dirs(const std::string& text) { std::ofstream(config_ + "/user-dirs.dirs") << text; }

    std::string home_, config_;
};

TEST_F(ChooserFolderTest, ThePicturesFolderAsTheUserFoldersNameIt) {
    struct Case {
        const char* file;
        std::string expected;
    };
    const Case cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         home_ + "/Bilder"},
        {"XDG_PICTURES_DIR=\"" , ""},
        {"  XDG_PICTURES_DIR=\"ABSOLUTE\"\n", home_ + "/photos/2024"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},                 // the home folder: switched off
        {"XDG_PICTURES_DIR=\"$HOME\"\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/Missing\"\n", ""},          // not there
        {"#XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", ""},          // a comment
        {"XDG_PICTURES_DIR=\"relative/Bilder\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.file;
        // The temporary path is known only at run time, so the 8 letters of the placeholder are
        // swapped for it here.
        if (const auto at = text.find("ABSOLUTE"); at != std::string::npos) text.replace(at, 8, home_ + "/photos/2024");
        Dirs(text);
        EXPECT_EQ(PicturesFolder(home_, config_), c.expected) << c.file;
    }
    // Without the file's word, the environment's.
    Dirs("");
    // The user-dirs.dirs file is empty by now, so only the environment can name Bilder; TearDown
    // unsets it again for the next test.
    setenv("XDG_PICTURES_DIR", (home_ + "/Bilder").c_str(), 1);
    EXPECT_EQ(PicturesFolder(home_, config_), home_ + "/Bilder");
}

TEST_F(ChooserFolderTest, ThePhotosFolderThenThePicturesFolderThenHome) {
    Dirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(ChooserStartFolder(home_ + "/photos/2024", home_, config_), home_ + "/photos/2024");
    // SetUp never makes "gone", so a missing photos folder falls through just as the empty one
    // below does.
    EXPECT_EQ(ChooserStartFolder(home_ + "/gone", home_, config_), home_ + "/Bilder");
    EXPECT_EQ(ChooserStartFolder("", home_, config_), home_ + "/Bilder");
    Dirs("");
    EXPECT_EQ(ChooserStartFolder("", home_, config_), home_);
}

}  // namespace
}  // namespace platform::fltk
