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

// Monitors any client can add (`xrandr --setmonitor`): tiny ones are none, and however many there
// are, at most kMostMonitors drawings.
TEST(MonitorLayoutTest, TinyMonitorsAreNoneAndManyAreBounded) {
    using platform::fltk::kMostMonitors;
    using platform::fltk::kSmallestMonitor;
    const Area screen{0, 0, 2400, 1800};
    const Area real1{0, 0, 1280, 1024}, real2{1280, 0, 1120, 900};

    // 270 of 10 x 10 pixels beside two real ones, as an attacker made them: the real ones alone.
    MonitorSources flood{screen, {real1}, -1, {}};
    for (int i = 0; i < 270; ++i) flood.randr.push_back({(i % 50) * 12, 1100 + (i / 50) * 12, 10, 10});
    flood.randr.push_back(real2);
    EXPECT_EQ(LayMonitors(flood).monitors, (std::vector<Area>{real1, real2}));

    // At the smallest size they count; a pixel less either way, not.
    const Area small{0, 1100, kSmallestMonitor, kSmallestMonitor};
    const Area narrow{100, 1100, kSmallestMonitor - 1, 500}, low{200, 1100, 500, kSmallestMonitor - 1};
    EXPECT_EQ(LayMonitors({screen, {real1, small, narrow, low}, -1, {}}).monitors, (std::vector<Area>{real1, small}));
    // Only tiny ones from RandR: Xinerama's heads; none anywhere: the screen.
    EXPECT_EQ(LayMonitors({screen, {narrow, low}, 0, {real1, real2}}).monitors, (std::vector<Area>{real1, real2}));
    EXPECT_EQ(LayMonitors({screen, {narrow}, 0, {low}}).monitors, (std::vector<Area>{screen}));

    // 600 of 80 x 80 (none inside another) between two real ones and a larger one, the primary one
    // of the 80 x 80 late in the list: the largest, the primary among them, in the order given; of
    // equal ones, the first.
    MonitorSources many{screen, {real1}, -1, {}};
    for (int i = 0; i < 600; ++i) many.randr.push_back({(i % 29) * 82, 1030 + (i / 29) * 3, 80, 80});
    many.randr.push_back(real2);
    many.randr.push_back({2300, 1700, 100, 100});
    many.randrPrimary = 501;
    std::vector<Area> want = {real1};
    for (int i = 1; i <= 12; ++i) want.push_back(many.randr[std::size_t(i)]);
    want.insert(want.end(), {many.randr[501], real2, {2300, 1700, 100, 100}});
    ASSERT_EQ(want.size(), kMostMonitors);
    const MonitorLayout bounded = LayMonitors(many);
    EXPECT_EQ(bounded.monitors, want);
    EXPECT_EQ(bounded.primary, 13u);

    // Sixteen is not too many.
    MonitorSources sixteen{screen, {}, -1, {}};
    for (int i = 0; i < int(kMostMonitors); ++i) sixteen.randr.push_back({(i % 4) * 600, (i / 4) * 450, 600, 450});
    EXPECT_EQ(LayMonitors(sixteen).monitors, sixteen.randr);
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
