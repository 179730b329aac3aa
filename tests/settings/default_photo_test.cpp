// The default photo for a new user: copied into the program's own settings folder, which is made
// readable by its owner only; no other folder is ever made for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/runtime/profile.h"
#include "settings/default_photo.h"
#include "tests/support/settings_folder.h"

namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

class DefaultPhotoFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        hadXdg_ = saved != nullptr;
        if (saved) savedXdg_ = saved;
        ::setenv("XDG_CONFIG_HOME", (scratch_.path() / "config").c_str(), 1);
    }
    void TearDown() override {
        if (hadXdg_) ::setenv("XDG_CONFIG_HOME", savedXdg_.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
    }
    klvr::testing::ScopedSettingsFolder scratch_{"klvr-default-photo"};
    bool hadXdg_ = false;
    std::string savedXdg_;
};

TEST_F(DefaultPhotoFolder, AFreshAccountGetsItsOwnFolderWithMode0700AndThePhoto) {
    platform::SetWindowsDirectory("");  // the program's own folder, under the missing base
    ASSERT_TRUE(klvr::EnsureDefaultPhoto());
    const fs::path own = scratch_.path() / "config" / "klvr";
    EXPECT_TRUE(fs::is_regular_file(own / "FACE.BMP"));
    EXPECT_EQ(ModeOf(scratch_.path() / "config"), 0700u);
    EXPECT_EQ(ModeOf(own), 0700u);
    EXPECT_TRUE(klvr::EnsureDefaultPhoto());  // already there: nothing to do
}

TEST_F(DefaultPhotoFolder, NoFolderIsMadeThatIsNotTheProgramsOwn) {
    const fs::path elsewhere = scratch_.path() / "not" / "ours";
    platform::SetWindowsDirectory(elsewhere.string());
    EXPECT_FALSE(klvr::EnsureDefaultPhoto());
    EXPECT_FALSE(fs::exists(scratch_.path() / "not"));
    EXPECT_FALSE(fs::exists(scratch_.path() / "config"));
}

}  // namespace
