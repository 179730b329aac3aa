// Where the program's own data (the default photo, the help file) is found.
#pragma once

#include <string>
#include <vector>

namespace platform {

// In order: the data beside the running program (the same relative place as in an install, which
// the build tree mirrors), then the data folder under the prefix the build was configured for.
std::vector<std::string> ProgramDataFolders();

}  // namespace platform
