#include "platform/runtime/profile.h"

#include "platform/runtime/file_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/runtime/secure_memory.h"
#include "platform/runtime/test_hooks.h"

namespace {

std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// A profile file as found: its lines without their endings, and what to give back on writing.
struct ProfileText {
    bool bom = false;           // starts with a UTF-8 byte-order mark
    std::vector<std::string> lines;
    std::vector<bool> crlf;     // per line: ended in CR LF
    bool newCrlf = false;       // ending of lines we add: that of the file's first line
};

constexpr char kBom[] = "\xEF\xBB\xBF";

// 0 when the file was read or does not exist (an empty profile); else the errno of why it cannot be
// read as a profile (not a regular file, unreadable, too big).
int ReadProfile(const std::string& path, ProfileText& text, bool* exists = nullptr) {
    text = ProfileText{};
    if (exists) *exists = false;
    const int fd = platform::OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    if (exists) *exists = true;
    std::string content;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int why = errno;
            ::close(fd);
            return why;
        }
        if (n == 0) break;
        content.append(chunk, size_t(n));
        // Read no further than the limit, even from a file that grows while we read.
        if (content.size() > size_t(platform::kMaxProfileBytes)) {
            ::close(fd);
            return EFBIG;
        }
    }
    ::close(fd);
    size_t pos = 0;
    if (content.compare(0, 3, kBom) == 0) {
        text.bom = true;
        pos = 3;
    }
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        const bool terminated = end != std::string::npos;
        if (!terminated) end = content.size();
        std::string line = content.substr(pos, end - pos);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        if (text.lines.empty()) text.newCrlf = cr && terminated;
        text.lines.push_back(std::move(line));
        text.crlf.push_back(terminated ? cr : text.newCrlf);  // a last line without end: like the first
        pos = end + 1;
    }
    return 0;
}

void InsertLine(ProfileText& text, size_t at, std::string line) {
    text.lines.insert(text.lines.begin() + std::ptrdiff_t(at), std::move(line));
    text.crlf.insert(text.crlf.begin() + std::ptrdiff_t(at), text.newCrlf);
}

std::string Content(const ProfileText& text) {
    std::string content = text.bom ? kBom : "";
    for (size_t i = 0; i < text.lines.size(); ++i) content += text.lines[i] + (text.crlf[i] ? "\r\n" : "\n");
    return content;
}

// Section header name, or false when the line is not a header.
bool SectionName(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty() && key[0] != ';';
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names, through any chain of symbolic links; a dangling link gives the
// missing file it names. Empty for a loop.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> target(size_t(info.st_size > 0 ? info.st_size : 255) + 2);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0) return {};
        const std::string link(target.data(), size_t(n));
        if (link.empty()) return {};
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    return {};
}

// Temporary files are named ".<file>.tmp-<pid>-XXXXXX", so a later write can tell which ones a
// killed writer left; this is the part before the pid, for writing them and for finding them.
std::string TempPrefix(const std::string& target) { return "." + BaseOf(target) + ".tmp-"; }

void RemoveStaleTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string prefix = TempPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        if (end == name.c_str() + prefix.size() || *end != '-' || std::strlen(end + 1) != 6) continue;
        // A live writer's file stays; ours cannot be in use, our writes being one after another.
        if (pid > 0 && pid != long(::getpid()) && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)) continue;
        stale.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    for (const std::string& path : stale) ::unlink(path.c_str());
}

// 0 or the errno of the step that failed. `mode`: the permissions the new file takes.
int WriteAtomically(const std::string& target, const std::string& content, mode_t mode) {
    const std::string folder = FolderOf(target);
    RemoveStaleTemporaries(target);
    std::string temp = folder + "/" + TempPrefix(target) + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created readable by the owner only
    if (fd < 0) return errno;
    auto fail = [&](int why) {
        ::close(fd);
        ::unlink(temp.c_str());
        return why;
    };
    // A file replaced keeps the mode its owner gave it.
    if (mode != 0600 && ::fchmod(fd, mode) != 0) return fail(errno);
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int why = errno;
        ::unlink(temp.c_str());
        return why;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int why = errno;
        ::unlink(temp.c_str());
        return why;
    }
    // The rename itself survives a crash once the folder is on disk.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return 0;
}

// The writers' lock, held while the descriptor is open.
class WriterLock {
public:
    explicit WriterLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        struct stat info;
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            error_ = platform::kNotRegularFile;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                return;
            }
        }
    }
    ~WriterLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// Applies one change to the section; false when an expected value does not match.
bool ApplyChange(ProfileText& text, const std::string& section, const platform::ProfileChange& change) {
    std::vector<std::string>& lines = text.lines;
    const std::string entry = change.key + "=" + change.value.value_or("");
    int sectionStart = -1, lastKeyLine = -1, keyLine = -1;
    std::string current;
    for (int i = 0; i < int(lines.size()); ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            if (sectionStart >= 0) break;
            if (EqualIgnoringCase(name, section)) sectionStart = lastKeyLine = i;
        } else if (sectionStart >= 0 && KeyLine(lines[i], k, v)) {
            lastKeyLine = i;
            if (EqualIgnoringCase(k, change.key)) {
                keyLine = i;
                current = v;
                break;
            }
        }
    }
    if (change.expected && (keyLine < 0 || current != *change.expected)) return false;
    if (keyLine >= 0) {
        if (change.value) {
            lines[keyLine] = entry;
        } else {
            lines.erase(lines.begin() + keyLine);
            text.crlf.erase(text.crlf.begin() + keyLine);
        }
    } else if (!change.value) {
        return true;
    } else if (sectionStart >= 0) {
        InsertLine(text, size_t(lastKeyLine + 1), entry);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) InsertLine(text, lines.size(), "");
        InsertLine(text, lines.size(), "[" + section + "]");
        InsertLine(text, lines.size(), entry);
    }
    return true;
}

// The file a profile name finally names; empty for a link loop.
std::string TargetOf(const char* fileName) { return FollowLinks(platform::ResolveInWindowsDirectory(fileName)); }

}  // namespace

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName) {
    if (!section || !key) {
        errno = EINVAL;
        return 0;
    }
    platform::ProfileChange change{key, value ? std::optional<std::string>(value) : std::nullopt, std::nullopt};
    const int error = platform::WriteProfile(section, {change}, fileName);
    errno = error;
    return error == 0 ? 1 : 0;
}

namespace platform {

ProfileSnapshot ProfileSnapshot::Read(const char* fileName) {
    ProfileSnapshot snapshot;
    if (!fileName) return snapshot;
    // Through a symbolic link to the file it names, as the writer goes.
    snapshot.path_ = TargetOf(fileName);
    if (snapshot.path_.empty()) {
        snapshot.path_ = ResolveInWindowsDirectory(fileName);
        snapshot.error_ = ELOOP;
        return snapshot;
    }
    ProfileText text;
    snapshot.error_ = ReadProfile(snapshot.path_, text, &snapshot.exists_);
    if (snapshot.error_ == 0) snapshot.lines_ = std::move(text.lines);
    return snapshot;
}

std::optional<std::string> ProfileSnapshot::Find(const char* section, const char* key) const {
    bool inSection = false;
    for (const std::string& line : lines_) {
        std::string name, k, v;
        if (SectionName(line, name)) {
            inSection = EqualIgnoringCase(name, section);
        } else if (inSection && KeyLine(line, k, v) && EqualIgnoringCase(k, key)) {
            return v;
        }
    }
    return std::nullopt;
}

int ProfileSnapshot::Get(const char* section, const char* key, const char* defaultText, char* buffer,
                         int size) const {
    if (!buffer || size <= 0) return 0;
    std::optional<std::string> found = section && key ? Find(section, key) : std::nullopt;
    const std::string result = found ? *found : defaultText ? defaultText : "";
    const size_t n = std::min(result.size(), size_t(size - 1));
    std::memcpy(buffer, result.data(), n);
    buffer[n] = '\0';
    if (found) SecureClear(*found);  // values may be secrets
    return int(n);
}

std::string ProfileLockPath(const char* fileName) {
    const std::string target = fileName ? TargetOf(fileName) : std::string();
    return target.empty() ? std::string() : target + ".lock";
}

int WriteProfile(const char* section, const std::vector<ProfileChange>& changes, const char* fileName) {
    if (!section || !fileName) return EINVAL;
    const std::string path = TargetOf(fileName);
    if (path.empty()) return ELOOP;
    const std::string folder = FolderOf(path);
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 && !EnsureSettingsFolder(folder)) return ENOENT;
    // Refused before anything is made beside it: what is there must be a regular file or nothing.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
    WriterLock lock(path + ".lock");
    if (lock.Error() != 0) return lock.Error();
    ProfileText text;
    bool exists = false;
    if (const int error = ReadProfile(path, text, &exists); error != 0) return error;
    for (const ProfileChange& change : changes)
        if (!ApplyChange(text, section, change)) return ESTALE;
    mode_t mode = 0600;
    if (exists && ::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
    return WriteAtomically(path, Content(text), mode);
}

}  // namespace platform

namespace {

std::string OwnSettingsFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/klvr";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.config/klvr";
}

}  // namespace

namespace platform {

std::string WindowsDirectory() { return FolderOverride().empty() ? OwnSettingsFolder() : FolderOverride(); }

void SetWindowsDirectory(const std::string& folder) { FolderOverride() = folder; }

bool EnsureSettingsFolder(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    const std::string own = OwnSettingsFolder();
    if (folder != own) return false;
    // The configuration base folder too, as a fresh account may not have it yet.
    const std::string base = FolderOf(own);
    if (::stat(base.c_str(), &info) != 0 && ::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ::mkdir(own.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string ResolveInWindowsDirectory(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return WindowsDirectory() + "/" + name;
}

}  // namespace platform
