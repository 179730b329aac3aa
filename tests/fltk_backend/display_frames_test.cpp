// Frames sent ahead: which display frame shows what is drawn for a moment, and when the saver wakes.
#include <gtest/gtest.h>

#include <set>

#include "platform/backend/fltk/display_frames.h"
#include "platform/backend/fltk/present_schedule.h"

namespace platform::fltk {
namespace {

constexpr uint64_t kStart = 5000000;

// Reported at the first frame and a second later.
DisplayFrames Reported(uint64_t period, uint64_t firstMsc = 300) {
    DisplayFrames frames;
    frames.Observed(firstMsc, kStart);
    frames.Observed(firstMsc + 64, kStart + 64 * period);
    return frames;
}

TEST(DisplayFramesTest, ThePeriodAndStrideFollowTheDisplay) {
    struct Case {
        uint64_t period, stride;
    };
    for (const Case c : {Case{16667, 1}, Case{16683, 1}, Case{13333, 1}, Case{20000, 1}, Case{33333, 1}, Case{8333, 2},
                         Case{6944, 2}, Case{4167, 4}}) {
        const DisplayFrames frames = Reported(c.period);
        EXPECT_EQ(frames.Period(), c.period);
        EXPECT_EQ(frames.Stride(), c.stride) << c.period;
        EXPECT_EQ(frames.Interval(), c.period * c.stride);
    }
    // Before any report, from one frame apart (half a frame off, as a server may be), and for a
    // clock fault: 60 Hz. Four frames apart, a first guess.
    EXPECT_EQ(DisplayFrames{}.Period(), DisplayFrames::kAssumedPeriod);
    DisplayFrames near;
    near.Observed(10, kStart);
    near.Observed(11, kStart + 6000);
    EXPECT_EQ(near.Period(), DisplayFrames::kAssumedPeriod);
    near.Observed(14, kStart + 4 * 6944);
    EXPECT_EQ(near.Period(), 6944u);
    EXPECT_EQ(Reported(500).Period(), DisplayFrames::kAssumedPeriod);
}

TEST(DisplayFramesTest, AMomentIsShownByTheFirstPresentedFrameAtOrAfterIt) {
    const DisplayFrames frames = Reported(16000);
    struct Case {
        uint64_t time, msc, shown;
    };
    for (const Case c : {Case{kStart + 16000, 301, kStart + 16000}, Case{kStart + 16001, 302, kStart + 32000},
                         Case{kStart + 100 * 16000 - 1, 400, kStart + 100 * 16000}, Case{kStart, 300, kStart},
                         Case{kStart - 1, 300, kStart}, Case{kStart - 16000, 299, kStart - 16000},
                         Case{kStart - 16001, 299, kStart - 16000}, Case{kStart - 32001, 298, kStart - 32000}}) {
        const DisplayFrames::Frame f = frames.At(c.time);
        EXPECT_EQ(f.msc, c.msc) << c.time;
        EXPECT_EQ(f.time, c.shown) << c.time;
    }
    // Long before the counter began, the first frame it counts: never a negative counter.
    DisplayFrames early;
    early.Observed(2, kStart);
    EXPECT_EQ(early.At(0).msc, 0u);
    // On a 144 Hz display every second frame is presented, on the grid of the first report.
    const DisplayFrames fast = Reported(6944, 301);  // reported at 301 and 365
    EXPECT_EQ(fast.At(kStart + 1).msc, 303u);
    EXPECT_EQ(fast.After(fast.At(kStart + 1), 2).msc, 307u);
}

// A server that tells the time it was asked, not the time of its frame: up to half a frame off.
TEST(DisplayFramesTest, ReportsThatWanderMoveNoFrameBetweenMeasurements) {
    DisplayFrames frames = Reported(16667);
    const uint64_t probe = kStart + 1000 * 16667 + 5000;
    std::set<uint64_t> shownAt;
    for (uint64_t msc = 302; msc < 900; msc += 3) {
        const int64_t noise = int64_t((msc * 7919) % 16000) - 8000;
        frames.Observed(msc, uint64_t(int64_t(kStart + (msc - 300) * 16667) + noise));
        // Between the spans where the period is measured again, the same moment keeps its frame.
        if (msc > 300 + 8 && ((msc - 300) & (msc - 301)) != 0) shownAt.insert(frames.At(probe).msc);
    }
    EXPECT_NEAR(double(frames.Period()), 16667.0, 40.0);
    EXPECT_LE(shownAt.size(), 8u);  // one per doubling of the span at most
    EXPECT_NEAR(double(frames.At(probe).msc), 1301.0, 1.0);
}

TEST(DisplayFramesTest, AnotherDisplayIsMeasuredAfresh) {
    // The counter went back (a new CRTC), or a report falls far from its frame (another mode).
    DisplayFrames back = Reported(16667);
    back.Observed(10, kStart + 3 * 16667);
    EXPECT_EQ(back.Latest().msc, 10u);
    EXPECT_EQ(back.At(kStart + 3 * 16667).msc, 10u);
    DisplayFrames moved = Reported(16667);
    moved.Observed(320, kStart + 20 * 16667 + 40000);
    EXPECT_EQ(moved.At(kStart + 20 * 16667 + 40000).msc, 320u);
    EXPECT_EQ(moved.At(kStart + 20 * 16667 + 40001).msc, 321u);
}

// The passes (240 a second, on the clock `lead` ahead) wake the saver once for four frames, at a
// time when each of those frames is still at least a frame away.
TEST(FramesAheadTest, PassesOfFourFramesShareOneWakeupAheadOfThem) {
    const DisplayFrames frames = Reported(16667);
    const FramesAhead ahead(4);
    const uint64_t lead = ahead.LeadFor(frames);
    EXPECT_EQ(lead, 5u * 16667u);
    EXPECT_EQ(ahead.WakeTime(frames, ~uint64_t(0), lead), ~uint64_t(0));
    std::set<uint64_t> wakes;
    const uint64_t pass = 1000000 / 240;
    for (uint64_t slot = kStart + 1000000; slot < kStart + 2000000; slot += pass) {
        const uint64_t wake = ahead.WakeTime(frames, slot, lead);
        // Woken then, the pass runs (its slot is within the lead) and its frame is a frame away at least.
        EXPECT_GE(wake + lead, slot);
        EXPECT_GE(frames.At(slot).time, wake + 2 * 16667 - 1) << slot;
        wakes.insert(wake);
    }
    EXPECT_GE(wakes.size(), 14u);
    EXPECT_LE(wakes.size(), 16u);
    for (auto it = std::next(wakes.begin()); it != wakes.end(); ++it) EXPECT_EQ(*it - *std::prev(it), 4u * 16667u);
}

TEST(GroupRectsTest, ChangesNearEachOtherShareABoxAndFarOnesHaveTheirOwn) {
    struct Case {
        const char* what;
        std::vector<RECT> rects;
        size_t groups;
    };
    const Case cases[] = {
        {"none", {}, 0},
        {"empty ones are left out", {RECT{5, 5, 5, 9}, RECT{1, 1, 2, 2}}, 1},
        {"the object and its edge", {RECT{100, 100, 300, 300}, RECT{300, 120, 310, 280}}, 1},
        {"sparkles all over", {RECT{0, 0, 3, 3}, RECT{300, 300, 303, 303}, RECT{600, 600, 603, 603}, RECT{900, 100, 903, 103}}, 4},
        {"a thin row is a small box", {RECT{0, 0, 3, 3}, RECT{900, 0, 903, 3}}, 1},
        {"a sparkle near the object joins it",
         {RECT{100, 100, 300, 300}, RECT{302, 302, 305, 305}, RECT{800, 400, 803, 403}},
         2},
        {"two sparkles side by side", {RECT{10, 10, 13, 13}, RECT{20, 10, 23, 13}}, 1},
    };
    for (const Case& c : cases) {
        std::vector<RectGroup> groups;
        GroupRects(c.rects, 64 * 64, groups);
        EXPECT_EQ(groups.size(), c.groups) << c.what;
        std::multiset<size_t> members;
        for (const RectGroup& g : groups)
            for (size_t i : g.members) {
                members.insert(i);
                const RECT& r = c.rects[i];
                EXPECT_TRUE(g.box.left <= r.left && g.box.top <= r.top && r.right <= g.box.right && r.bottom <= g.box.bottom)
                    << c.what;
            }
        size_t nonEmpty = 0;
        for (size_t i = 0; i < c.rects.size(); ++i)
            if (c.rects[i].right > c.rects[i].left && c.rects[i].bottom > c.rects[i].top) {
                ++nonEmpty;
                EXPECT_EQ(members.count(i), 1u) << c.what << " rect " << i;
            }
        EXPECT_EQ(members.size(), nonEmpty) << c.what;
    }
}

}  // namespace
}  // namespace platform::fltk

namespace platform::fltk {
namespace {

TEST(PackRectsTest, RowsFromTheTopWithoutOverlapOrTheyDoNotFit) {
    struct Case {
        const char* what;
        std::vector<POINT> sizes;
        int width, height;
        bool fits;
    };
    const Case cases[] = {
        {"none", {}, 10, 10, true},
        {"one as large as the area", {{10, 10}}, 10, 10, true},
        {"a row, then the next under its tallest", {{4, 3}, {5, 1}, {3, 2}, {10, 2}}, 10, 7, true},
        {"one row too many", {{4, 3}, {5, 1}, {3, 2}, {10, 3}}, 10, 7, false},
        {"wider than the area", {{11, 1}}, 10, 10, false},
        {"overlapping ones of more than the area", {{10, 6}, {10, 6}}, 10, 10, false},
    };
    for (const Case& c : cases) {
        std::vector<POINT> at;
        EXPECT_EQ(PackRects(c.sizes, c.width, c.height, at), c.fits) << c.what;
        if (!c.fits) continue;
        ASSERT_EQ(at.size(), c.sizes.size()) << c.what;
        for (size_t i = 0; i < at.size(); ++i) {
            EXPECT_TRUE(at[i].x >= 0 && at[i].y >= 0 && at[i].x + c.sizes[i].x <= c.width && at[i].y + c.sizes[i].y <= c.height)
                << c.what << " " << i;
            for (size_t j = 0; j < i; ++j)
                EXPECT_TRUE(at[i].x >= at[j].x + c.sizes[j].x || at[j].x >= at[i].x + c.sizes[i].x ||
                            at[i].y >= at[j].y + c.sizes[j].y || at[j].y >= at[i].y + c.sizes[i].y)
                    << c.what << " " << i << " over " << j;
        }
    }
    // Packed from the top: the third starts the second row, under the first row's tallest.
    std::vector<POINT> at;
    ASSERT_TRUE(PackRects({{4, 3}, {5, 1}, {3, 2}}, 10, 5, at));
    EXPECT_EQ(at[2].x, 0);
    EXPECT_EQ(at[2].y, 3);
}

}  // namespace
}  // namespace platform::fltk
