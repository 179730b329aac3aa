#include "settings/settings.h"

#include <cstdio>
#include <string>

#include "platform/runtime/profile.h"

namespace klvr {

namespace {

std::string& SettingsFileName() {
    static std::string name = kSettingsFile;
    return name;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads one number key into its fields; a missing field takes its default from the same table.
void ReadNumbers(const char* key, const char* defaultText, std::initializer_list<int16_t*> targets) {
    int16_t fields[4] = {};
    const int count = int(targets.size());
    ParseNumbers(defaultText, fields, count);
    ParseNumbers(ReadSettingText(key, defaultText).c_str(), fields, count);
    int i = 0;
    for (int16_t* target : targets) *target = fields[i++];
}

void WriteNumbers(const char* key, std::initializer_list<int> values) {
    std::string text;
    for (int value : values) {
        if (!text.empty()) text += ' ';
        text += std::to_string(value);
    }
    WritePrivateProfileString(kSection, key, text.c_str(), SettingsFile());
}

}  // namespace

const char* SettingsFile() { return SettingsFileName().c_str(); }
void SetSettingsFile(const std::string& path) { SettingsFileName() = path.empty() ? kSettingsFile : path; }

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

std::string TrimBlanks(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b])) ++b;
    while (e > b && IsSpace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string ReadSettingText(const char* key, const char* defaultText, int bufferSize) {
    std::string buffer(size_t(bufferSize), '\0');
    const int n = GetPrivateProfileString(kSection, key, defaultText, buffer.data(), bufferSize, SettingsFile());
    buffer.resize(size_t(n));
    return buffer;
}

SaverSettings ReadSaverSettings() {
    SaverSettings s{};
    ReadNumbers("Objects", "1 1", {&s.Object, &s.Sparkles});
    ReadNumbers("Attitude", "1 1 1 0", {&s.Roll, &s.Pitch, &s.Yaw, &s.Zoom});
    ReadNumbers("Movement", "1 1 0", {&s.Move, &s.Bounce, &s.Solid});
    ReadNumbers("Stats", "10 10", {&s.Rings, &s.Sides});
    ReadNumbers("Size", "8", {&s.Size});
    ReadNumbers("Aspect", "0", {&s.Aspect});
    ReadNumbers("RandomImage", "0", {&s.RandomImage});
    ReadNumbers("Type", "1", {&s.Type});
    ReadNumbers("Color", "0", {&s.Color});
    ReadNumbers("Attributes", "1 1", {&s.Wrap, &s.Mirror});
    // Linux paths hold blanks: the whole value is the name.
    s.FileName = TrimBlanks(ReadSettingText("FileName", "FACE.BMP", kPathBuffer));
    ReadNumbers("UsePW", "0", {&s.UsePW});
    s.Message = FirstWord(ReadSettingText("Message", ""));
    if (s.UsePW != 0) s.Sight = ReadSettingText("Sight", "", kSightBuffer);
    return s;
}

void WriteDialogSettings(const SaverSettings& s) {
    WriteNumbers("Objects", {s.Object, s.Sparkles});
    WriteNumbers("Attitude", {s.Roll, s.Pitch, s.Yaw, s.Zoom});
    WriteNumbers("Movement", {s.Move, s.Bounce, s.Solid});
    WriteNumbers("Stats", {s.Rings, s.Sides});
    WriteNumbers("Size", {s.Size});
    WriteNumbers("Aspect", {s.Aspect});
    WriteNumbers("RandomImage", {s.RandomImage});
    WriteNumbers("Type", {s.Type});
    WriteNumbers("Color", {s.Color});
    WriteNumbers("Attributes", {s.Wrap, s.Mirror});
    // Stored as typed: on a case-sensitive file system another case names another file.
    const std::string name = s.FileName.substr(0, size_t(kPathBuffer - 1));
    WritePrivateProfileString(kSection, "FileName", name.c_str(), SettingsFile());
    WriteNumbers("UsePW", {s.UsePW});
}

}  // namespace klvr
