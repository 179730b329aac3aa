// The saver's settings: one section of one profile file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/profile.h"

namespace klvr {

inline constexpr const char* kSection = "ScreenSaver.Kelvaroon";
inline constexpr const char* kSettingsFile = "KLVR.INI";
inline constexpr int kValueBuffer = 64;   // 63 characters and the terminator
inline constexpr int kSightBuffer = 256;  // room for the stored password hash
inline constexpr int kPathBuffer = 4096;  // the longest path Linux takes (4095 bytes) and the terminator

// The profile file every settings access uses: "KLVR.INI" in the configuration folder unless a
// tool names another file.
const char* SettingsFile();
void SetSettingsFile(const std::string& path);

struct SaverSettings {
    int16_t Object, Sparkles;
    int16_t Roll, Pitch, Yaw, Zoom;
    int16_t Move, Bounce, Solid;
    int16_t Rings, Sides;
    int16_t Size;
    int16_t Aspect;
    int16_t RandomImage;
    int16_t Subfolders;   // the random pick looks into the folder's subfolders too
    int16_t ChangeEvery;  // seconds between photos; 0: one photo per run (see ChangeIntervalSeconds)
    int16_t Type;
    int16_t Color;
    int16_t Wrap, Mirror;
    std::string FileName;  // the whole stored value, surrounding blanks trimmed
    int16_t UsePW;
    std::string Message;   // first word of the stored value
    std::string Sight;     // read only when UsePW is not 0
    uint8_t LegacyMask;    // the mask of the legacy password form ("LegacyMask", default 165)
    int FileError;         // 0, or why the settings file was not read (platform::ProfileSnapshot::Error)
};

// The photo library's keys: name and default text, for the reader, the writer and whoever else
// sets them.
inline constexpr const char* kSubfoldersKey = "Subfolders";
inline constexpr const char* kSubfoldersDefault = "0";
inline constexpr const char* kChangeEveryKey = "ChangeEvery";
inline constexpr const char* kChangeEveryDefault = "0";
inline constexpr int16_t kMinChangeEvery = 10;  // seconds: a shorter change would hardly show the photo

// The interval a stored "ChangeEvery" asks for: 0 (and below) keeps one photo per run, 1 to 9 are
// taken as the shortest interval.
int16_t ChangeIntervalSeconds(int16_t stored);

// The settings file as read at one moment; readers of many keys take them from one snapshot, so a
// start reads the file once.
platform::ProfileSnapshot ReadSettingsFile();
// Whether the settings file can be read, without reading it: 0 (also for no file), EFBIG for a file
// over platform::kMaxProfileBytes, EISDIR or platform::kNotRegularFile for what is no regular file
// (a folder; a FIFO, a device), or why it cannot be opened for reading.
int ProbeSettingsFile();

SaverSettings ReadSaverSettings();  // reads the file once
SaverSettings ReadSaverSettings(const platform::ProfileSnapshot& file);
// Writes the fourteen keys from "Objects" to "UsePW", in that order, in one write of the file. Returns
// 0 or the errno of the failure (SettingsWriteFailure tells it).
int WriteDialogSettings(const SaverSettings& settings);
// One key written alone; 0 or errno.
int WriteSetting(const char* key, const char* value);
// "Could not write <file>: <reason>", for a message box.
std::string SettingsWriteFailure(int error);

// One settings text, whole (the dialog shows values as stored): from a snapshot, or read afresh.
std::string SettingText(const platform::ProfileSnapshot& file, const char* key, const char* defaultText,
                        int bufferSize = kValueBuffer);
std::string ReadSettingText(const char* key, const char* defaultText, int bufferSize = kValueBuffer);

// "%d"-style reading of up to `count` 16-bit fields; fields that are missing keep what `fields` held.
// Returns the number of fields converted.
int ParseNumbers(const char* text, int16_t* fields, int count);
// "%s"-style first word.
std::string FirstWord(const std::string& text);
// The text without the white space around it.
std::string TrimBlanks(const std::string& text);

}  // namespace klvr
