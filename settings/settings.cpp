/*
 * Carries the saver's settings between one section of the profile file and SaverSettings. Reading
 * takes one snapshot of the file, fetches each key's text through SettingText and turns it into
 * numbers, a trimmed name or a first word. Writing goes the other way: the fields become texts
 * again and reach the file in a single WriteProfile call, repeated when the stored password has
 * changed meanwhile. The file name is shared state, so a tool has to call SetSettingsFile before
 * the reads and writes that should use its file.
 */
#include "settings/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime/file_open.h"
#include "platform/runtime/profile.h"
#include "settings/password_store.h"

namespace klvr {

namespace {

std::string& SettingsFileName() {
    static std::string name = kSettingsFile;
    return name;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads one number key into its fields; a missing field takes its default from the same table.
void ReadNumbers(const platform::ProfileSnapshot& file, const char* key, const char* defaultText,
                 std::initializer_list<int16_t*> targets) {
    // Four slots fit the longest list passed here, the four fields of "Attitude"; a longer list
    // needs a larger array.
    int16_t fields[4] = {};
    const int count = int(targets.size());
    // The defaults go in first because ParseNumbers leaves alone what it can't convert: "Attitude"
    // stored as "0 1" over "1 1 1 0" gives 0 1 1 0.
    ParseNumbers(defaultText, fields, count);
    ParseNumbers(SettingText(file, key, defaultText).c_str(), fields, count);
    int i = 0;
    for (int16_t* target : targets) *target = fields[i++];
}

// Joins the values with single blanks, the form ParseNumbers reads back: {1, 0, 1} becomes "1 0
// 1".
platform::ProfileChange Numbers(const char* key, std::initializer_list<int> values) {
    std::string text;
    for (int value : values) {
        if (!text.empty()) text += ' ';
        text += std::to_string(value);
    }
    return {key, text, std::nullopt};
}

int WriteDialogKeys(const SaverSettings& s);

}  // namespace

// The pointer leads into the shared string, so it must not be kept across a call of
// SetSettingsFile.
const char* SettingsFile() { return SettingsFileName().c_str(); }
void SetSettingsFile(const std::string& path) { SettingsFileName() = path.empty() ? kSettingsFile : path; }

// Stops at the first thing that is no number: "12abc 5" with two fields stores 12, meets the "a"
// and returns 1.
int ParseNumbers(const char* text, int16_t* fields, int count) {
    const char* p = text;
    int converted = 0;
    for (; converted < count; ++converted) {
        while (*p && IsSpace(*p)) ++p;
        bool negative = false;
        const char* start = p;
        if (*p == '+' || *p == '-') negative = *p++ == '-';
        if (*p < '0' || *p > '9') {
            p = start;
            break;
        }
        // Unsigned arithmetic makes the overflow well defined, and the low 16 bits stay right:
        // 70000 is stored as 4464, 65535 as -1.
        uint32_t value = 0;  // wraps like the 16-bit conversion it stands for
        while (*p >= '0' && *p <= '9') value = value * 10 + uint32_t(*p++ - '0');
        fields[converted] = int16_t(uint16_t(negative ? 0u - value : value));
    }
    return converted;
}

std::string FirstWord(const std::string& text) {
    size_t b = 0;
    while (b < text.size() && IsSpace(text[b])) ++b;
    size_t e = b;
    while (e < text.size() && !IsSpace(text[e])) ++e;
    return text.substr(b, e - b);
}

// Blanks inside stay, so " my photo.png " gives "my photo.png". Text of blanks alone gives an
// empty string, as the second loop stops at b.
std::string TrimBlanks(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b])) ++b;
    while (e > b && IsSpace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string SettingText(const platform::ProfileSnapshot& file, const char* key, const char* defaultText,
                        int bufferSize) {
    std::string buffer(size_t(bufferSize), '\0');
    // The size passed counts the terminator; the length returned then cuts the buffer down to the
    // text itself.
    const int n = file.Get(kSection, key, defaultText, buffer.data(), bufferSize);
    buffer.resize(size_t(n));
    return buffer;
}

std::string ReadSettingText(const char* key, const char* defaultText, int bufferSize) {
    return SettingText(ReadSettingsFile(), key, defaultText, bufferSize);
}

int ProbeSettingsFile() {
    const std::string path = platform::ResolveInWindowsDirectory(SettingsFile());
    struct stat info;
    // No file at all is a normal state, in which the defaults apply, so ENOENT is not reported as
    // a failure.
    if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    // A FIFO, a device or a folder in its place is not read either: it cannot say whether protection
    // was asked.
    if (!S_ISREG(info.st_mode)) return S_ISDIR(info.st_mode) ? EISDIR : platform::kNotRegularFile;
    if (info.st_size > platform::kMaxProfileBytes) return EFBIG;
    return ::access(path.c_str(), R_OK) != 0 ? errno : 0;
}

// ReadSaverSettings keeps the number as stored, so whoever times the photos has to pass it through
// here: 7 gives 10, 45 stays 45.
int16_t ChangeIntervalSeconds(int16_t stored) {
    if (stored <= 0) return 0;
    return stored < kMinChangeEvery ? kMinChangeEvery : stored;
}

platform::ProfileSnapshot ReadSettingsFile() { return platform::ProfileSnapshot::Read(SettingsFile()); }

SaverSettings ReadSaverSettings() { return ReadSaverSettings(ReadSettingsFile()); }

SaverSettings ReadSaverSettings(const platform::ProfileSnapshot& file) {
    SaverSettings s{};
    ReadNumbers(file, "Objects", "1 1", {&s.Object, &s.Sparkles});
    ReadNumbers(file, "Attitude", "1 1 1 0", {&s.Roll, &s.Pitch, &s.Yaw, &s.Zoom});
    ReadNumbers(file, "Movement", "1 1 0", {&s.Move, &s.Bounce, &s.Solid});
    ReadNumbers(file, "Stats", "10 10", {&s.Rings, &s.Sides});
    ReadNumbers(file, "Size", "8", {&s.Size});
    ReadNumbers(file, "Aspect", "0", {&s.Aspect});
    ReadNumbers(file, "RandomImage", "0", {&s.RandomImage});
    ReadNumbers(file, kSubfoldersKey, kSubfoldersDefault, {&s.Subfolders});
    ReadNumbers(file, kChangeEveryKey, kChangeEveryDefault, {&s.ChangeEvery});
    ReadNumbers(file, "Type", "1", {&s.Type});
    ReadNumbers(file, "Color", "0", {&s.Color});
    ReadNumbers(file, "Attributes", "1 1", {&s.Wrap, &s.Mirror});
    // Linux paths hold blanks: the whole value is the name.
    s.FileName = TrimBlanks(SettingText(file, "FileName", "FACE.BMP", kPathBuffer));
    ReadNumbers(file, "UsePW", "0", {&s.UsePW});
    s.Message = FirstWord(SettingText(file, "Message", ""));
    // "UsePW" has to be read before this line. With it at 0, Sight stays empty even if the file
    // holds one.
    if (s.UsePW != 0) s.Sight = SettingText(file, "Sight", "", kSightBuffer);
    int16_t mask = 0;
    ReadNumbers(file, "LegacyMask", "165", {&mask});
    // Keeps the low byte only: 421 gives 165, and -1 gives 255.
    s.LegacyMask = uint8_t(mask & 0xFF);
    s.FileError = file.Error();
    return s;
}

int WriteDialogSettings(const SaverSettings& settings) {
    SaverSettings s = settings;
    // "UsePW" 1 goes in only beside the checkable password it was set with: the write checks that
    // "Sight" still holds it. Another writer's new password may stand there instead: then that one.
    for (int attempt = 0;; ++attempt) {
        // The form is judged again on each round, since Sight may have been replaced by the reread
        // below. Once UsePW has become 0 it stays 0, and the write no longer carries "Sight".
        const PasswordForm form = StoredPasswordForm(s.Sight);
        if (form == PasswordForm::Empty || form == PasswordForm::Unreadable) s.UsePW = 0;
        const int error = WriteDialogKeys(s);
        // Only ESTALE leads to another round; other results go straight back. Attempts 0 to 3 make
        // four writes at most, after which ESTALE itself is returned.
        if (error != ESTALE || attempt == 3) return error;
        s.Sight = SettingText(ReadSettingsFile(), "Sight", "", kSightBuffer);
    }
}

namespace {

int WriteDialogKeys(const SaverSettings& s) {
    // Stored as typed: on a case-sensitive file system another case names another file.
    const std::string name = s.FileName.substr(0, size_t(kPathBuffer - 1));
    std::vector<platform::ProfileChange> changes = {
        Numbers("Objects", {s.Object, s.Sparkles}),
        Numbers("Attitude", {s.Roll, s.Pitch, s.Yaw, s.Zoom}),
        Numbers("Movement", {s.Move, s.Bounce, s.Solid}),
        Numbers("Stats", {s.Rings, s.Sides}),
        Numbers("Size", {s.Size}),
        Numbers("Aspect", {s.Aspect}),
        Numbers("RandomImage", {s.RandomImage}),
        Numbers(kSubfoldersKey, {s.Subfolders}),
        Numbers(kChangeEveryKey, {s.ChangeEvery}),
        Numbers("Type", {s.Type}),
        Numbers("Color", {s.Color}),
        Numbers("Attributes", {s.Wrap, s.Mirror}),
        {"FileName", name, std::nullopt},
        Numbers("UsePW", {s.UsePW}),
    };
    // The same text is both the new value and the one expected in the file, so this entry changes
    // nothing and only ties "UsePW" to its password.
    if (s.UsePW != 0) changes.push_back({"Sight", s.Sight, s.Sight});
    return platform::WriteProfile(kSection, changes, SettingsFile());
}

}  // namespace

// Sets no condition on the value already stored; `value` must not be null, as a std::string is
// built from it.
int WriteSetting(const char* key, const char* value) {
    return platform::WriteProfile(kSection, {{key, std::string(value), std::nullopt}}, SettingsFile());
}

std::string SettingsWriteFailure(int error) {
    return "Could not write " + platform::ResolveInWindowsDirectory(SettingsFile()) + ": " + std::strerror(error);
}

}  // namespace klvr
