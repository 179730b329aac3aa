/*
 * Watches the root window's children and puts the saver back above other clients' windows.
 * WatchTopLevelWindows asks for the events, IsTopLevelEvent and SubjectOf sort them out, and
 * KeepOnTop reads the present stacking order from the server before it raises anything.
 */
#include "platform/backend/fltk/stay_on_top.h"

#include "platform/backend/fltk/x_errors.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <vector>

namespace platform::fltk {
namespace {

bool Viewable(Display* display, Window window) {
    XWindowAttributes a{};
    return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
}

}  // namespace

void WatchTopLevelWindows(Display* display) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes a{};
    // XSelectInput replaces this client's whole mask for the window, so the events already
    // selected are read back and kept.
    const long mask = XGetWindowAttributes(display, root, &a) ? a.your_event_mask : 0;
    XSelectInput(display, root, mask | SubstructureNotifyMask);
}

bool IsTopLevelEvent(Display* display, const XEvent& event) {
    switch (event.type) {
        case MapNotify:
        case UnmapNotify:
        case ConfigureNotify:
        case CirculateNotify:
        case DestroyNotify:
        case CreateNotify:
        case ReparentNotify:
        case GravityNotify:
            // For SubstructureNotify the event's window is the parent, here the root.
            return event.xany.window == DefaultRootWindow(display);
        default:
            return false;
    }
}

Window SubjectOf(const XEvent& event) {
    switch (event.type) {
        case MapNotify: return event.xmap.window;
        case UnmapNotify: return event.xunmap.window;
        case ConfigureNotify: return event.xconfigure.window;
        case CirculateNotify: return event.xcirculate.window;
        case DestroyNotify: return event.xdestroywindow.window;
        case CreateNotify: return event.xcreatewindow.window;
        case ReparentNotify: return event.xreparent.window;
        case GravityNotify: return event.xgravity.window;
        default: return event.xany.window;
    }
}

bool KeepOnTop(Display* display, Window saver, bool ownAbove) {
    ErrorTrap trap(display);  // another client's window may go while we look at it
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return false;
    std::vector<Window> stack(children, children + count);  // bottom first
    if (children) XFree(children);
    const auto at = std::find(stack.begin(), stack.end(), saver);
    // The saver is not a direct child of the root, as when a window manager has put it in a frame,
    // so it has no place in this order to compare.
    if (at == stack.end()) return false;
    // A window fl_find does not know is taken for another client's; unmapped ones cover nothing
    // and are passed over.
    bool covered = false;
    for (auto it = at + 1; it != stack.end() && !covered; ++it)
        covered = !fl_find(*it) && Viewable(display, *it);
    if (!covered && !ownAbove) return false;
    if (covered) XRaiseWindow(display, saver);
    // Raising from the bottom up keeps our windows in their order: each goes to the top in turn,
    // and the one that was topmost goes last.
    for (auto it = stack.begin(); it != stack.end(); ++it)
        if (*it != saver && fl_find(*it) && Viewable(display, *it)) XRaiseWindow(display, *it);
    XFlush(display);
    return true;
}

}  // namespace platform::fltk
