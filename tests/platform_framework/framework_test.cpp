// The framework: response tables, the message loop's pacing, timers, modal loops, dirty rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/ui/framework.h"
#include "platform/drawing/presentation.h"
#include "platform/runtime/test_hooks.h"

namespace {

// Message ids the framework gives no meaning: a program's own, and the empty message.
constexpr UINT kUserMessage = 0x0400;
constexpr UINT kNullMessage = 0x0000;

// The framework's state is reset before the headless 320 x 240 backend goes in and again after it
// comes out, so no window, timer or queued message of one test reaches the next.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetFramework();
        platform::headless::Install(320, 240);
    }
    void TearDown() override {
        platform::headless::Uninstall();
        platform::ResetFramework();
    }
};

// Each handler logs its name and then returns its own number through the comma operator. A test
// can therefore tell from the result of SendMessage alone which handler ran, and from the log in
// what order.
class Base : public TWindow {
public:
    Base() : TWindow(nullptr, "base") {}
    std::vector<std::string> log;
    LRESULT OnA(WPARAM, LPARAM) { return log.push_back("base A"), 1; }
    LRESULT OnB(WPARAM, LPARAM) { return log.push_back("base B"), 2; }
    KLVR_DECLARE_RESPONSE_TABLE(Base);
};
KLVR_DEFINE_RESPONSE_TABLE(Base, TWindow, KLVR_EV(kUserMessage + 1, OnA), KLVR_EV(kUserMessage + 2, OnB));

// OnA hides the base method without being virtual, so the response table alone decides that this
// one runs.
class Derived : public Base {
public:
    LRESULT OnA(WPARAM, LPARAM) { return log.push_back("derived A"), 3; }
    LRESULT OnOk(WPARAM, LPARAM) { return log.push_back("ok"), 4; }
    LRESULT OnAnyCommand(WPARAM, LPARAM) { return log.push_back("command"), 5; }
    KLVR_DECLARE_RESPONSE_TABLE(Derived);
};
// IDOK has an entry of its own beside the general WM_COMMAND entry: IDOK gives 4 from OnOk, while
// IDCANCEL falls to OnAnyCommand and gives 5.
KLVR_DEFINE_RESPONSE_TABLE(Derived, Base, KLVR_EV(kUserMessage + 1, OnA), KLVR_EV_COMMAND(IDOK, OnOk),
                           KLVR_EV(WM_COMMAND, OnAnyCommand));

TEST_F(FrameworkTest, ResponseTablesSearchFromTheMostDerivedClass) {
    Derived w;
    ASSERT_TRUE(w.Create());
    const HWND h = w.GetHandle();
    EXPECT_EQ(SendMessage(h, kUserMessage + 1, 0, 0), 3);
    EXPECT_EQ(SendMessage(h, kUserMessage + 2, 0, 0), 2);
    EXPECT_EQ(SendMessage(h, WM_COMMAND, IDOK, 0), 4);
    EXPECT_EQ(SendMessage(h, WM_COMMAND, IDCANCEL, 0), 5);
    // No table on the way up holds this message: the result is 0 and the log below gains no entry.
    EXPECT_EQ(SendMessage(h, kUserMessage + 3, 0, 0), 0);
    EXPECT_EQ(w.log, (std::vector<std::string>{"derived A", "base B", "ok", "command"}));
}

class MainApp : public TApplication {
public:
    using TApplication::TApplication;
    void InitMainWindow() override { SetMainWindow(new TFrameWindow(nullptr, "main")); }
    bool IdleAction(long) override {
        ++passes;
        return true;
    }
    long passes = 0;
};

TEST_F(FrameworkTest, IdlePassesRunAtTheSteadyRateAndClosingTheMainWindowEndsTheLoop) {
    struct Case {
        int rate;
        long min, max;  // passes in two seconds
    };
    // Two seconds at 240 passes a second make 480, at 60 a second 120; one pass either way is
    // allowed for the edges.
    for (const Case c : {Case{240, 479, 481}, Case{60, 119, 121}}) {
        platform::headless::Install(320, 240);
        platform::SetIdlePassRate(c.rate);
        MainApp app("test");
        // The close is posted, not sent, so the running loop takes it from its queue like other
        // messages. The lambda captures nothing and finds the application through Current().
        platform::headless::At(2000, [] { PostMessage(TApplication::Current()->GetMainWindow()->GetHandle(), WM_CLOSE, 0, 0); });
        EXPECT_EQ(app.Run(), 0);
        EXPECT_GE(app.passes, c.min) << c.rate;
        EXPECT_LE(app.passes, c.max) << c.rate;
        EXPECT_FALSE(IsWindow(app.GetMainWindow()->GetHandle()));
    }
}

// A backend that wakes only on a grid of display frames, as the X11 one does, and whose picture can
// be hidden for a while (unmapped, covered): the passes of a frame run on its one wakeup.
class FrameBackend final : public platform::Backend {
public:
    static constexpr uint64_t kFrame = 16667;
    uint64_t now = 1000000;
    // With both limits at kForever the clock stays below hide_from, so the picture counts as shown
    // until a test sets a hidden span.
    uint64_t hide_from = platform::kForever, hide_until = platform::kForever;
    long wakes = 0, hidden_wakes = 0;
    uint64_t NowMicros() override { return now; }
    void Poll() override {}
    // The hidden span includes hide_from and excludes hide_until: at exactly hide_until the
    // picture shows again.
    bool Showing() override { return now < hide_from || now >= hide_until; }
    uint64_t PassLatitudeMicros() override { return 2 * kFrame; }
    // Nothing sleeps here: the call moves `now` itself, and the clock stands still between calls.
    // While hidden it jumps to the deadline or to hide_until, whichever comes first. While shown,
    // a wait without a deadline returns false, as no event could end it.
    bool WaitUntil(uint64_t deadline) override {
        ++wakes;
        if (!Showing()) {
            ++hidden_wakes;
            now = std::min(deadline, hide_until);  // shown again: an event
            return true;
        }
        if (deadline == platform::kForever) return false;
        // Rounds up to the next multiple of kFrame: a deadline of 1004167 gives 61 x 16667 =
        // 1016687. Taking the later of deadline and now keeps the clock from running backwards
        // when the deadline has passed.
        const uint64_t grid = (std::max(deadline, now) + kFrame - 1) / kFrame * kFrame;
        // With hide_from at 1500000 the frame at 90 x 16667 = 1500030 is cut short to 1500000, so
        // the loop wakes at the moment of hiding.
        now = now < hide_from ? std::min(grid, hide_from) : grid;  // hidden: an event too
        return true;
    }
    // Nothing is shown, but the changed rectangles are taken so that they don't pile up over the
    // run.
    void Present() override { platform::TakeDirtyRects(); }
};

class TimedApp : public TApplication {
public:
    using TApplication::TApplication;
    void InitMainWindow() override { SetMainWindow(new TFrameWindow(nullptr, "main")); }
    bool IdleAction(long) override {
        const uint64_t now = platform::CurrentBackend()->NowMicros();
        passes.push_back(now);
        // Passes may go on after the close is posted, until the loop handles it; `closing` keeps
        // them from posting it again.
        if (now >= end && !closing) {
            closing = true;
            PostMessage(GetMainWindow()->GetHandle(), WM_CLOSE, 0, 0);
        }
        return true;
    }
    uint64_t end = 3000000;
    bool closing = false;
    std::vector<uint64_t> passes;
};

// The clock moves only in WaitUntil, so passes run on the same wakeup record the same time. Two
// seconds hold about 120 frames of 16667 microseconds, four passes to a frame, and the set of
// different times must come out near the count of wakeups.
TEST_F(FrameworkTest, ThePassesOfADisplayFrameRunOnOneWakeupAtTheirRate) {
    FrameBackend frames;
    platform::SetBackend(&frames);
    TimedApp app("test");
    EXPECT_EQ(app.Run(), 0);
    // The backend is a local of the test, so it is taken out before the local goes.
    platform::SetBackend(nullptr);
    // Two seconds: 480 passes at 240 a second, on about 120 wakeups.
    EXPECT_NEAR(double(app.passes.size()), 480.0, 3.0);
    EXPECT_NEAR(double(frames.wakes), 121.0, 3.0);
    std::set<uint64_t> wakeups(app.passes.begin(), app.passes.end());
    EXPECT_NEAR(double(wakeups.size()), 121.0, 3.0);
}

TEST_F(FrameworkTest, NoPassWhileHiddenAndNoBurstWhenShownAgain) {
    FrameBackend frames;
    frames.hide_from = 1500000;
    frames.hide_until = 2500000;
    platform::SetBackend(&frames);
    TimedApp app("test");
    // Leaves one full second after the picture shows again, enough to measure the steady rate
    // there.
    app.end = 3500000;
    EXPECT_EQ(app.Run(), 0);
    platform::SetBackend(nullptr);
    const auto in = [&](uint64_t from, uint64_t to) {
        return std::count_if(app.passes.begin(), app.passes.end(), [&](uint64_t t) { return t >= from && t < to; });
    };
    // Counting starts one frame after hiding, which leaves room for passes that were due right at
    // the edge.
    EXPECT_EQ(in(frames.hide_from + FrameBackend::kFrame, frames.hide_until), 0);
    // The loop has to sleep through the hidden second: waking for each pass would make about 240
    // wakeups.
    EXPECT_LE(frames.hidden_wakes, 2);
    // Shown again: the passes of one frame, not those of the hidden second.
    EXPECT_LE(in(frames.hide_until, frames.hide_until + FrameBackend::kFrame), 5);
    EXPECT_NEAR(double(in(frames.hide_until, frames.hide_until + 1000000)), 240.0, 6.0);
    EXPECT_NEAR(double(in(1000000, frames.hide_from)), 120.0, 6.0);
}

class Refusing : public TFrameWindow {
public:
    Refusing() : TFrameWindow(nullptr, "refusing") {}
    // Refuses the first request and agrees from the second on; the count also shows that WM_CLOSE
    // asks once per message.
    bool CanClose() override { return ++asked > 1; }
    int asked = 0;
};

TEST_F(FrameworkTest, CloseAsksCanCloseFirst) {
    Refusing w;
    ASSERT_TRUE(w.Create());
    SendMessage(w.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(w.GetHandle()));
    SendMessage(w.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(w.GetHandle(), nullptr);
    EXPECT_EQ(w.asked, 2);
}

class TimerWindow : public TFrameWindow {
public:
    TimerWindow() : TFrameWindow(nullptr, "timer") {}
    // The third tick ends the modal loop from inside its own message handling, and IDOK becomes
    // the result of BeginModal.
    LRESULT EvTimer(WPARAM id, LPARAM) {
        ticks.push_back({GetCurrentTime(), id});
        if (ticks.size() == 3) TApplication::Current()->EndModal(IDOK);
        return 0;
    }
    std::vector<std::pair<DWORD, WPARAM>> ticks;
    KLVR_DECLARE_RESPONSE_TABLE(TimerWindow);
};
KLVR_DEFINE_RESPONSE_TABLE(TimerWindow, TFrameWindow, KLVR_EV(WM_TIMER, EvTimer));

TEST_F(FrameworkTest, TimersTickInAModalLoopThatEndsWithItsResult) {
    TApplication app("test");
    TFrameWindow other(nullptr, "other");
    ASSERT_TRUE(other.Create());
    TimerWindow w;
    ASSERT_TRUE(w.Create());
    // Half a minute between ticks costs no real time if the headless clock jumps to the next
    // event. The ticks are expected at exactly 30000 and 60000, so the clock must read 0 here.
    ASSERT_EQ(SetTimer(w.GetHandle(), 1, 30000), 1u);
    platform::headless::At(10, [&] { platform::DeliverInput(other.GetHandle(), kUserMessage, 0, 0); });
    EXPECT_EQ(app.BeginModal(&w), IDOK);
    ASSERT_EQ(w.ticks.size(), 3u);
    EXPECT_EQ(w.ticks[0].first, 30000u);
    EXPECT_EQ(w.ticks[1].first, 60000u);
    EXPECT_EQ(w.ticks[2].second, 1u);
    EXPECT_TRUE(IsWindowEnabled(other.GetHandle()));  // enabled again after the loop
    EXPECT_TRUE(KillTimer(w.GetHandle(), 1));
    // The first call removed the timer, so there is nothing left to remove.
    EXPECT_FALSE(KillTimer(w.GetHandle(), 1));
    EXPECT_EQ(platform::QueuedMessages(), 0u);  // the input to the disabled window was dropped
}

TEST_F(FrameworkTest, ModalLoopsNest) {
    TApplication app("test");
    TFrameWindow outer(nullptr, "outer"), inner(nullptr, "inner");
    ASSERT_TRUE(outer.Create());
    ASSERT_TRUE(inner.Create());
    int innerResult = 0;
    platform::headless::At(5, [&] {
        PostMessage(nullptr, kNullMessage, 0, 0);
        // Has to be set up before BeginModal, which doesn't return until something ends the inner
        // loop. At 6 ms the result 7 goes to the innermost loop, and the 9 after it goes to the
        // outer one, whose callback is still running.
        platform::headless::At(6, [&] { TApplication::Current()->EndModal(7); });
        innerResult = TApplication::Current()->BeginModal(&inner);
        TApplication::Current()->EndModal(9);
    });
    EXPECT_EQ(app.BeginModal(&outer), 9);
    EXPECT_EQ(innerResult, 7);
    EXPECT_EQ(platform::ModalDepth(app), 0);
}

TEST_F(FrameworkTest, ChangedRectanglesComeOneByOne) {
    // Throws away whatever set-up marked as changed, so the count below starts from nothing.
    platform::TakeDirtyRects();
    HDC dc = GetDC(nullptr);
    SetPixel(dc, 3, 4, RGB(1, 2, 3));
    SetPixel(dc, 300, 200, RGB(1, 2, 3));
    ReleaseDC(nullptr, dc);
    const auto rects = platform::TakeDirtyRects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].left, 3);
    // Right and bottom lie one past the pixel: y = 4 gives bottom 5, and x = 300 gives right 301.
    EXPECT_EQ(rects[0].bottom, 5);
    EXPECT_EQ(rects[1].right, 301);
    EXPECT_TRUE(platform::TakeDirtyRects().empty());
    // Very many changes merge into their union.
    dc = GetDC(nullptr);
    for (int i = 0; i < 3000; ++i) SetPixel(dc, i % 320, i % 240, 0);
    ReleaseDC(nullptr, dc);
    const auto merged = platform::TakeDirtyRects();
    EXPECT_LT(merged.size(), 1025u);
    // A rectangle of one pixel at x = 0 would end at 1; reaching from 0 to 320 shows that changes
    // were merged.
    EXPECT_EQ(merged.front().left, 0);
    EXPECT_EQ(merged.front().right, 320);
}

TEST(Presentation, ScaleKeepsTheObjectsShareOfTheScreen) {
    struct Case {
        int w, h, scale;
    };
    // The values fit the whole part of the smaller of w / 640 and h / 480, and at least 1: 1920 x
    // 1080 gives 3 and 2.25, so 2, while 320 x 200 gives less than 1, so 1.
    for (const Case c : {Case{640, 480, 1}, Case{800, 600, 1}, Case{1024, 768, 1}, Case{1366, 768, 1},
                         Case{1280, 1024, 2}, Case{1920, 1080, 2}, Case{2560, 1440, 3}, Case{3840, 2160, 4},
                         Case{7680, 4320, 9}, Case{320, 200, 1}})
        EXPECT_EQ(platform::PresentationScale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

// Hexadecimal with 0x and plain decimal name the same window here, as 0x2a00007 is 44040199. A
// newline at the end is accepted, but other text after the digits, a sign or no number at all
// gives 0, which stands for no window.
TEST(Presentation, WindowIdsAsDaemonsWriteThem) {
    EXPECT_EQ(platform::ParseWindowId("0x2a00007"), 0x2a00007ul);
    EXPECT_EQ(platform::ParseWindowId("44040199"), 44040199ul);
    EXPECT_EQ(platform::ParseWindowId("0x2a00007\n"), 0x2a00007ul);
    EXPECT_EQ(platform::ParseWindowId(nullptr), 0ul);
    EXPECT_EQ(platform::ParseWindowId(""), 0ul);
    EXPECT_EQ(platform::ParseWindowId("window"), 0ul);
    EXPECT_EQ(platform::ParseWindowId("12abc"), 0ul);
    EXPECT_EQ(platform::ParseWindowId("-5"), 0ul);
}

}  // namespace
