// The FLTK side of dialogs: real widgets laid out from the templates, message boxes, the file
// chooser and the help viewer.
#pragma once

namespace platform::fltk {

// Installs the dialog side for the display that Install opened.
void InstallDialogs();
void UninstallDialogs();

}  // namespace platform::fltk
