/*
 * Lists candidate folders from the running executable's path and compile-time settings, without
 * checking that they exist.
 */
#include "platform/data_folders.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::vector<std::string> ProgramDataFolders() {
    namespace fs = std::filesystem;
    std::vector<std::string> folders;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // Goes up twice: /opt/bin/tool leaves /opt; on failure this entry is skipped.
    if (!error) folders.push_back((program.parent_path().parent_path() / KLVR_DATA_SUBDIR).string());
    folders.push_back(KLVR_INSTALLED_DATA_DIR);
    folders.push_back(KLVR_SOURCE_DATA_DIR);
    folders.push_back(KLVR_SOURCE_DATA_DIR "/help");
    return folders;
}

}  // namespace platform
