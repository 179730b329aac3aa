#include "settings/sealed_password.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include <sodium.h>

#include "platform/runtime/secure_memory.h"

namespace klvr {

namespace {

// The file holds one byte of mask, then "Sight"; no value of "Sight" a settings file gives is
// this long.
constexpr size_t kLongest = 4096;
constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

}  // namespace

int SealPassword(const std::string& sight, uint8_t legacyMask) {
    if (sight.empty() || sight.size() >= kLongest) {
        errno = EINVAL;
        return -1;
    }
    const int fd = memfd_create("klvr-sight", MFD_ALLOW_SEALING | MFD_CLOEXEC);
    if (fd < 0) return -1;
    const char mask = char(legacyMask);
    const bool kept = write(fd, &mask, 1) == 1 && write(fd, sight.data(), sight.size()) == ssize_t(sight.size()) &&
                      fcntl(fd, F_ADD_SEALS, kSeals) == 0;
    if (!kept) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool ReadSealedPassword(int fd, SealedPassword& out) {
    platform::SecureClear(out.sight);
    out.legacyMask = 0;
    // Only a file nobody can change any more is the one klvr sealed.
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & kSeals) != kSeals) return false;
    char buffer[kLongest + 1];
    const ssize_t got = pread(fd, buffer, sizeof buffer, 0);
    const bool ok = got >= 2 && size_t(got) <= kLongest;
    if (ok) {
        out.legacyMask = uint8_t(buffer[0]);
        out.sight.assign(buffer + 1, size_t(got) - 1);
    }
    sodium_memzero(buffer, sizeof buffer);
    return ok;
}

}  // namespace klvr
