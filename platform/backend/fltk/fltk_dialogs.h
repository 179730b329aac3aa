// The FLTK side of dialogs: real widgets laid out from the templates, message boxes, the file
// chooser and the help viewer.
#pragma once

namespace platform::fltk {

// Installs the dialog side for the display that Install opened.
void InstallDialogs();
void UninstallDialogs();
// The keyboard to the innermost dialog, on the control it last had (the lock's prompt, which hears
// no focus change from X).
void FocusInnermostDialog();

}  // namespace platform::fltk
