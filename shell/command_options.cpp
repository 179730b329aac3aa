#include "shell/command_options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

namespace klvr {
namespace {

enum class Kind { kSwitch, kNumber, kChoice, kImage };

constexpr const char* kShapes[] = {"flat", "cube", "custom", nullptr};
constexpr const char* kColors[] = {"red", "green", "blue", "magenta", "cyan", "gray", nullptr};

struct Option {
    const char* name;   // without dashes
    Kind kind;
    int16_t SaverSettings::*field;
    int16_t value;      // a switch: what it sets
    int16_t low, high;  // a number: its range
    const char* const* choices;  // a choice: the names, in the order of their values
    const char* argument;        // what --help calls the value
    const char* help;
};

using S = SaverSettings;

// One table for parsing, --help, the manual and the daemon's entry (a test holds them together).
constexpr Option kOptions[] = {
    {"image", Kind::kImage, nullptr, 0, 0, 0, nullptr, "PATH", "the photo; a folder: a random photo of it"},
    {"random", Kind::kSwitch, &S::RandomImage, 1, 0, 0, nullptr, nullptr, "a random photo of the photo's folder"},
    {"no-random", Kind::kSwitch, &S::RandomImage, 0, 0, 0, nullptr, nullptr, "the photo itself"},
    {"subfolders", Kind::kSwitch, &S::Subfolders, 1, 0, 0, nullptr, nullptr, "the random pick looks into subfolders too"},
    {"no-subfolders", Kind::kSwitch, &S::Subfolders, 0, 0, 0, nullptr, nullptr, nullptr},
    {"change-every", Kind::kNumber, &S::ChangeEvery, 0, 0, 32767, nullptr, "SECONDS",
     "a new photo this often (at least 10); 0: one photo per run"},
    {"shape", Kind::kChoice, &S::Type, 0, 0, 0, kShapes, "flat|cube|custom", "the object's shape"},
    {"size", Kind::kNumber, &S::Size, 0, 0, 15, nullptr, "0-15", "the object's size"},
    {"aspect", Kind::kNumber, &S::Aspect, 0, -10, 10, nullptr, "-10-10", "a custom object's width against its height"},
    {"rings", Kind::kNumber, &S::Rings, 0, 2, 90, nullptr, "2-90", "a custom object's rings (rings x sides: 180 at most)"},
    {"sides", Kind::kNumber, &S::Sides, 0, 2, 90, nullptr, "2-90", "a custom object's sides (an odd number: one less)"},
    {"wrap", Kind::kSwitch, &S::Wrap, 1, 0, 0, nullptr, nullptr, "a custom object: the photo on every facet"},
    {"no-wrap", Kind::kSwitch, &S::Wrap, 0, 0, 0, nullptr, nullptr, "a custom object: the photo once around it"},
    {"mirror", Kind::kSwitch, &S::Mirror, 1, 0, 0, nullptr, nullptr, "wrapped facets mirrored"},
    {"no-mirror", Kind::kSwitch, &S::Mirror, 0, 0, 0, nullptr, nullptr, "wrapped facets repeated"},
    {"roll", Kind::kSwitch, &S::Roll, 1, 0, 0, nullptr, nullptr, "the object rolls"},
    {"no-roll", Kind::kSwitch, &S::Roll, 0, 0, 0, nullptr, nullptr, nullptr},
    {"pitch", Kind::kSwitch, &S::Pitch, 1, 0, 0, nullptr, nullptr, "the object pitches"},
    {"no-pitch", Kind::kSwitch, &S::Pitch, 0, 0, 0, nullptr, nullptr, nullptr},
    {"yaw", Kind::kSwitch, &S::Yaw, 1, 0, 0, nullptr, nullptr, "the object yaws"},
    {"no-yaw", Kind::kSwitch, &S::Yaw, 0, 0, 0, nullptr, nullptr, nullptr},
    {"zoom", Kind::kSwitch, &S::Zoom, 1, 0, 0, nullptr, nullptr, "the object comes near and goes far"},
    {"no-zoom", Kind::kSwitch, &S::Zoom, 0, 0, 0, nullptr, nullptr, nullptr},
    {"move", Kind::kSwitch, &S::Move, 1, 0, 0, nullptr, nullptr, "the object moves across the screen"},
    {"no-move", Kind::kSwitch, &S::Move, 0, 0, 0, nullptr, nullptr, nullptr},
    {"bounce", Kind::kSwitch, &S::Bounce, 1, 0, 0, nullptr, nullptr, "it bounces at the edges (else comes in at the other)"},
    {"no-bounce", Kind::kSwitch, &S::Bounce, 0, 0, 0, nullptr, nullptr, nullptr},
    {"solid", Kind::kSwitch, &S::Solid, 1, 0, 0, nullptr, nullptr, "a solid colour instead of the photo"},
    {"no-solid", Kind::kSwitch, &S::Solid, 0, 0, 0, nullptr, nullptr, nullptr},
    {"color", Kind::kChoice, &S::Color, 0, 0, 0, kColors, "red|green|blue|magenta|cyan|gray", "the solid object's colour"},
    {"object", Kind::kSwitch, &S::Object, 1, 0, 0, nullptr, nullptr, "show the object"},
    {"no-object", Kind::kSwitch, &S::Object, 0, 0, 0, nullptr, nullptr, "sparkles only"},
    {"sparkles", Kind::kSwitch, &S::Sparkles, 1, 0, 0, nullptr, nullptr, "sparkles glitter on the screen"},
    {"no-sparkles", Kind::kSwitch, &S::Sparkles, 0, 0, 0, nullptr, nullptr, nullptr},
};

const Option* Find(std::string_view name) {
    for (const Option& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

// "5" or "-3", whole, in range; nothing else.
bool ParseNumber(const std::string& text, int low, int high, int16_t& out) {
    if (text.empty() || text.size() > 6) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < low || v > high) return false;
    out = int16_t(v);
    return true;
}

bool ParseChoice(const std::string& text, const char* const* choices, int16_t& out) {
    for (int16_t i = 0; choices[i]; ++i)
        if (text == choices[i]) {
            out = i;
            return true;
        }
    // "grey" is how half of its users spell it.
    if (choices == kColors && text == "grey") {
        out = 5;
        return true;
    }
    return false;
}

CommandLineSettings given_settings;

}  // namespace

bool ParseCommandLineSettings(int argc, const char* const* argv, CommandLineSettings& out, std::string& error) {
    out = {};
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.size() < 2 || word[0] != '-') continue;
        std::string name = word.substr(word[1] == '-' ? 2 : 1);
        std::optional<std::string> attached;
        if (const auto eq = name.find('='); eq != std::string::npos) {
            attached = name.substr(eq + 1);
            name.resize(eq);
        }
        const Option* o = Find(name);
        if (!o) continue;  // the mode rule's, or a daemon's
        if (o->kind == Kind::kSwitch) {
            if (attached) {
                error = word + " takes no value";
                return false;
            }
            out.values.push_back({o->field, o->value});
            continue;
        }
        std::string text;
        if (attached) {
            text = *attached;
        } else if (i + 1 < argc) {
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
                    out.image = pathError ? text : absolute.string();
                }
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
            case Kind::kSwitch:
                break;
        }
        out.values.push_back({o->field, value});
    }
    // The dialog's rule for a custom object: odd sides lose one, rings x sides at most 180.
    int rings = 0, sides = 0;
    for (auto& v : out.values) {
        if (v.field == &S::Sides) v.value = int16_t(std::max(v.value & ~1, 2));
        if (v.field == &S::Rings) rings = v.value;
        if (v.field == &S::Sides) sides = v.value;
    }
    if (rings * sides > 180) {
        error = "-rings " + std::to_string(rings) + " and -sides " + std::to_string(sides) +
                " make too many polygons: rings x sides must be 180 at most";
        return false;
    }
    return true;
}

std::string CommandLineSettingsHelp() {
    std::string text;
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        const Option& o = kOptions[i];
        if (!o.help) continue;
        std::string left = std::string("  -") + o.name;
        // A switch and its "no-" form share a line when the second says nothing of its own.
        if (i + 1 < std::size(kOptions) && !kOptions[i + 1].help) left += std::string(", -") + kOptions[i + 1].name;
        if (o.argument) left += std::string(" ") + o.argument;
        if (left.size() <= 20) left.resize(22, ' ');
        else left += "\n" + std::string(22, ' ');
        text += left + o.help + "\n";
    }
    return text;
}

std::vector<std::string> CommandLineSettingNames() {
    std::vector<std::string> names;
    for (const Option& o : kOptions) names.emplace_back(o.name);
    return names;
}

void SetCommandLineSettings(CommandLineSettings settings) { given_settings = std::move(settings); }
const CommandLineSettings& CurrentCommandLineSettings() { return given_settings; }

void ApplyCommandLineSettings(const CommandLineSettings& given, SaverSettings& settings) {
    for (const auto& v : given.values) settings.*(v.field) = v.value;
    if (!given.image) return;
    std::error_code error;
    if (std::filesystem::is_directory(*given.image, error)) {
        // The pick takes the folder part of the name.
        settings.FileName = given.image->back() == '/' ? *given.image : *given.image + "/";
        settings.RandomImage = 1;
    } else {
        settings.FileName = *given.image;
    }
}

}  // namespace klvr
