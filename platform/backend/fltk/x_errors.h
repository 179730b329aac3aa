// What an X error means to the backend: one about a window of ours that another client destroyed
// is expected, and so is one a caller traps; any other goes to the handler that was there before.
#pragma once

#include <X11/Xlib.h>

namespace platform::fltk {

// Our own X error handler, in place while the backend is installed.
void InstallErrorHandler();
void UninstallErrorHandler();
// Requests about this window may still fail: it was destroyed by someone else.
void ForgetDeadWindow(Window window);
// Called (from the error handler: it may make no X request) when a request to a window of ours
// failed because the window is gone.
void SetLostWindowHook(void (*hook)(Window));
// A window we draw into for a daemon (or the lock), or ours inside it: when a request to it fails,
// it is gone, and so is our reason to run: the process ends quietly, with status 0.
void EndWithWindow(Window window);

// Errors of the X requests made while it lives are swallowed (it syncs before it ends). Where the
// backend is not installed (the presenter on a window of its own), it puts our handler in place
// for its own life.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool Failed() const;  // an error arrived (after a sync)

private:
    Display* display_;
    int errorsBefore_ = 0;
    bool ownsHandler_ = false;
};

}  // namespace platform::fltk
