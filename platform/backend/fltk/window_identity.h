// Whose the windows are, as the desktop reads it: WM_CLASS "klvr", "Klvr" and the program icon.
#pragma once

namespace platform::fltk {

// For every window made from now on (ours and FLTK's own); `icon` (XPM rows) may be null.
void SetWindowIdentity(const char* const* icon);

// The same for a shown window FLTK leaves bare (one that bypasses the window manager).
void ClaimXWindow(unsigned long xid);

}  // namespace platform::fltk
