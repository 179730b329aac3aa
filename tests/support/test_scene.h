// A settings folder of its own and a virtual screen for each engine test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "settings/settings.h"
#include "engine/world.h"
#include "platform/drawing/gdi.h"
#include "platform/runtime/profile.h"
#include "tests/support/settings_folder.h"

namespace klvr::testing {

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSettingsFile("");
        platform::SetScreenSize(640, 480);
        window_ = CreatePlatformWindow(0, 0, 640, 480);
    }
    void TearDown() override { DestroyPlatformWindow(window_); }
    std::string Message() { return ReadSettingText("Message", "<none>"); }

    ScopedSettingsFolder settings_{"klvr-engine"};
    const std::filesystem::path& folder_ = settings_.path();
    HWND window_ = nullptr;
};

}  // namespace klvr::testing
