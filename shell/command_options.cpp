/*
 * Turns command-line options into values that override the stored settings. The table kOptions
 * drives it all: the parser looks words up in it, and the help text and the list of names are
 * built from it, so a new row reaches all three. Parsing only collects pairs of field and value; a
 * SaverSettings changes when ApplyCommandLineSettings runs on it, which therefore has to come
 * after the settings file is read. Between the two, one process-wide copy can be kept with
 * SetCommandLineSettings and fetched with CurrentCommandLineSettings.
 */
#include "shell/command_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>
#include <utility>

namespace klvr {
namespace {

enum class Kind { kToggle, kNumber, kChoice, kImage };

// A name's position is the value stored: "cube" is 1, the default of "Type". Reordering would
// change what existing settings files mean. The null pointer ends the list for ParseChoice.
constexpr const char* kShapes[] = {"flat", "cube", "custom", nullptr};
constexpr const char* kColors[] = {"red", "green", "blue", "magenta", "cyan", "gray", nullptr};

using S = SaverSettings;

struct Option {
    const char* name;   // without dashes
    Kind kind;
    // Null in the image row alone: its value is text and goes to CommandLineSettings::image
    // instead of a 16-bit field.
    int16_t S::*field;
    int16_t low = 0, high = 0;             // a number: its range
    const char* const* choices = nullptr;  // a choice: the names, in the order of their values
    const char* argument = nullptr;        // what --help calls the value
    const char* help = nullptr;
    const char* off_help = nullptr;        // a toggle's "no-" form, when it says something of its own
};

// A toggle stands for two options: "name" sets its field to 1, "no-name" to 0.
constexpr Option Toggle(const char* name, int16_t S::*field, const char* help, const char* off_help = nullptr) {
    return {name, Kind::kToggle, field, 0, 0, nullptr, nullptr, help, off_help};
}
constexpr Option Number(const char* name, int16_t S::*field, int16_t low, int16_t high, const char* argument,
                        const char* help) {
    return {name, Kind::kNumber, field, low, high, nullptr, argument, help};
}
constexpr Option Choice(const char* name, int16_t S::*field, const char* const* choices, const char* argument,
                        const char* help) {
    return {name, Kind::kChoice, field, 0, 0, choices, argument, help};
}

// One table for parsing, --help, the manual and the daemon's entry (a test holds them together).
constexpr Option kOptions[] = {
    {"image", Kind::kImage, nullptr, 0, 0, nullptr, "PATH", "the photo; a folder: a random photo of it"},
    Toggle("random", &S::RandomImage, "a random photo of the photo's folder", "the photo itself"),
    Toggle("subfolders", &S::Subfolders, "the random pick looks into subfolders too"),
    Number("change-every", &S::ChangeEvery, 0, 32767, "SECONDS",
           "a new photo this often (at least 10); 0: one photo per run"),
    Choice("shape", &S::Type, kShapes, "flat|cube|custom", "the object's shape"),
    Number("size", &S::Size, 0, 15, "0-15", "the object's size"),
    Number("aspect", &S::Aspect, -10, 10, "-10-10", "a custom object's width against its height"),
    Number("rings", &S::Rings, 2, 90, "2-90", "a custom object's rings (rings x sides: 180 at most)"),
    Number("sides", &S::Sides, 2, 90, "2-90", "a custom object's sides (an odd number: one less)"),
    Toggle("wrap", &S::Wrap, "a custom object: the photo on every facet", "a custom object: the photo once around it"),
    Toggle("mirror", &S::Mirror, "wrapped facets mirrored", "wrapped facets repeated"),
    Toggle("roll", &S::Roll, "the object rolls"),
    Toggle("pitch", &S::Pitch, "the object pitches"),
    Toggle("yaw", &S::Yaw, "the object yaws"),
    Toggle("zoom", &S::Zoom, "the object comes near and goes far"),
    Toggle("move", &S::Move, "the object moves across the screen"),
    Toggle("bounce", &S::Bounce, "it bounces at the edges (else comes in at the other)"),
    Toggle("solid", &S::Solid, "a solid colour instead of the photo"),
    Choice("color", &S::Color, kColors, "red|green|blue|magenta|cyan|gray", "the solid object's colour"),
    Toggle("object", &S::Object, "show the object", "sparkles only"),
    Toggle("sparkles", &S::Sparkles, "sparkles glitter on the screen"),
};

// The option `name` names, and for a toggle the value it sets.
const Option* Find(std::string_view name, int16_t& value) {
    value = 1;
    for (const Option& o : kOptions)
        if (name == o.name) return &o;
    // Reached only when no row has the whole name, so a row whose own name began with "no-" would
    // win over a toggle's off form.
    if (!name.starts_with("no-")) return nullptr;
    value = 0;
    // Only toggles have an off form: "no-roll" finds "roll" with the value 0, while "no-size"
    // finds nothing.
    for (const Option& o : kOptions)
        if (o.kind == Kind::kToggle && name.substr(3) == o.name) return &o;
    return nullptr;
}

// "5" or "-3", whole, in range; nothing else.
bool ParseNumber(const std::string& text, int low, int high, int16_t& out) {
    // Six characters are enough for any 16-bit number, "-32768" included, and keep strtol far from
    // overflow.
    if (text.empty() || text.size() > 6) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // Text left over after the digits refuses the whole word, as in "5x". A lone "-" fails here
    // too, since strtol then converts nothing and leaves `end` at its start.
    if (*end != '\0' || v < low || v > high) return false;
    out = int16_t(v);
    return true;
}

// Compares exactly, case included, and leaves `out` alone when nothing matches.
bool ParseChoice(const std::string& text, const char* const* choices, int16_t& out) {
    for (int16_t i = 0; choices[i]; ++i)
        if (text == choices[i]) {
            out = i;
            return true;
        }
    // "grey" is how half of its users spell it.
    if (choices == kColors && text == "grey") {
        // The position of "gray" in kColors; the two have to change together.
        out = 5;
        return true;
    }
    return false;
}

// Empty until SetCommandLineSettings is called. It is plain unguarded state, so it has to be set
// before other threads read it.
CommandLineSettings given_settings;

}  // namespace

// Stops at the first bad option with `error` filled in; `out` may then hold the options before it,
// so it is of use only after true.
bool ParseCommandLineSettings(int argc, const char* const* argv, CommandLineSettings& out, std::string& error) {
    out = {};
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.size() < 2 || word[0] != '-') continue;
        // One dash or two mean the same: "-size" and "--size" both give "size".
        std::string name = word.substr(word[1] == '-' ? 2 : 1);
        std::optional<std::string> attached;
        // Cut at the first "=" only, so a path may hold more of them: "--image=a=b" gives the
        // value "a=b".
        if (const auto eq = name.find('='); eq != std::string::npos) {
            attached = name.substr(eq + 1);
            name.resize(eq);
        }
        int16_t toggled = 0;
        const Option* o = Find(name, toggled);
        // Only this word is passed over. A separate value after it is looked at in the next round,
        // and skipped there if it doesn't start with a dash.
        if (!o) continue;  // the mode rule's, or a daemon's
        if (o->kind == Kind::kToggle) {
            // "--roll=0" is an error; the off form is "--no-roll".
            if (attached) {
                error = word + " takes no value";
                return false;
            }
            out.values.push_back({o->field, toggled});
            continue;
        }
        std::string text;
        if (attached) {
            text = *attached;
        } else if (i + 1 < argc) {
            // Taken whatever it starts with, so that "-aspect -3" works. Stepping `i` keeps the
            // value from being read as an option itself.
            text = argv[++i];
        } else {
            error = "-" + name + " needs " + (o->kind == Kind::kImage ? std::string("a photo or a folder") : o->argument);
            return false;
        }
        int16_t value = 0;
        switch (o->kind) {
            case Kind::kImage:
                if (text.empty() || text.size() >= size_t(kPathBuffer)) {
                    error = "-image needs a photo or a folder, of 1 to 4095 bytes";
                    return false;
                }
                {
                    // As the user typed it, from where they typed it (a bare name would be looked
                    // for in the settings folder).
                    std::error_code pathError;
                    const auto absolute = std::filesystem::absolute(text, pathError);
                    // If no absolute path can be formed, the text stays as typed. A later -image
                    // replaces an earlier one.
                    out.image = pathError ? text : absolute.string();
                }
                // Goes on to the next word, past the push_back below, which would otherwise record
                // this row's null field.
                continue;
            case Kind::kNumber:
                if (!ParseNumber(text, o->low, o->high, value)) {
                    error = "-" + name + " needs a whole number from " + std::to_string(o->low) + " to " +
                            std::to_string(o->high) + ", not \"" + text + "\"";
                    return false;
                }
                break;
            case Kind::kChoice:
                if (!ParseChoice(text, o->choices, value)) {
                    error = "-" + name + " needs one of " + o->argument + ", not \"" + text + "\"";
                    return false;
                }
                break;
            // Toggles were dealt with above; the case is here so that the switch names each Kind.
            case Kind::kToggle:
                break;
        }
        // Repeated options are all kept in order. As they are applied in that order, the last one
        // wins.
        out.values.push_back({o->field, value});
    }
    // The dialog's rule for a custom object: odd sides lose one, rings x sides at most 180.
    int rings = 0, sides = 0;
    for (auto& v : out.values) {
        // Clearing the lowest bit makes the number even: 7 becomes 6, and 3 becomes 2.
        if (v.field == &S::Sides) v.value = int16_t(std::max(v.value & ~1, 2));
        if (v.field == &S::Rings) rings = v.value;
        // Read after the rounding, so the product is that of the values kept: 22 rings and 9 sides
        // count as 22 x 8 = 176 and pass, though 22 x 9 would be 198.
        if (v.field == &S::Sides) sides = v.value;
    }
    // An option not given counts as 0 here, so the product is tested only when both are on the
    // command line; the stored values are not looked at.
    if (rings * sides > 180) {
        error = "-rings " + std::to_string(rings) + " and -sides " + std::to_string(sides) +
                " make too many polygons: rings x sides must be 180 at most";
        return false;
    }
    return true;
}

namespace {

void AddHelpLine(std::string& text, std::string left, const char* argument, const char* help) {
    if (argument) left += std::string(" ") + argument;
    // The help starts in column 22, at least two blanks after the option: "  -size 0-15" has 12
    // characters and is padded. "  -change-every SECONDS" has 23, so its help goes on a line of
    // its own.
    if (left.size() <= 20) left.resize(22, ' ');
    else left += "\n" + std::string(22, ' ');
    text += left + help + "\n";
}

}  // namespace

std::string CommandLineSettingsHelp() {
    std::string text;
    for (const Option& o : kOptions) {
        const std::string on = std::string("  -") + o.name, off = std::string("  -no-") + o.name;
        if (o.kind != Kind::kToggle) {
            AddHelpLine(text, on, o.argument, o.help);
        } else if (o.off_help) {
            AddHelpLine(text, on, nullptr, o.help);
            AddHelpLine(text, off, nullptr, o.off_help);
        } else {  // the two forms share a line
            // The off form loses its two-blank indent to follow the comma: "  -roll, -no-roll".
            AddHelpLine(text, on + ", " + off.substr(2), nullptr, o.help);
        }
    }
    return text;
}

// Names come without dashes, and a toggle gives two: "roll" and "no-roll".
std::vector<std::string> CommandLineSettingNames() {
    std::vector<std::string> names;
    for (const Option& o : kOptions) {
        names.emplace_back(o.name);
        if (o.kind == Kind::kToggle) names.push_back(std::string("no-") + o.name);
    }
    return names;
}

void SetCommandLineSettings(CommandLineSettings settings) { given_settings = std::move(settings); }
// The reference is to the shared copy itself, so a later SetCommandLineSettings shows through it.
const CommandLineSettings& CurrentCommandLineSettings() { return given_settings; }

// Fields without an option keep what `settings` held. The image comes after the values, so a
// folder turns RandomImage on even when "-no-random" was given.
void ApplyCommandLineSettings(const CommandLineSettings& given, SaverSettings& settings) {
    for (const auto& v : given.values) settings.*(v.field) = v.value;
    if (!given.image) return;
    std::error_code error;
    // With an error code passed in, a path that can't be examined throws nothing and is treated as
    // a file name. An empty path is no directory either, so back() below has a character to look
    // at.
    if (std::filesystem::is_directory(*given.image, error)) {
        // The pick takes the folder part of the name.
        settings.FileName = given.image->back() == '/' ? *given.image : *given.image + "/";
        settings.RandomImage = 1;
    } else {
        // RandomImage is left as it was, stored or given: if it is on, the name still serves the
        // random pick.
        settings.FileName = *given.image;
    }
}

}  // namespace klvr
