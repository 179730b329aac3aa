// The stored password as it was when the lock started, in a sealed memory file: klvr hands it to the
// lock, the lock to each prompt. The legacy form's mask goes with it, so that the check needs nothing
// of the settings file, which another program may rewrite or remove while locked.
#pragma once

#include <cstdint>
#include <string>

namespace klvr {

struct SealedPassword {
    std::string sight;       // "Sight" as read at the start, never empty
    uint8_t legacyMask = 0;  // "LegacyMask" as read at the same time
};

// A memory file holding `sight` and `legacyMask`, sealed against any change: its descriptor (close
// on exec), or -1 with errno set. An empty `sight` is refused (EINVAL): there is nothing to check.
int SealPassword(const std::string& sight, uint8_t legacyMask);
// What SealPassword kept in `fd`; false (and `out` empty) when `fd` holds no sealed password.
// The caller wipes `out.sight`.
bool ReadSealedPassword(int fd, SealedPassword& out);

}  // namespace klvr
