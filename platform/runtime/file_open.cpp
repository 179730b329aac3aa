#include "platform/runtime/file_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// First entry of `directory` (byte order) equal to `name` ignoring case; empty when none.
std::string FindIgnoringCase(const std::string& directory, const std::string& name) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return {};
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir)) {
        if (SameIgnoringCase(name, entry->d_name)) matches.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    if (matches.empty()) return {};
    return *std::min_element(matches.begin(), matches.end());
}

// `directory` and `name` with one slash between them.
std::string Join(const std::string& directory, const std::string& name) {
    std::string out;
    out.reserve(directory.size() + name.size() + 1);
    out.append(directory);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

}  // namespace

std::string ResolvePathIgnoringCase(const std::string& path) {
    if (path.empty() || Exists(path)) return path;
    // Built so far, without a trailing slash except for the root.
    const bool absolute = path[0] == '/';
    std::string resolved(absolute ? 1 : 0, '/');
    std::size_t pos = absolute ? 1 : 0;
    bool matching = true;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(pos, end - pos);
        const bool last = end == path.size();
        if (!component.empty()) {
            const std::string joined = Join(resolved, component);
            if (matching && component != "." && component != ".." && !Exists(joined)) {
                const std::string found = FindIgnoringCase(resolved, component);
                if (found.empty()) {
                    matching = false;
                } else {
                    component = found;
                }
            }
            resolved = Join(resolved, component);
        }
        if (last) {
            if (component.empty() && !resolved.empty() && resolved.back() != '/') resolved += '/';
            break;
        }
        pos = end + 1;
    }
    return resolved;
}

int OpenRegularFile(const char* path, int flags) {
    // Without O_NONBLOCK a FIFO would hold open() until a writer comes; a device is no photo either.
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ENXIO) errno = kNotRegularFile;  // a FIFO without a reader, opened to write
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int why = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
        ::close(fd);
        errno = why;
        return -1;
    }
    // Reads and writes of a regular file never wait; blocking mode is what stdio expects.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::FILE* OpenFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    const bool reading = mode[0] == 'r';
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = reading ? (update ? O_RDWR : O_RDONLY) : (update ? O_RDWR : O_WRONLY) | O_CREAT;
    if (mode[0] == 'w') flags |= O_TRUNC;
    if (mode[0] == 'a') flags |= O_APPEND;
    std::string name = path;
    struct stat info;
    if (::stat(name.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return nullptr;
        const std::string resolved = ResolvePathIgnoringCase(name);
        // Creating a new file: its folders may still have been found ignoring case.
        if (::stat(resolved.c_str(), &info) == 0 || !reading) name = resolved;
        else return nullptr;
    }
    const int fd = OpenRegularFile(name.c_str(), flags);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int why = errno;
        ::close(fd);
        errno = why;
    }
    return file;
}

}  // namespace platform
