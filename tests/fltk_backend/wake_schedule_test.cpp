// When the saver wakes: once a display frame while it can be seen, for events alone while not.
#include <gtest/gtest.h>

#include <set>

#include "platform/backend/fltk/wake_schedule.h"

namespace platform::fltk {
namespace {

constexpr uint64_t kFrame = 16667;
constexpr uint64_t kPass = 1000000 / 240;

TEST(FrameGridTest, EveryDeadlineOfAFrameWakesAtItsEnd) {
    FrameGrid grid(kFrame);
    EXPECT_EQ(grid.WakeTime(kNever), kNever);
    EXPECT_EQ(grid.WakeTime(1000000), 1000000u);  // the first one asked for anchors the grid
    struct Case {
        uint64_t deadline, wake;
    };
    for (const Case c : {Case{1000001, 1000000 + kFrame}, Case{1000000 + kFrame, 1000000 + kFrame},
                         Case{1000000 + kFrame + 1, 1000000 + 2 * kFrame}, Case{999999, 1000000},
                         Case{1000000 - kFrame, 1000000 - kFrame}, Case{1000000 - kFrame - 1, 1000000 - kFrame}})
        EXPECT_EQ(grid.WakeTime(c.deadline), c.wake) << c.deadline;
    grid.Anchor(5);
    EXPECT_EQ(grid.WakeTime(6), 5 + kFrame);
}

// Idle passes at 240 a second asking to wake at their slots: one wakeup a frame, never earlier than
// a slot, never a frame later.
TEST(FrameGridTest, PassesAt240ASecondWakeAbout60TimesASecond) {
    FrameGrid grid(kFrame);
    std::set<uint64_t> wakes;
    for (uint64_t slot = 500000; slot < 1500000; slot += kPass) {
        const uint64_t wake = grid.WakeTime(slot);
        EXPECT_GE(wake, slot);
        EXPECT_LT(wake - slot, kFrame);
        wakes.insert(wake);
    }
    EXPECT_GE(wakes.size(), 59u);
    EXPECT_LE(wakes.size(), 61u);
}

TEST(VisibilityTest, ShowingOnlyMappedUncoveredAndPoweredAndWholeAgainOnceShown) {
    struct Step {
        void (*change)(Visibility&);
        bool showing, wouldShow, shownAgain;
    };
    const Step steps[] = {
        {[](Visibility&) {}, true, true, false},
        {[](Visibility& v) { v.Mapped(false); }, false, false, false},
        {[](Visibility& v) { v.Mapped(true); }, true, true, true},
        {[](Visibility& v) { v.FullyObscured(true); }, false, false, false},
        {[](Visibility& v) { v.DisplayOff(true); }, false, false, false},
        {[](Visibility& v) { v.FullyObscured(false); }, false, true, false},  // the display is still off
        {[](Visibility& v) { v.DisplayOff(false); }, true, true, true},
        {[](Visibility& v) { v.FullyObscured(false); }, true, true, false},  // no change: nothing lost
    };
    Visibility v;
    int i = 0;
    for (const Step& s : steps) {
        s.change(v);
        EXPECT_EQ(v.Showing(), s.showing) << i;
        EXPECT_EQ(v.WouldShow(), s.wouldShow) << i;
        EXPECT_EQ(v.TakeShownAgain(), s.shownAgain) << i;
        EXPECT_FALSE(v.TakeShownAgain()) << i;  // once
        ++i;
    }
}

TEST(SlowPollTest, AsksAtOnceThenOnceAPeriod) {
    SlowPoll poll(2000000);
    EXPECT_TRUE(poll.Due(0));
    poll.Polled(100);
    EXPECT_FALSE(poll.Due(2000099));
    EXPECT_TRUE(poll.Due(2000100));
    EXPECT_EQ(poll.Next(), 2000100u);
}

}  // namespace
}  // namespace platform::fltk
