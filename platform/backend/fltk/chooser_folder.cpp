/*
 * Picks the folder a file chooser starts in by trying candidates in turn. The one-argument
 * ChooserStartFolder gets the home and configuration folders from the environment and passes them
 * to the other, which falls back on PicturesFolder and then on home.
 */
#include "platform/backend/fltk/chooser_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform::fltk {
namespace {

bool IsFolder(const std::string& path) {
    // The error code keeps a failed lookup from throwing; it counts as no folder.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A value as user-dirs.dirs writes it: "$HOME/Pictures" or "/an/absolute/path", quoted.
std::string Expand(std::string value, const std::string& home) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value == "$HOME") return home;
    // Cutting 5 characters keeps the slash: "$HOME/Pictures" becomes home + "/Pictures".
    if (value.rfind("$HOME/", 0) == 0) return home + value.substr(5);
    return value.empty() || value.front() != '/' ? std::string() : value;
}

}  // namespace

std::string PicturesFolder(const std::string& home, const std::string& configHome) {
    std::string named;
    std::ifstream file(configHome + "/user-dirs.dirs");
    // A later entry replaces an earlier one, even with an empty result; a file that cannot be
    // opened gives no lines.
    for (std::string line; std::getline(file, line);) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        constexpr const char* kKey = "XDG_PICTURES_DIR=";
        if (line.compare(start, 17, kKey) == 0) named = Expand(line.substr(start + 17), home);
    }
    if (named.empty())
        if (const char* env = std::getenv("XDG_PICTURES_DIR")) named = Expand(env, home);
    // Slashes at the end are dropped for the comparison, so "/home/u/" still counts as home
    // "/home/u".
    if (named.empty() || WithoutSlash(named) == WithoutSlash(home) || !IsFolder(named)) return {};
    return named;
}

std::string ChooserStartFolder(const std::string& photoFolder, const std::string& home, const std::string& configHome) {
    if (IsFolder(photoFolder)) return photoFolder;
    if (std::string pictures = PicturesFolder(home, configHome); !pictures.empty()) return pictures;
    return home;
}

std::string ChooserStartFolder(const std::string& photoFolder) {
    const char* home = std::getenv("HOME");
    // An unset or relative HOME gives "/".
    const std::string h = home && home[0] == '/' ? home : "/";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    return ChooserStartFolder(photoFolder, h, xdg && xdg[0] == '/' ? std::string(xdg) : h + "/.config");
}

}  // namespace platform::fltk
