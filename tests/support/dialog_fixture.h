// A headless screen, a fresh settings folder and an application for each test; a dialog runs with a
// script of user actions, one per millisecond of the headless clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "platform/backend/headless/headless.h"
#include "platform/backend/headless/headless_dialogs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/framework.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/test_hooks.h"
#include "tests/support/scratch_folder.h"

namespace klvr::testing {

namespace hl = platform::headless;

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetFramework();
        hl::Install(640, 480);
        hl::ResetDialogs();
        folder_ = MakeScratchFolder("klvr-dlg");
        platform::SetWindowsDirectory(folder_.string());
        SetSettingsFile("");
        app_ = std::make_unique<TApplication>("test", "");
    }
    void TearDown() override {
        app_.reset();
        hl::Uninstall();
        platform::ResetFramework();
        platform::SetWindowsDirectory("");
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path IniPath() const { return folder_ / "KLVR.INI"; }
    bool IniExists() const { return std::filesystem::exists(IniPath()); }
    std::vector<std::string> IniLines() const {
        std::vector<std::string> lines;
        std::ifstream in(IniPath());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void Store(const char* key, const char* value) { WritePrivateProfileString(kSection, key, value, SettingsFile()); }
    std::string Stored(const char* key) { return ReadSettingText(key, "<missing>", kPathBuffer); }

    // Each step runs one millisecond after the one before, inside whatever modal loop is running.
    void Script(std::initializer_list<std::function<void()>> steps) {
        for (const auto& step : steps) hl::At(++clock_, step);
    }
    void ScriptAt(DWORD at, std::function<void()> step) { hl::At(at, std::move(step)); }

    std::filesystem::path folder_;
    std::unique_ptr<TApplication> app_;
    DWORD clock_ = 0;
};

}  // namespace klvr::testing
