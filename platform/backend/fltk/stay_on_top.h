// What keeps the full-screen saver above every other client's window, and alive when another
// client destroys its windows.
#pragma once

#include <X11/Xlib.h>

namespace platform::fltk {

// Our own X error handler: errors about windows of ours that another client destroyed, and errors
// inside an ErrorTrap, are expected and ignored; any other goes to the handler that was there.
void InstallErrorHandler();
void UninstallErrorHandler();
// Requests about this window may still fail: it was destroyed by someone else.
void ForgetDeadWindow(Window window);
// Called (from the error handler: it may make no X request) when a request to a window of ours
// failed because the window is gone.
void SetLostWindowHook(void (*hook)(Window));

// Errors of the X requests made while it lives are swallowed (it syncs before it ends).
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool Failed() const;  // an error arrived (after a sync)

private:
    Display* display_;
    int errorsBefore_;
};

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
