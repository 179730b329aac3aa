// Private profile (INI) files. A name without a directory lives in the platform's Windows directory,
// which is the program's configuration folder.
#pragma once

#include <string>

#include "platform/runtime/handles.h"

// Copies the value (or `defaultText` when the file, section or key is missing) into `buffer`,
// cut to size - 1 characters. Returns the number of characters copied.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* buffer, int size,
                            const char* fileName);
// Replaces the key's value in place, or appends the key at the end of its section, creating file and
// section as needed. A null value removes the key. Written atomically: temporary file in the same
// folder, then rename; through a symbolic link, the file it names is replaced. A path naming
// anything but a regular file (or nothing) is refused and left untouched, and no folder is made
// but the program's own. A byte-order mark and CR LF line endings are kept.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

namespace platform {

// The configuration folder: the override when one is set, else OwnSettingsFolder().
std::string WindowsDirectory();
// The program's own settings folder: $XDG_CONFIG_HOME/klvr, or ~/.config/klvr.
std::string OwnSettingsFolder();
// True when `folder` is a folder; creates it (mode 0700) only when it is the program's own.
bool EnsureSettingsFolder(const std::string& folder);
// Overrides the folder (tools and tests); an empty text restores the default.
void SetWindowsDirectory(const std::string& folder);
// A relative name is taken inside the Windows directory; an absolute one as it is.
std::string ResolveInWindowsDirectory(const std::string& name);

}  // namespace platform
