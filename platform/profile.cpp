/*
 * Reads and writes single keys of INI-style text files without a cache: each call loads the file
 * into lines and scans them. A read copies the value or the default into the caller's buffer,
 * while a write edits the line list and replaces the file through a temporary one. Both resolve
 * relative names against the same folder, either the override or one derived from the environment.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// While this string is empty, WindowsDirectory falls back to the environment, so setting an empty
// folder removes the override.
std::string& FolderOverride() {
    static std::string folder;
    return folder;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only a to z are folded, whatever the locale; other bytes must match exactly, so accented
        // UTF-8 letters stay case-sensitive.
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

// A missing file yields no lines, so a read gives the default and a write starts a new file.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Section header name, or false when the line is not a header.
bool SectionName(const std::string& line, std::string& name) {
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const size_t close = t.find(']');
    if (close == std::string::npos) return false;
    // For "[ Main ] x" the bracket is at 7, so the six characters " Main " are taken and trimmed
    // to "Main"; text after the bracket is ignored.
    name = Trim(t.substr(1, close - 1));
    return true;
}

// Splits at the first equals sign, so "a = b=c" gives key "a" and value "b=c". Lines with an empty
// key or one starting with a semicolon do not count as keys.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return !key.empty() && key[0] != ';';
}

void MakeFolder(const std::string& folder) {
    std::string partial;
    for (size_t i = 0; i <= folder.size(); ++i) {
        // Makes the parents first: "/a/b" gives "/a", then "/a/b". The test on i skips the root
        // slash, and a folder that already exists just makes mkdir fail harmlessly.
        if (i == folder.size() || (folder[i] == '/' && i > 0)) {
            partial = folder.substr(0, i);
            ::mkdir(partial.c_str(), 0700);
        }
    }
}

bool WriteAtomically(const std::string& path, const std::string& content) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) MakeFolder(path.substr(0, slash));
    // The temporary file sits beside the target because rename cannot cross file systems.
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());  // created readable by the owner only
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        // write may take fewer bytes than asked, so the loop goes on from what is done.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(name.data());
            return false;
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(name.data(), path.c_str()) != 0) {
        ::unlink(name.data());
        return false;
    }
    return true;
}

}  // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultText, char* buffer, int size,
                            const char* fileName) {
    if (!buffer || size <= 0) return 0;
    std::string result = defaultText ? defaultText : "";
    if (section && key && fileName) {
        const std::vector<std::string> lines = ReadLines(platform::ResolveInWindowsDirectory(fileName));
        bool inSection = false;
        for (const std::string& line : lines) {
            std::string name, k, v;
            if (SectionName(line, name)) {
                // Set anew at each header, so a later section with the same name is searched too;
                // the first matching key wins.
                inSection = EqualIgnoringCase(name, section);
            } else if (inSection && KeyLine(line, k, v) && EqualIgnoringCase(k, key)) {
                result = v;
                break;
            }
        }
    }
    // Leaves room for the terminator: "hello" with size 4 becomes "hel" and returns 3.
    const size_t n = std::min(result.size(), size_t(size - 1));
    std::memcpy(buffer, result.data(), n);
    buffer[n] = '\0';
    return int(n);
}

// A null value removes the key, whereas an empty one stores "key=".
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName) {
    if (!section || !key || !fileName) return 0;
    const std::string path = platform::ResolveInWindowsDirectory(fileName);
    std::vector<std::string> lines = ReadLines(path);
    const std::string entry = std::string(key) + "=" + (value ? value : "");
    int sectionStart = -1, lastKeyLine = -1, keyLine = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            if (sectionStart >= 0) break;
            // Starting lastKeyLine at the header puts the first entry of a section without keys
            // directly below it.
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
        if (value) lines[keyLine] = entry;
        else lines.erase(lines.begin() + keyLine);
    } else if (!value) {
        // Removing a key that is not there succeeds without touching the file.
        return 1;
    } else if (sectionStart >= 0) {
        // With the header on index 3, keys on 4 and 5 and a blank line on 6, the entry goes in at
        // 6, keeping the blank line after the section.
        lines.insert(lines.begin() + lastKeyLine + 1, entry);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    std::string content;
    for (const std::string& line : lines) content += line + "\n";
    return WriteAtomically(path, content) ? 1 : 0;
}

namespace platform {

std::string WindowsDirectory() {
    if (!FolderOverride().empty()) return FolderOverride();
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, since the result would depend on the current
    // directory.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/klvr";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : ".") + "/.config/klvr";
}

void SetWindowsDirectory(const std::string& folder) { FolderOverride() = folder; }

std::string ResolveInWindowsDirectory(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    return WindowsDirectory() + "/" + name;
}

}  // namespace platform
