// Where the program's own data (the default photo, the help file) is found.
#pragma once

#include <string>
#include <vector>

namespace platform {

// In order: the installed data beside the running program (<bin>/../share/klvr), the folder the
// build was configured to install into, and the source tree's data folders.
std::vector<std::string> ProgramDataFolders();

}  // namespace platform
