/*
 * Sorts X errors through one handler, testing in a fixed order: an open trap counts and swallows
 * them, windows already known dead are ignored, windows in end_with end the process, and other
 * FLTK windows of ours are reported as lost. What remains goes to the previous handler. X reports
 * errors some time after the request that caused them, so ErrorTrap syncs at both ends.
 */
#include "platform/backend/fltk/x_errors.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace platform::fltk {
namespace {

XErrorHandler previous_handler = nullptr;
bool handler_installed = false;
int trap_depth = 0;
int trapped_errors = 0;
std::vector<Window> dead_windows;  // ours, destroyed by another client

void (*lost_hook)(Window) = nullptr;
std::vector<Window> end_with;  // the daemon's window, and ours inside it

int OnXError(Display* display, XErrorEvent* error) {
    if (trap_depth > 0) {
        ++trapped_errors;
        return 0;
    }
    const Window window = Window(error->resourceid);
    if (std::find(dead_windows.begin(), dead_windows.end(), window) != dead_windows.end()) return 0;
    // A window of ours gone before we heard of it: what was sent to it fails, and that is all.
    const bool windowError =
        error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch;
    if (windowError && std::find(end_with.begin(), end_with.end(), window) != end_with.end()) _exit(0);
    if (windowError && fl_find(window)) {
        // BadMatch is swallowed too, but does not prove that the window is gone, so the hook is
        // not told of it.
        if (error->error_code != BadMatch && lost_hook) lost_hook(window);
        return 0;
    }
    return previous_handler ? previous_handler(display, error) : 0;
}

}  // namespace

void InstallErrorHandler() {
    if (handler_installed) return;
    previous_handler = XSetErrorHandler(OnXError);
    handler_installed = true;
}

void UninstallErrorHandler() {
    if (!handler_installed) return;
    XSetErrorHandler(previous_handler);
    previous_handler = nullptr;
    handler_installed = false;
    end_with.clear();
    dead_windows.clear();
}

void SetLostWindowHook(void (*hook)(Window)) { lost_hook = hook; }

void EndWithWindow(Window window) {
    if (std::find(end_with.begin(), end_with.end(), window) == end_with.end()) end_with.push_back(window);
}

void ForgetDeadWindow(Window window) {
    if (std::find(dead_windows.begin(), dead_windows.end(), window) == dead_windows.end())
        dead_windows.push_back(window);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), ownsHandler_(!handler_installed) {
    InstallErrorHandler();
    XSync(display_, False);  // earlier errors are not ours to swallow
    // The total is not reset, so each nested trap compares with its own start; errors inside an
    // inner trap count for the outer one as well.
    errorsBefore_ = trapped_errors;
    ++trap_depth;
}

ErrorTrap::~ErrorTrap() {
    // Must come before the depth drops, or errors still on their way would be handled as untrapped
    // ones.
    XSync(display_, False);
    --trap_depth;
    if (ownsHandler_) UninstallErrorHandler();
}

bool ErrorTrap::Failed() const {
    XSync(display_, False);
    return trapped_errors != errorsBefore_;
}

}  // namespace platform::fltk
