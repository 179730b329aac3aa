// Whose the windows are, as the desktop reads it: WM_CLASS "klvr", "Klvr" and the program icon.
#pragma once

class Fl_Window;

namespace platform::fltk {

// For every window made from now on (ours and FLTK's own); `icon` (XPM rows) may be null.
void SetWindowIdentity(const char* const* icon);

// The same for a shown window FLTK leaves bare, one that bypasses the window manager (the saver's,
// boxes over it), with its label as its name, for pagers and tests; FLTK names and marks every
// other window itself.
void ClaimXWindow(Fl_Window* window);

}  // namespace platform::fltk
