// Which parts of the screen get a drawing each: RandR's monitors, else Xinerama's heads, else the
// screen; clipped to the screen, mirrors and empties left out; the prompt where the pointer is.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backend/fltk/monitor_layout.h"

namespace {

using platform::fltk::Area;
using platform::fltk::LayMonitors;
using platform::fltk::MonitorLayout;
using platform::fltk::MonitorSources;
using platform::fltk::PromptMonitor;

const Area kScreen{0, 0, 3200, 1080};
const Area kLeft{0, 0, 1920, 1080}, kRight{1920, 0, 1280, 1024};

TEST(MonitorLayoutTest, MonitorsFromTheFirstSourceThatNamesAny) {
    struct Case {
        const char* what;
        MonitorSources sources;
        std::vector<Area> monitors;
        std::size_t primary;
    };
    const Case cases[] = {
        {"nothing said: the whole screen", {kScreen, {}, -1, {}}, {kScreen}, 0},
        {"RandR's two, its primary the second", {kScreen, {kLeft, kRight}, 1, {}}, {kLeft, kRight}, 1},
        {"RandR wins over Xinerama", {kScreen, {kRight}, -1, {kLeft, kRight}}, {kRight}, 0},
        {"Xinerama when RandR names none", {kScreen, {}, -1, {kLeft, kRight}}, {kLeft, kRight}, 0},
        {"RandR's only monitor off the screen: Xinerama's heads",
         {kScreen, {{4000, 0, 800, 600}}, 0, {kLeft, kRight}}, {kLeft, kRight}, 0},
        {"clipped to the screen", {kScreen, {{-100, -50, 1000, 600}, {3000, 1000, 500, 500}}, -1, {}},
         {{0, 0, 900, 550}, {3000, 1000, 200, 80}}, 0},
        {"an empty one left out", {kScreen, {{0, 0, 0, 1080}, kRight}, 1, {}}, {kRight}, 0},
        {"clones (Xinerama's heads at one origin): one", {kScreen, {}, -1, {kLeft, kLeft, kLeft}}, {kLeft}, 0},
        {"a mirror of a part: left out, its primary handed on",
         {kScreen, {kLeft, {100, 100, 1024, 768}, kRight}, 1, {}}, {kLeft, kRight}, 0},
        {"overlapping, neither inside the other: both",
         {kScreen, {{0, 0, 2000, 1080}, {1800, 0, 1400, 1080}}, -1, {}}, {{0, 0, 2000, 1080}, {1800, 0, 1400, 1080}}, 0},
        {"a primary index out of range: the first", {kScreen, {kLeft, kRight}, 7, {}}, {kLeft, kRight}, 0},
    };
    for (const Case& c : cases) {
        const MonitorLayout layout = LayMonitors(c.sources);
        EXPECT_EQ(layout.monitors, c.monitors) << c.what;
        EXPECT_EQ(layout.primary, c.primary) << c.what;
    }
}

TEST(MonitorLayoutTest, ThePromptStandsOnThePointersMonitorElseThePrimary) {
    const MonitorLayout layout = LayMonitors({kScreen, {kLeft, kRight}, 1, {}});
    struct Case {
        int x, y;
        std::size_t monitor;
    };
    const Case cases[] = {
        {0, 0, 0},        {1919, 1079, 0}, {1920, 0, 1}, {3199, 1023, 1},
        {2500, 1050, 1},  // below the smaller monitor, on none: the primary
        {-5, 10, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(PromptMonitor(layout, c.x, c.y), c.monitor) << c.x << "," << c.y;
    const MonitorLayout noPrimary = LayMonitors({kScreen, {kLeft, kRight}, -1, {}});
    EXPECT_EQ(PromptMonitor(noPrimary, 2500, 1050), 0u);
}

}  // namespace
