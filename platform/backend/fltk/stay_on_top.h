// What keeps the full-screen saver above every other client's window.
#pragma once

#include <X11/Xlib.h>

namespace platform::fltk {

// Hears of every top-level window mapped, moved, restacked or destroyed (SubstructureNotify on the
// root window), beside what the toolkit already asked for.
void WatchTopLevelWindows(Display* display);
// Is this a structure event of the root window (one WatchTopLevelWindows asked for)?
bool IsTopLevelEvent(Display* display, const XEvent& event);
// The window a structure event is about.
Window SubjectOf(const XEvent& event);

// When a window of another client is viewable above `saver`, raises the saver and then our own
// windows (dialogs over the saver) above it, in their order; with `ownAbove`, our own windows are
// raised above it in any case (a new saver window comes up over them). True when it restacked.
bool KeepOnTop(Display* display, Window saver, bool ownAbove = false);

}  // namespace platform::fltk
