// What waits to be shown and when it is sent: merged rectangles, and presents once a display frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/backend/fltk/present_schedule.h"
#include "platform/ui/framework.h"

namespace {

using platform::fltk::PendingRegion;
using platform::fltk::PresentClock;

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Covered(const std::vector<RECT>& rects, int x, int y) {
    return std::any_of(rects.begin(), rects.end(),
                       [&](const RECT& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
}

TEST(PendingRegionTest, MergesOnlyWhereTheBoxIsNoLargerThanTheParts) {
    struct Case {
        const char* what;
        std::vector<RECT> added;
        std::vector<RECT> want;
    };
    const Case cases[] = {
        {"empty ones dropped", {{5, 5, 5, 9}, {3, 3, 4, 2}}, {}},
        {"distant dots stay apart", {{10, 10, 11, 11}, {200, 100, 201, 101}}, {{10, 10, 11, 11}, {200, 100, 201, 101}}},
        {"a dot inside the object", {{100, 100, 294, 294}, {150, 160, 151, 161}}, {{100, 100, 294, 294}}},
        {"the object inside a later box", {{150, 160, 151, 161}, {100, 100, 294, 294}}, {{100, 100, 294, 294}}},
        {"the strip left of the object", {{100, 100, 294, 294}, {96, 100, 100, 294}}, {{96, 100, 294, 294}}},
        {"strip, object, strip below", {{96, 100, 100, 294}, {100, 100, 294, 294}, {96, 294, 298, 297}},
         {{96, 100, 294, 294}, {96, 294, 298, 297}}},
        {"a thin cross stays two", {{0, 50, 100, 51}, {50, 0, 51, 100}}, {{0, 50, 100, 51}, {50, 0, 51, 100}}},
        {"a repeat", {{4, 4, 8, 8}, {4, 4, 8, 8}}, {{4, 4, 8, 8}}},
        {"touching corners of equal squares", {{0, 0, 2, 2}, {2, 2, 4, 4}}, {{0, 0, 2, 2}, {2, 2, 4, 4}}},
        {"a chain closing up", {{0, 0, 2, 1}, {4, 0, 6, 1}, {2, 0, 4, 1}}, {{0, 0, 6, 1}}},
    };
    for (const Case& c : cases) {
        PendingRegion region;
        for (const RECT& r : c.added) region.Add(r);
        std::vector<RECT> got = region.Take();
        EXPECT_TRUE(region.Empty()) << c.what;
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (const RECT& w : c.want)
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const RECT& g) { return Same(g, w); })) << c.what;
    }
}

TEST(PendingRegionTest, EveryChangedPixelStaysCoveredAndTheListStaysShort) {
    std::mt19937 random(12);
    for (int round = 0; round < 20; ++round) {
        PendingRegion region;
        std::vector<RECT> added;
        const int count = 1 + int(random() % 150);
        for (int i = 0; i < count; ++i) {
            const int x = int(random() % 120), y = int(random() % 90);
            const int w = 1 + int(random() % (i % 5 == 0 ? 40 : 3)), h = 1 + int(random() % (i % 5 == 0 ? 30 : 3));
            added.push_back({x, y, x + w, y + h});
            region.Add(added.back());
        }
        const std::vector<RECT>& rects = region.Rects();
        ASSERT_LE(rects.size(), PendingRegion::kMaxRects);
        for (const RECT& r : added)
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) ASSERT_TRUE(Covered(rects, x, y)) << round << ": " << x << "," << y;
        // Nothing outside the bounding box of what changed.
        RECT box = added[0];
        for (const RECT& a : added)
            box = {std::min(box.left, a.left), std::min(box.top, a.top), std::max(box.right, a.right),
                   std::max(box.bottom, a.bottom)};
        for (const RECT& r : rects)
            EXPECT_TRUE(r.left >= box.left && r.top >= box.top && r.right <= box.right && r.bottom <= box.bottom);
    }
}

TEST(PendingRegionTest, TooManyApartBecomeTheirBoundingBox) {
    PendingRegion region;
    for (size_t i = 0; i <= PendingRegion::kMaxRects; ++i) region.Add({int(i) * 3 + 10, 20 + int(i % 7) * 3, int(i) * 3 + 11, 21 + int(i % 7) * 3});
    ASSERT_EQ(region.Rects().size(), 1u);
    EXPECT_TRUE(Same(region.Rects()[0], RECT{10, 20, int(PendingRegion::kMaxRects) * 3 + 11, 21 + 6 * 3}));
}

// Idle passes at 240 a second, each followed by a present when one is due, as the message loop runs them.
TEST(PresentClockTest, PassesAt240ASecondArePresentedAbout60TimesASecondAndNoneWaitsLongerThanAFrame) {
    constexpr uint64_t kFrame = 1000000 / 60, kSlack = 500000 / 240, kStart = 5000000;
    PresentClock clock(kFrame, kSlack);
    int presents = 0;
    uint64_t oldestWaiting = 0, longestWait = 0;  // oldest unsent pass, 0: none
    for (int pass = 0; pass < 240 * 3; ++pass) {
        // A little jitter, as a loaded machine wakes late.
        const uint64_t now = kStart + uint64_t(pass) * 1000000 / 240 + uint64_t(pass * 37 % 300);
        if (oldestWaiting == 0) oldestWaiting = now;
        if (clock.Due(now)) {
            longestWait = std::max(longestWait, now - oldestWaiting);
            oldestWaiting = 0;
            clock.Presented(now);
            ++presents;
        }
    }
    EXPECT_GE(presents, 3 * 59);
    EXPECT_LE(presents, 3 * 61);
    EXPECT_LE(longestWait, kFrame);
}

TEST(PresentClockTest, TheFirstChangeAndTheFirstAfterAQuietSpellGoOutAtOnce) {
    constexpr uint64_t kFrame = 16667, kSlack = 2083;
    PresentClock clock(kFrame, kSlack);
    EXPECT_TRUE(clock.Due(1000));
    clock.Presented(1000);
    EXPECT_FALSE(clock.Due(1000 + kFrame - kSlack - 1));
    EXPECT_TRUE(clock.Due(1000 + kFrame - kSlack));
    // Nothing changed for a second: the next change is not held back, and the grid starts again from it.
    EXPECT_TRUE(clock.Due(1001000));
    clock.Presented(1001000);
    EXPECT_EQ(clock.Next(), 1001000 + kFrame);
    // On time: the grid holds, so presents do not drift later.
    clock.Presented(1001000 + kFrame + 300);
    EXPECT_EQ(clock.Next(), 1001000 + 2 * kFrame);
}

TEST(PresentClockTest, AWaitEndsForThePresentUnlessTheLoopWakesCloseAfterItAnyway) {
    constexpr uint64_t kFrame = 16667, kSlack = 2083, kT = 1000000;
    PresentClock clock(kFrame, kSlack);
    clock.Presented(kT);
    const uint64_t next = kT + kFrame;
    struct Case {
        uint64_t deadline, want;
    };
    for (const Case c : {Case{kT + 4000, kT + 4000}, Case{next, next}, Case{next + kSlack, next + kSlack},
                         Case{next + kSlack + 1, next}, Case{next + 100000, next}, Case{platform::kForever, next}})
        EXPECT_EQ(clock.WakeTime(c.deadline), c.want) << c.deadline;
}

}  // namespace
