/*
 * Seeds the settings folder with a starting photo, taken from the first program data folder that
 * yields one; a photo already there is kept.
 */
#include "settings/default_photo.h"

#include <filesystem>
#include <system_error>

#include "platform/runtime/data_folders.h"
#include "platform/runtime/profile.h"

namespace klvr {

bool EnsureDefaultPhoto() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = platform::ResolveInWindowsDirectory("FACE.BMP");
    if (fs::exists(target, error)) return true;
    for (const std::string& folder : platform::ProgramDataFolders()) {
        const fs::path source = fs::path(folder) / "FACE.BMP";
        if (!fs::exists(source, error)) continue;
        // Only the program's own settings folder is ever made (0700: it holds the password).
        if (!platform::EnsureSettingsFolder(target.parent_path().string())) return false;
        if (fs::copy_file(source, target, fs::copy_options::skip_existing, error)) return true;
    }
    // copy_file returns false both on failure and when skip_existing met a file made meanwhile;
    // this last look tells them apart.
    return fs::exists(target, error);
}

}  // namespace klvr
