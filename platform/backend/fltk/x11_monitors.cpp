/*
 * Finds out which extensions can describe the monitors and gathers what they say. The constructor
 * records what the server supports, Watch and Changed rely on RandR's event base, and Read
 * collects both extensions' rectangles in one MonitorSources for LayMonitors.
 */
#include "platform/backend/fltk/x11_monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace platform::fltk {



X11Monitors::X11Monitors(Display* display) : display_(display) {
    int error = 0, major = 0, minor = 0;
    // Change events need only the extension, monitors need 1.5: with 1.4, randr_ stays false while
    // Watch and Changed still work. An event base of -1 turns those two off.
    if (XRRQueryExtension(display_, &randrEvent_, &error) && XRRQueryVersion(display_, &major, &minor))
        randr_ = major > 1 || (major == 1 && minor >= 5);
    else
        randrEvent_ = -1;
    int event = 0;
    xinerama_ = XineramaQueryExtension(display_, &event, &error) && XineramaIsActive(display_);
}

void X11Monitors::Watch(Window root) {
    if (randrEvent_ < 0) return;
    XRRSelectInput(display_, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

bool X11Monitors::Changed(XEvent& event) {
    if (randrEvent_ < 0) return false;
    // The server assigns RandR's event numbers from a base; RRNotify carries the CRTC and output
    // changes.
    if (event.type != randrEvent_ + RRScreenChangeNotify && event.type != randrEvent_ + RRNotify) return false;
    XRRUpdateConfiguration(&event);
    return true;
}

MonitorLayout X11Monitors::Read(int screen, Area size) {
    MonitorSources sources;
    sources.screen = size;
    if (randr_) {
        int count = 0;
        if (XRRMonitorInfo* monitors = XRRGetMonitors(display_, RootWindow(display_, screen), True, &count)) {
            for (int i = 0; i < count; ++i) {
                sources.randr.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
                // The index fits sources.randr because the monitors are pushed in the same order,
                // none skipped.
                if (monitors[i].primary && sources.randrPrimary < 0) sources.randrPrimary = i;
            }
            XRRFreeMonitors(monitors);
        }
    }
    // Xinerama speaks of the first screen only.
    if (xinerama_ && screen == DefaultScreen(display_)) {
        int count = 0;
        if (XineramaScreenInfo* heads = XineramaQueryScreens(display_, &count)) {
            for (int i = 0; i < count; ++i)
                sources.xinerama.push_back({heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
            XFree(heads);
        }
    }
    return LayMonitors(sources);
}

}  // namespace platform::fltk
