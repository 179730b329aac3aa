// A settings folder of the test's own: made fresh, made the configuration folder, removed after.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/runtime/profile.h"
#include "tests/support/scratch_folder.h"

namespace klvr::testing {

class ScopedSettingsFolder {
public:
    explicit ScopedSettingsFolder(const std::string& prefix)
        : path_(MakeScratchFolder(prefix)) {
        platform::SetWindowsDirectory(path_.string());
    }
    ~ScopedSettingsFolder() {
        platform::SetWindowsDirectory("");
        std::filesystem::remove_all(path_);
    }
    ScopedSettingsFolder(const ScopedSettingsFolder&) = delete;
    ScopedSettingsFolder& operator=(const ScopedSettingsFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes KLVR.INI with these lines below the section header.
    void WriteSettings(const std::string& lines) const {
        std::ofstream(path_ / "KLVR.INI") << "[ScreenSaver.Kelvaroon]\n" << lines;
    }

private:
    std::filesystem::path path_;
};

}  // namespace klvr::testing
