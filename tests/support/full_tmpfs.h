// A small tmpfs mounted over a test's folder, in a mount namespace of the test process's own, then
// filled: writes there fail as on a full disk. Needs the right to mount (root, or a user namespace).
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace klvr::testing {

class FullTmpfs {
public:
    // Mounts an empty tmpfs of 64 KiB on `folder`; what the folder held is hidden until the end.
    explicit FullTmpfs(const std::filesystem::path& folder) : folder_(folder) {
        if (::unshare(CLONE_NEWNS) != 0) {
            why_ = std::string("unshare: ") + std::strerror(errno);
            return;
        }
        // Nothing mounted here reaches the rest of the system.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
            why_ = std::string("mount: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~FullTmpfs() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    FullTmpfs(const FullTmpfs&) = delete;
    FullTmpfs& operator=(const FullTmpfs&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }

    // Takes every free block: true once a write failed with ENOSPC.
    bool Fill() const {
        const int fd = ::open((folder_ / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        char block[4096];
        std::memset(block, 'f', sizeof block);
        bool full = false;
        for (int i = 0; i < 100000 && !full; ++i) {
            size_t size = sizeof block;
            while (size > 0) {
                const ssize_t n = ::write(fd, block, size);
                if (n >= 0) {
                    size -= size_t(n);
                    continue;
                }
                full = errno == ENOSPC;
                break;
            }
            if (size > 0 && !full) break;
        }
        // The last partial block too: down to single bytes.
        while (full && ::write(fd, block, 1) == 1) {
        }
        ::close(fd);
        return full;
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace klvr::testing
