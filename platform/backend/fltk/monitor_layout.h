// Which parts of the screen the saver covers, one for each monitor. No X here: the lock reads what
// RandR and Xinerama say and hands the rectangles in; what comes out is where each drawing window
// goes and which monitor the password prompt stands on.
#pragma once

#include <cstddef>
#include <vector>

namespace platform::fltk {

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Area&) const = default;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// What the server said. `randrPrimary` indexes `randr` (-1: none said to be primary).
struct MonitorSources {
    Area screen;
    std::vector<Area> randr;
    int randrPrimary = -1;
    std::vector<Area> xinerama;
};

struct MonitorLayout {
    std::vector<Area> monitors;  // never empty, each inside the screen, none inside another
    std::size_t primary = 0;
};

// Any client may add monitors (`xrandr --setmonitor` needs no privilege), and each monitor gets a
// drawing: a process and an X connection of its own. At most this many get one (more than the
// largest real desktops have); the rest of the screen stays black.
inline constexpr std::size_t kMostMonitors = 16;
// A monitor narrower or lower than this on the screen is none a user looks at.
inline constexpr int kSmallestMonitor = 64;

// RandR's monitors when it names any that show part of the screen, else Xinerama's heads, else the
// whole screen. Each is clipped to the screen; one left smaller than kSmallestMonitor either way, and
// one lying wholly inside another (a mirror of a part of it), are left out, so no two drawings are
// stacked on one picture. Of more than kMostMonitors, the largest are kept (the primary among them),
// in the order given.
MonitorLayout LayMonitors(const MonitorSources& sources);

// The monitor the pointer is on; the primary one when it is on none.
std::size_t PromptMonitor(const MonitorLayout& layout, int pointerX, int pointerY);

}  // namespace platform::fltk
