// Settings given on the command line (what a screen-saver daemon's panel passes): laid over what
// KLVR.INI holds for that run, never written to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace klvr {

struct CommandLineSettings {
    struct Value {
        int16_t SaverSettings::*field;
        int16_t value;
    };
    std::vector<Value> values;           // in command-line order; a later one wins
    std::optional<std::string> image;    // a photo, or a folder to pick from
    bool Empty() const { return values.empty() && !image; }
};

// Reads the table's options from argv[1..]; other words are left to the mode rule. Each option is
// written with one dash or two ("-size 5", "--size 5", "--size=5"). False, with `error` (one line),
// when an option lacks its value or the value is not one it takes.
bool ParseCommandLineSettings(int argc, const char* const* argv, CommandLineSettings& out, std::string& error);

// The table as --help lists it, one option a line.
std::string CommandLineSettingsHelp();

// Every option name of the table, without dashes ("size", "no-roll", ...).
std::vector<std::string> CommandLineSettingNames();

// For this run: the saver window lays them over the settings it read.
void SetCommandLineSettings(CommandLineSettings settings);
const CommandLineSettings& CurrentCommandLineSettings();
// A folder given as the image becomes a random pick inside it.
void ApplyCommandLineSettings(const CommandLineSettings& given, SaverSettings& settings);

}  // namespace klvr
