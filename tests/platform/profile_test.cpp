#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/profile.h"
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
    struct stat st {};
    ASSERT_EQ(::stat((folder_ / "T.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder_)) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(ProfileTest, AbsoluteNamesAreTakenAsTheyAre) {
    const std::string path = (folder_ / "sub" / "abs.ini").string();
    std::filesystem::create_directories(folder_ / "sub");
    WritePrivateProfileString("Sec", "K", "v", path.c_str());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(platform::ResolveInWindowsDirectory("FACE.BMP"), (folder_ / "FACE.BMP").string());
}

}  // namespace
