// A settings folder of its own and a 640 x 480 headless screen for each test; the saver window it starts
// brings its own fresh animation and close flag.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "settings/settings.h"
#include "platform/backend/headless/headless.h"
#include "platform/ui/framework.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/system.h"
#include "platform/runtime/test_hooks.h"
#include "shell/animation.h"
#include "shell/photo_library.h"
#include "shell/saver_app.h"
#include "shell/saver_window.h"
#include "tests/support/headless_run.h"
#include "tests/support/settings_folder.h"

namespace klvr::testing {

class SaverTest : public ::testing::Test {
protected:
    void TearDown() override { app_.reset(); }

    // Writes KLVR.INI with these lines below the section header.
    void Settings(const std::string& lines) { settings_.WriteSettings(lines); }

    // Makes the application and its saver window, set up and shown.
    TMyScrnSavWindow& Start() {
        app_ = std::make_unique<TMyScrnSavApp>(kAppName, "");
        EXPECT_TRUE(app_->InitInstance());
        auto* window = dynamic_cast<TMyScrnSavWindow*>(app_->GetMainWindow());
        EXPECT_NE(window, nullptr);
        app_->PumpWaitingMessages();  // the move the shown window hears
        return *window;
    }

    uint32_t Pixel(int x, int y) const { return platform::Screen().pixels[size_t(y) * 640 + x]; }

    ScopedSettingsFolder settings_{"klvr-shell"};
    const std::filesystem::path& folder_ = settings_.path();
    HeadlessRun run_{640, 480};
    // The shuffle of the random pick stays inside the test's folder (hidden, so no walk sees it).
    struct PickStateIn {
        explicit PickStateIn(const std::filesystem::path& folder) { SetPickStateFolder(folder.string()); }
        ~PickStateIn() { SetPickStateFolder(""); }
    } pickState_{folder_ / ".state"};
    std::unique_ptr<TMyScrnSavApp> app_;
};

// Flat and solid: quick to draw, the view moves the same.
inline const char* kQuickObject = "Type=0\nMovement=1 1 1\nAttitude=0 0 0 0\nObjects=1 0\n";

}  // namespace klvr::testing
