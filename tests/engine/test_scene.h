// A settings folder of its own and a virtual screen for each engine test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/settings.h"
#include "engine/world.h"
#include "platform/gdi.h"
#include "platform/profile.h"
#include "texture/texture.h"

namespace klvr::testing {

// Locals of a test body, its Worlds among them, are destroyed before TearDown runs, so the window
// outlives them.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel out of each other's
        // folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("klvr-engine-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        platform::SetWindowsDirectory(folder_.string());
        SetSettingsFile("");
        platform::SetScreenSize(640, 480);
        window_ = CreatePlatformWindow(0, 0, 640, 480);
        // These are globals, so a value left by an earlier test in the same process would carry
        // over.
        ReportErrors = 0;
        LastLoadResult = 0;
    }
    void TearDown() override {
        DestroyPlatformWindow(window_);
        ReportErrors = 0;
        platform::SetWindowsDirectory("");
        std::filesystem::remove_all(folder_);
    }
    // The default tells a key that was never written from one holding "-".
    std::string Message() { return ReadSettingText("Message", "<none>"); }

    std::filesystem::path folder_;
    HWND window_ = nullptr;
};

}  // namespace klvr::testing
