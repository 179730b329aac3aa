/*
 * Derives the first folder from the target of /proc/self/exe, leaving it out when that link cannot
 * be read; the build-time folder is always added, and neither is checked for existence.
 */
#include "platform/runtime/data_folders.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::vector<std::string> ProgramDataFolders() {
    namespace fs = std::filesystem;
    std::vector<std::string> folders;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) folders.push_back((program.parent_path() / KLVR_DATA_FROM_BIN).lexically_normal().string());
    folders.push_back(KLVR_INSTALLED_DATA_DIR);
    return folders;
}

}  // namespace platform
