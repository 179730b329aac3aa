// Private profile (INI) files. A name without a directory lives in the platform's Windows directory,
// which is the program's configuration folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/handles.h"

// Replaces the key's value in place, or appends the key at the end of its section, creating file and
// section as needed. A null value removes the key. Written as platform::WriteProfile writes; on
// failure returns 0 with errno telling why.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName);

namespace platform {

// A file larger than this is no settings file: it is neither read nor written.
inline constexpr long kMaxProfileBytes = 1L << 20;

// A profile file as read at one moment, so that a reader of many keys reads the file once.
class ProfileSnapshot {
public:
    ProfileSnapshot() = default;  // no file: every key takes its default
    static ProfileSnapshot Read(const char* fileName);

    // 0 when the file was read or does not exist; else why it was not read: EFBIG for a file over
    // kMaxProfileBytes, kNotRegularFile or EISDIR for what is no regular file, EACCES, EIO ...
    int Error() const { return error_; }
    bool Exists() const { return exists_; }

    // The key's value in the section (names without regard to case), or nothing.
    std::optional<std::string> Find(const char* section, const char* key) const;
    // Copies the value (or `defaultText` when the section or key is missing) into `buffer`, cut to
    // size - 1 characters. Returns the number of characters copied.
    int Get(const char* section, const char* key, const char* defaultText, char* buffer, int size) const;

private:
    std::string path_;
    int error_ = 0;
    bool exists_ = false;
    std::vector<std::string> lines_;
};

struct ProfileChange {
    std::string key;
    std::optional<std::string> value;     // nothing: the key is removed
    std::optional<std::string> expected;  // when set, the write happens only if the key holds it now
};

// The changes to one section, applied in order in one read-modify-write and written at once. Writers
// hold an flock on "<file>.lock" beside the file they write (released by the kernel if a writer
// dies), so two writers never lose each other's keys. The file is replaced atomically: a temporary
// file in its folder, then rename; through a symbolic link the file it names is replaced, keeping its
// mode. A path naming anything but a regular file (or nothing) is refused and left untouched, and no
// folder is made but the program's own. A byte-order mark and CR LF line endings are kept.
// Returns 0, or the errno of what failed (ESTALE: an expected value did not match; nothing written).
int WriteProfile(const char* section, const std::vector<ProfileChange>& changes, const char* fileName);

// The configuration folder: the override when one is set, else the program's own settings folder,
// $XDG_CONFIG_HOME/klvr or ~/.config/klvr.
std::string WindowsDirectory();
// True when `folder` is a folder; creates it (mode 0700) only when it is the program's own.
bool EnsureSettingsFolder(const std::string& folder);
// Overrides the folder (tools and tests); an empty text restores the default.
void SetWindowsDirectory(const std::string& folder);
// A relative name is taken inside the Windows directory; an absolute one as it is.
std::string ResolveInWindowsDirectory(const std::string& name);

}  // namespace platform
