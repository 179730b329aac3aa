// The application: the mode rule, the pacing rule, and whole runs of the message loop.
#include "saver_fixture.h"

namespace klvr::testing {
namespace {

// Checks which command lines select configure mode, when an idle pass steps the animation, and
// what ends a run. The pacing cases give an application a counting window and call IdleAction
// directly under a replaced clock. The whole runs queue input at set times on the headless
// platform, call Run, then read the exit status, the mode or the clock.
TEST(ModeRule, OnlyTheFourConfigureSwitchesAlone) {
    struct Case {
        const char* line;
        bool configure;
    };
    const Case cases[] = {
        {"/c", true},     {"/C", true},      {"-c", true},  {"-C", true},    {"/C ", false},
        {"/s", false},    {"c", false},      {"/config", false}, {"", false}, {" /c", false},
        {"-root", false}, {"/c /s", false},  {"--c", false}, {"/cc", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsConfigureCommandLine(c.line), c.configure) << '"' << c.line << '"';
}

// Counts the animation steps the application asks for.
class CountingWindow : public TScrnSavWindow {
public:
    CountingWindow() : TScrnSavWindow(nullptr, nullptr, nullptr) {}
    void StepAnimation() override { ++steps; }
    int steps = 0;
};

class PacingTest : public SaverTest {};

TEST_F(PacingTest, IdleActionStepsWhenTheSpeedAllows) {
    struct Case {
        uint16_t speed;
        DWORD elapsed;
        bool steps;
    };
    // Speed 2 steps even when no time has gone, speed 1 needs more than 10 ms, and speeds 0 and 3
    // need more than 50. The comparison is strict: at speed 0, 50 ms gives no step and 51 gives
    // one.
    const Case cases[] = {
        {1, 10, false}, {1, 11, true}, {0, 50, false}, {0, 51, true}, {3, 50, false}, {3, 51, true},
        {2, 0, true},   {2, 1, true},  {1, 0, false},
    };
    DWORD now = 5000;
    // The lambda holds `now` by reference, so assigning the variable moves the clock; it has to be
    // removed before `now` goes out of scope.
    platform::SetClock([&] { return now; });
    for (const Case& c : cases) {
        TScrnSavApp app(kAppName, "");
        CountingWindow window;
        app.SaverWindow = &window;
        app.Speed = c.speed;
        app.LastTick = 5000;
        now = 5000 + c.elapsed;
        EXPECT_TRUE(app.IdleAction(0));
        EXPECT_EQ(window.steps, c.steps ? 1 : 0) << c.speed << " " << c.elapsed;
        // A refused pass leaves LastTick alone, so short waits add up until the limit is passed; a
        // step moves it to the current time.
        EXPECT_EQ(app.LastTick, c.steps ? now : 5000u);
    }
    // The elapsed time wraps with the 32-bit clock.
    TScrnSavApp app(kAppName, "");
    CountingWindow window;
    app.SaverWindow = &window;
    app.Speed = 0;
    app.LastTick = 0xFFFFFFF0u;
    // 0x23 - 0xFFFFFFF0 is 0x33 in unsigned 32-bit arithmetic; a difference taken in a wider type
    // would not come out as 51.
    now = 0x00000023u;  // 51 ms later
    app.IdleAction(0);
    EXPECT_EQ(window.steps, 1);
    platform::SetClock({});
}

TEST_F(PacingTest, ConfigureModeNeverAnimates) {
    TScrnSavApp app(kAppName, "/c");
    CountingWindow window;
    app.SaverWindow = &window;
    // Speed 2 would step on every call, so the zero count below can only come from the mode.
    app.Speed = 2;
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.ConfigMode, 1);
    EXPECT_EQ(app.GetMainWindow(), nullptr);
    EXPECT_FALSE(app.IdleAction(0));
    EXPECT_EQ(window.steps, 0);
    app.SaverWindow = nullptr;
}

TEST_F(PacingTest, SaverModeMakesTheWindowAndAnimatesOnEveryIdlePass) {
    Settings("Objects=0 1\n");
    TMyScrnSavApp app(kAppName, "/s");
    platform::headless::At(1000, [] { platform::headless::PressKey('Q'); });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.ConfigMode, 0);
    EXPECT_EQ(app.Speed, 2);
    auto* window = dynamic_cast<TMyScrnSavWindow*>(app.SaverWindow);
    ASSERT_NE(window, nullptr);
    // The window object outlives Run, but its handle must be gone by then.
    EXPECT_FALSE(IsWindow(window->GetHandle()));
    // About 240 idle passes a second, each one sparkle step.
    const int sparkles = window->Tail() < 0 ? window->Tail() + 600 : 600 + window->Tail();
    EXPECT_GE(sparkles, 238);
    EXPECT_LE(sparkles, 242);
}

TEST_F(PacingTest, FiveTimesPixelMoveEndsTheRunAndFourDoesNot) {
    Settings("Objects=0 1\n");
    platform::SetCursorPosition({300, 200});
    TMyScrnSavApp app(kAppName, "");
    DWORD endedAt = 0;
    platform::headless::At(500, [] { platform::headless::MoveMouse(304, 200); });
    // This is 4 more on each axis from (304, 200), though 8 across from the start: the distance
    // counts from the last position, not the first. The next move, 5 across, ends the run.
    platform::headless::At(900, [] { platform::headless::MoveMouse(308, 196); });
    platform::headless::At(1300, [] { platform::headless::MoveMouse(313, 196); });
    // Ends a run that ignored the move of 5, and the upper limit below then fails at 5000.
    platform::headless::At(5000, [] { platform::headless::PressKey('Q'); });
    EXPECT_EQ(app.Run(), 0);
    endedAt = GetCurrentTime();
    EXPECT_GE(endedAt, 1300u);
    EXPECT_LT(endedAt, 1400u);
}

TEST_F(PacingTest, EachInputEndsTheRun) {
    const std::function<void()> inputs[] = {
        [] { platform::headless::PressKey('A'); },
        [] { platform::headless::PressKey('X', true); },
        [] { platform::headless::PressButton(WM_LBUTTONDOWN, 10, 10); },
        [] { platform::headless::PressButton(WM_RBUTTONDOWN, 10, 10); },
        [] { platform::headless::PressButton(WM_MBUTTONDOWN, 10, 10); },
        [] { platform::headless::ActivateOtherApplication(); },
    };
    Settings("Objects=0 1\n");
    for (const auto& input : inputs) {
        // Sets the platform up anew each round; the limit of 300 ms below can hold in later rounds
        // only if the clock starts over.
        platform::headless::Install(640, 480);
        {
            TMyScrnSavApp app(kAppName, "");
            platform::headless::At(200, input);
            EXPECT_EQ(app.Run(), 0);
            EXPECT_LT(GetCurrentTime(), 300u);
        }
        EXPECT_EQ(platform::CursorDisplayCount(), 0);  // the window's end gave the cursor back
    }
}

TEST_F(PacingTest, NoWindowEndsTheProgram) {
    class NoWindowApp : public TScrnSavApp {
    public:
        using TScrnSavApp::TScrnSavApp;
        // Making no window here must give a non-zero status, unlike configure mode, where having
        // no main window goes with status 0.
        void MakeSaverWindow() override {}
    };
    NoWindowApp app(kAppName, "");
    EXPECT_NE(app.Run(), 0);
    EXPECT_EQ(app.GetMainWindow(), nullptr);
}

}  // namespace
}  // namespace klvr::testing
