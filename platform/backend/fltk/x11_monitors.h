// The monitors of an X screen as RandR (1.5 monitors) and Xinerama report them, laid out by
// `LayMonitors`. The one part of the monitor handling that talks to the server.
#pragma once

#include <X11/Xlib.h>

#include "platform/backend/fltk/monitor_layout.h"

namespace platform::fltk {

class X11Monitors {
public:
    explicit X11Monitors(Display* display);
    // Asks to hear when monitors come, go or change on the screen of `root`.
    void Watch(Window root);
    // Is `event` one of RandR's about a monitor or the screen's size? It is handed to Xrandr too,
    // so that the screen's size Xlib knows follows.
    bool Changed(XEvent& event);
    // The monitors of `screen`, whose size the lock knows as `size` (it may be newer than Xlib's).
    MonitorLayout Read(int screen, Area size);

private:
    Display* display_;
    bool randr_ = false;  // 1.5 or later: monitors of their own
    int randrEvent_ = 0;
    bool xinerama_ = false;
};

}  // namespace platform::fltk
