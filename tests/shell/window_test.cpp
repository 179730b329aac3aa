// The saver window: cursor rules, the mouse rule, input that ends the saver, class and set-up.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "settings/derived.h"
#include "saver_fixture.h"
#include "tests/support/image_fixtures.h"

namespace klvr::testing {
namespace {

using WindowTest = SaverTest;

// Drives the saver window on the headless screen and reads the effects from the platform: queued
// messages, the cursor count, the grabbed window and the pixels. Tests of single rules build a
// TScrnSavWindow themselves and send it messages; tests of set-up write the settings first and
// then call Start, which creates the application and shows its window. Closing is observed as a
// posted message, so nothing ends until the queue is pumped. Resetting app_ destroys the window,
// and several tests do so to check that cursor and input are given back.
TEST_F(WindowTest, HidesTheCursorAndRestoresItAfterwards) {
    struct Case {
        int shows;  // ShowCursor(TRUE) calls before the window
        int savedCount;
        int countAfter;
    };
    // The saved count is the one after a first hide: 0 shows give -1 and 2 shows give 1.
    // Afterwards the count returns to the saved value but not below 0, so the first case ends at 0
    // and the second at 1.
    for (const Case c : {Case{0, -1, 0}, Case{2, 1, 1}}) {
        platform::ResetCursorState();
        for (int i = 0; i < c.shows; ++i) ShowCursor(1);
        const HCURSOR arrow = GetCursor();
        {
            // Lives in a block of its own, so that its destructor has restored the cursor before
            // the checks that follow.
            TScrnSavWindow window(nullptr, nullptr, nullptr);
            EXPECT_EQ(window.SavedCursorCount(), c.savedCount);
            EXPECT_LT(platform::CursorDisplayCount(), 0);
            EXPECT_EQ(GetCursor(), nullptr);
            EXPECT_EQ(window.SavedCursor(), arrow);
        }
        EXPECT_EQ(platform::CursorDisplayCount(), c.countAfter) << c.shows;
        EXPECT_EQ(GetCursor(), arrow);
    }
}

TEST_F(WindowTest, CoversTheScreenTopmostWithItsClass) {
    Settings(kQuickObject);
    // Set before Start because the window notes the pointer position during set-up. The move heard
    // at showing then has no distance to it.
    platform::SetCursorPosition({100, 120});
    TMyScrnSavWindow& window = Start();
    RECT r{};
    GetWindowRect(window.GetHandle(), &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(platform::ShownWindows().back(), window.GetHandle());
    EXPECT_EQ(window.Attr.Style, WS_POPUP);
    WNDCLASS c;
    window.GetWindowClass(c);
    EXPECT_STREQ(window.GetClassName(), "ScreenSaver.Kelvaroon");
    EXPECT_EQ(c.hbrBackground, BLACK_BRUSH);
    EXPECT_EQ(window.LastMousePos().x, 100);
    EXPECT_EQ(window.LastMousePos().y, 120);
    EXPECT_EQ(platform::QueuedMessages(), 0u);  // the move heard at showing posted no close
    EXPECT_TRUE(IsWindow(window.GetHandle()));

    // The base class for contrast: its own class name and no background painting. The class data
    // can be read without creating the window.
    TScrnSavWindow plain(nullptr, nullptr, nullptr);
    WNDCLASS base;
    plain.GetWindowClass(base);
    EXPECT_EQ(base.hbrBackground, NULL_BRUSH);
    EXPECT_STREQ(plain.GetClassName(), "WindowsScreenSaverClass");
}

TEST_F(WindowTest, MouseRuleClosesOnMoreThanFourPixels) {
    // For each move, closes stands both for one more queued message and for the state of
    // ClosePosted afterwards.
    struct Move {
        int x, y;
        bool closes;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
    };
    // The distance counts per axis: four diagonal is more than 5 pixels in a straight line and
    // still does not close. It is measured from the last position, so creeping gets 16 pixels away
    // unnoticed. After a close the next move only clears the flag and updates the position, even
    // from 110 to 200; the one after it, 6 pixels on, closes again.
    const Case cases[] = {
        {"five right", {{105, 100, true}}},
        {"four right", {{104, 100, false}}},
        {"five up", {{100, 95, true}}},
        {"four diagonal", {{96, 104, false}}},
        {"creeping four at a time", {{104, 100, false}, {108, 100, false}, {112, 104, false}, {116, 108, false}}},
        {"no second close right after one", {{110, 100, true}, {200, 200, false}, {206, 200, true}}},
        {"same place", {{100, 100, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before the window is built, which takes its starting position from the
        // pointer.
        platform::headless::MoveMouse(100, 100);  // where the window finds the pointer at set-up
        TScrnSavWindow window(nullptr, nullptr, nullptr);
        ASSERT_TRUE(window.Create());
        ASSERT_EQ(window.LastMousePos().x, 100);
        ASSERT_EQ(window.LastMousePos().y, 100);
        for (const Move& m : c.moves) {
            // Taken anew for each move, because nothing pumps the queue and earlier closes stay in
            // it.
            const size_t before = platform::QueuedMessages();
            SendMessage(window.GetHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(m.x, m.y));
            EXPECT_EQ(platform::QueuedMessages() - before, m.closes ? 1u : 0u) << m.x << "," << m.y;
            EXPECT_EQ(window.ClosePosted(), m.closes) << m.x << "," << m.y;
            EXPECT_EQ(window.LastMousePos().x, m.x);
            EXPECT_EQ(window.LastMousePos().y, m.y);
        }
    }
}

TEST_F(WindowTest, ButtonsKeysAndDeactivationPostAClose) {
    struct Case {
        UINT message;
        WPARAM wParam;
        bool closes;
    };
    // What no backend delivers, and the saver must not take for a reason to close.
    constexpr UINT kLButtonUp = 0x0202, kKeyUp = 0x0101;
    constexpr WPARAM kActive = 1;
    // Windows uses the four low bits of a WM_SYSCOMMAND wParam internally, so SC_SCREENSAVE | 2
    // must be recognised as the same command. It belongs to the rows that do not close, while
    // SC_CLOSE does.
    const Case cases[] = {
        {WM_LBUTTONDOWN, 0, true},       {WM_RBUTTONDOWN, 0, true},  {WM_MBUTTONDOWN, 0, true},
        {WM_KEYDOWN, 'A', true},         {WM_SYSKEYDOWN, 'A', true}, {WM_ACTIVATE, WA_INACTIVE, true},
        {WM_ACTIVATE, kActive, false},    {WM_ACTIVATEAPP, 0, true},  {WM_ACTIVATEAPP, 1, false},
        {kLButtonUp, 0, false},           {kKeyUp, 'A', false},        {WM_SYSCOMMAND, SC_SCREENSAVE, false},
        {WM_SYSCOMMAND, SC_SCREENSAVE | 2, false}, {WM_SYSCOMMAND, SC_CLOSE, true},
    };
    for (const Case& c : cases) {
        // A fresh window for each message, so a close posted in one case cannot suppress the one
        // expected in the next.
        TScrnSavWindow window(nullptr, nullptr, nullptr);
        ASSERT_TRUE(window.Create());
        const int starts = platform::headless::ScreenSaverStarts();
        const size_t before = platform::QueuedMessages();
        SendMessage(window.GetHandle(), c.message, c.wParam, 0);
        EXPECT_EQ(platform::QueuedMessages() - before, c.closes ? 1u : 0u) << std::hex << c.message << " " << c.wParam;
        EXPECT_EQ(platform::headless::ScreenSaverStarts(), starts);  // no second saver
    }
}

// The counterpart to the SC_SCREENSAVE rows above: a plain frame window does start a saver, so the
// unchanged count there is due to the saver window itself.
TEST_F(WindowTest, ScreenSaveCommandStartsASaverFromAnOrdinaryWindow) {
    TFrameWindow window(nullptr, "plain");
    ASSERT_TRUE(window.Create());
    SendMessage(window.GetHandle(), WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    EXPECT_EQ(platform::headless::ScreenSaverStarts(), 1);
}

TEST_F(WindowTest, ObjectSizeFromTheSizeSetting) {
    struct Case {
        int size, side;
    };
    // Far outside the scale the side wraps as a 16-bit value before the minimum applies.
    for (const Case c : {Case{8, 194}, Case{15, 320}, Case{0, 50}, Case{-1, 40}, Case{17, 356}, Case{-1900, 31386},
                         Case{1900, 40}}) {
        Settings("Objects=0 0\nSize=" + std::to_string(c.size) + "\n");
        // The sizes are ready after construction, so the settings must be written before it;
        // Create is not needed.
        TMyScrnSavWindow window(nullptr, kAppName, nullptr);
        EXPECT_EQ(window.ObjectWidth(), c.side) << c.size;
        EXPECT_EQ(window.ObjectHeight(), c.side) << c.size;
        EXPECT_EQ(window.SizeStep(), 18);
        EXPECT_EQ(window.Tail(), -600);
        EXPECT_EQ(window.ScreenWidth(), 640);
        EXPECT_EQ(window.ScreenHeight(), 480);
    }
}

TEST_F(WindowTest, SetUpShowsTheObjectCentredOrSwitchesItOff) {
    // A null message means that no report is written, an empty one that some report other than
    // success is, and a text that exactly this report is.
    struct Case {
        const char* settings;
        bool shown;
        const char* message;
    };
    const Case cases[] = {
        {"Objects=1 0\nSize=8\n", true, "Successful Load!"},
        {"Objects=1 0\nType=7\n", false, nullptr},
        {"Objects=1 0\nFileName=NOPE.BMP\n", false, ""},
        {"Objects=0 0\n", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        // Set-up writes its report into this file, so one left from the previous case would be
        // read as the result of this one.
        std::filesystem::remove(folder_ / "KLVR.INI");
        Settings(c.settings);
        TMyScrnSavWindow& window = Start();
        EXPECT_EQ(window.Settings().Object != 0, c.shown);
        if (c.shown) {
            const Rect16& r = window.TheWorld()->DestRect;
            // Size=8 gives a side of 194, so its half, 97, is taken from the middle of the 640 x
            // 480 screen: left 223, top 143.
            EXPECT_EQ(r.left, 320 - 97);
            EXPECT_EQ(r.top, 240 - 97);
            EXPECT_EQ(window.TheWorld()->ViewWidth, 192);
        }
        // The fallback marks a missing entry, which an empty string could not tell from an empty
        // report.
        const std::string message = ReadSettingText("Message", "<none>");
        if (!c.message) {
            EXPECT_EQ(message, "<none>");
        } else if (*c.message) {
            EXPECT_EQ(message, c.message);
        } else {
            EXPECT_NE(message, "Successful Load!");
        }
        EXPECT_LT(platform::CursorDisplayCount(), 0);  // hidden again after the load
        app_.reset();
        EXPECT_EQ(platform::CursorDisplayCount(), 0);
    }
}

// A 24-bit photo of `width` x `height` in the settings folder.
void WritePhoto(const std::filesystem::path& path, int width, int height) {
    fixtures::BmpRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bits = 24;
    // The colours repeat as the products pass 255: x = 100, y = 20 gives 300 & 0xFF = 0x2C and 100
    // = 0x64, so 0x2C6480. The constant low byte keeps every pixel from being black.
    recipe.pixel = [](int x, int y) { return uint32_t((x * 3) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | 0x80; };
    const fixtures::Bytes bytes = fixtures::Bmp(recipe);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Where the loop goes on during a load (a real display), input is handled while the photo loads:
// here a key ends the saver before the photo is in.
TEST_F(WindowTest, WhileThePhotoLoadsInTheBackgroundInputIsHandled) {
    // Set before Start, since the load begins during set-up.
    platform::headless::SetBackgroundLoads(true);
    WritePhoto(folder_ / "BIG.BMP", 5000, 4000);  // 60 MB to read and quantise: longer than set-up waits
    Settings("Objects=1 1\nFileName=BIG.BMP\n");
    TMyScrnSavWindow& window = Start();
    EXPECT_TRUE(window.Loading());
    EXPECT_EQ(ReadSettingText("Message", "<none>"), "<none>");  // the load has not reported yet
    window.StepAnimation();  // nothing is drawn meanwhile: the screen stays black
    EXPECT_EQ(Pixel(320, 240), 0u);
    // Copied because the pump below destroys the window; after that only the handle may be asked
    // about, not the reference.
    const HWND handle = window.GetHandle();
    platform::headless::PressKey('A');
    app_->PumpWaitingMessages();
    EXPECT_FALSE(IsWindow(handle));
    app_.reset();  // the load still running is dropped
    EXPECT_EQ(platform::CursorDisplayCount(), 0);
}

// A load in the background ends as a waited one does: the same report, and the same screen after
// the same passes from the pass that installs it.
TEST_F(WindowTest, ALoadInTheBackgroundShowsWhatAWaitedLoadShows) {
    WritePhoto(folder_ / "PHOTO.BMP", 5000, 4000);
    // Indexed by the background flag: 0 holds the waited run, 1 the background run.
    std::vector<uint32_t> screens[2];
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background);
        // Removes the success report of the first run, which would otherwise satisfy the check in
        // the second.
        std::filesystem::remove(folder_ / "KLVR.INI");
        Settings("Objects=1 1\nFileName=PHOTO.BMP\nAttitude=1 1 1 1\n");
        platform::headless::SetBackgroundLoads(background);
        platform::srand(1);
        TMyScrnSavWindow& window = Start();
        // A waited load is complete when Start returns; in the background run this photo is big
        // enough to be still loading.
        EXPECT_EQ(window.Loading(), background);
        // A load that never finishes fails the test after 30 seconds instead of hanging it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (window.Loading() && std::chrono::steady_clock::now() < until) {
            // The loaded photo is installed by an idle pass, so passes have to run for Loading to
            // turn false; the short sleep leaves the loader time to work.
            app_->IdlePass();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(window.Loading());
        EXPECT_EQ(window.Settings().Object, 1);
        EXPECT_EQ(ReadSettingText("Message", "<none>"), "Successful Load!");
        EXPECT_LT(platform::CursorDisplayCount(), 0);
        // The pass that installed the load drew nothing and the window's animation has not stepped yet;
        // from here both run alike.
        platform::srand(1);
        // Both runs take 40 passes with the headless clock moved 4 ms after each, 160 ms in all,
        // so real loading time does not influence the animation.
        for (int pass = 0; pass < 40; ++pass) {
            app_->IdlePass();
            platform::headless::AdvanceMillis(4);
        }
        screens[background] = platform::Screen().pixels;
        // Two black screens would compare equal too, so each run must first prove that it drew
        // something.
        EXPECT_GT(std::count_if(screens[background].begin(), screens[background].end(), [](uint32_t p) { return p != 0; }),
                  1000);  // the object is on the screen
        app_.reset();
    }
    EXPECT_EQ(screens[0], screens[1]);
}

TEST_F(WindowTest, PasswordProtectionGrabsTheInput) {
    // Without a password the input stays free; with one the saver window holds it, and destroying
    // the window has to release it.
    for (int usePW : {0, 1}) {
        Settings("Objects=0 1\nUsePW=" + std::to_string(usePW) + "\n");
        TMyScrnSavWindow& window = Start();
        EXPECT_EQ(platform::headless::GrabbedWindow(), usePW ? window.GetHandle() : nullptr);
        app_.reset();
        EXPECT_EQ(platform::headless::GrabbedWindow(), nullptr);
    }
}

TEST_F(WindowTest, DefaultPhotoIsCopiedForANewUser) {
    Settings("Objects=1 0\n");
    // Makes sure that the copy found below comes from this start and was not there before.
    ASSERT_FALSE(std::filesystem::exists(folder_ / "FACE.BMP"));
    TMyScrnSavWindow& window = Start();
    EXPECT_TRUE(std::filesystem::exists(folder_ / "FACE.BMP"));
    EXPECT_EQ(window.Settings().Object, 1);
    EXPECT_EQ(window.TheWorld()->TextureCount, 1);
}

}  // namespace
}  // namespace klvr::testing
