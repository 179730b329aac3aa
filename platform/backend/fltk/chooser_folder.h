// Where the file chooser opens: the photo's own folder, else the user's pictures folder, else home.
#pragma once

#include <string>

namespace platform::fltk {

// The user's pictures folder as the XDG user folders name it (XDG_PICTURES_DIR in
// `configHome`/user-dirs.dirs, else in the environment), or "" when none is named, it is the home
// folder itself (the way to switch it off), or it does not exist.
std::string PicturesFolder(const std::string& home, const std::string& configHome);

// `photoFolder` (the folder of the photo named in the dialog, "" when it names none) if it is a
// folder, else the pictures folder, else `home`.
std::string ChooserStartFolder(const std::string& photoFolder, const std::string& home, const std::string& configHome);
// The same for this user: $HOME, and $XDG_CONFIG_HOME or ~/.config.
std::string ChooserStartFolder(const std::string& photoFolder);

}  // namespace platform::fltk
