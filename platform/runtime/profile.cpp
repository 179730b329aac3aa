#include "platform/runtime/profile.h"

#include "platform/runtime/file_open.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// False when the path names something that cannot be read as a profile (not a regular file,
// unreadable). A missing file is an empty profile.
bool ReadProfile(const std::string& path, ProfileText& text) {
    text = ProfileText{};
    const int fd = platform::OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0) return errno == ENOENT;
    std::string content;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        content.append(chunk, size_t(n));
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
    return true;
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

bool WriteAtomically(const std::string& target, const std::string& content) {
    const std::string folder = FolderOf(target);
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 && !platform::EnsureSettingsFolder(folder)) return false;
    RemoveStaleTemporaries(target);
    std::string temp = folder + "/" + TempPrefix(target) + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created readable by the owner only
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself survives a crash once the folder is on disk.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* buffer, int size,
                            const char* fileName) {
    if (!buffer || size <= 0) return 0;
    std::string result = defaultText ? defaultText : "";
    if (section && key && fileName) {
        ProfileText text;
        ReadProfile(platform::ResolveInWindowsDirectory(fileName), text);
        bool inSection = false;
        for (const std::string& line : text.lines) {
            std::string name, k, v;
            if (SectionName(line, name)) {
                inSection = EqualIgnoringCase(name, section);
            } else if (inSection && KeyLine(line, k, v) && EqualIgnoringCase(k, key)) {
                result = v;
                break;
            }
        }
    }
    const size_t n = std::min(result.size(), size_t(size - 1));
    std::memcpy(buffer, result.data(), n);
    buffer[n] = '\0';
    return int(n);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName) {
    if (!section || !key || !fileName) return 0;
    // Through a symbolic link to the file it names, which must be a regular file or missing.
    const std::string path = FollowLinks(platform::ResolveInWindowsDirectory(fileName));
    if (path.empty()) return 0;
    ProfileText text;
    if (!ReadProfile(path, text)) return 0;
    std::vector<std::string>& lines = text.lines;
    const std::string entry = std::string(key) + "=" + (value ? value : "");
    int sectionStart = -1, lastKeyLine = -1, keyLine = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            if (sectionStart >= 0) break;
            if (EqualIgnoringCase(name, section)) sectionStart = lastKeyLine = i;
        } else if (sectionStart >= 0 && KeyLine(lines[i], k, v)) {
            lastKeyLine = i;
            if (EqualIgnoringCase(k, key)) {
                keyLine = i;
                break;
            }
        }
    }
    if (keyLine >= 0) {
        if (value) {
            lines[keyLine] = entry;
        } else {
            lines.erase(lines.begin() + keyLine);
            text.crlf.erase(text.crlf.begin() + keyLine);
        }
    } else if (!value) {
        return 1;
    } else if (sectionStart >= 0) {
        InsertLine(text, size_t(lastKeyLine + 1), entry);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) InsertLine(text, lines.size(), "");
        InsertLine(text, lines.size(), "[" + std::string(section) + "]");
        InsertLine(text, lines.size(), entry);
    }
    return WriteAtomically(path, Content(text)) ? 1 : 0;
}

namespace platform {

std::string WindowsDirectory() { return FolderOverride().empty() ? OwnSettingsFolder() : FolderOverride(); }

void SetWindowsDirectory(const std::string& folder) { FolderOverride() = folder; }

std::string OwnSettingsFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/klvr";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.config/klvr";
}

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
