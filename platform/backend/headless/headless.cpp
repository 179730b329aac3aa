/*
 * Simulates a display in memory: time is a counter in microseconds, and input comes from direct
 * calls or from actions queued in a script. A wait jumps the clock to the next action or to the
 * deadline instead of sleeping, so no run depends on real time. The free functions share one
 * backend, which Get() installs at 640 by 480 when none is there; Uninstall() discards it together
 * with its script.
 */
#include "platform/backend/headless/headless.h"

#include <algorithm>
#include <vector>

namespace platform::headless {
namespace {

struct Scripted {
    uint64_t at;
    // Breaks ties: actions set for the same time run in the order they were queued.
    uint64_t order;
    std::function<void()> action;
};

class HeadlessBackend final : public Backend {
public:
    uint64_t now = 0;
    uint64_t order = 0;
    std::vector<Scripted> script;
    long presents = 0;
    int saver_starts = 0;
    HWND grabbed = nullptr;
    bool background_loads = false;

    uint64_t NowMicros() override { return now; }
    bool LoadsInBackground() const override { return background_loads; }

    void Poll() override {
        // Searches afresh after each action, so one that an action queues for the present time
        // still runs in this poll.
        while (RunFirstDue(now)) {
        }
    }

    bool WaitUntil(uint64_t deadline) override {
        auto first = Earliest();
        if (first != script.end() && first->at <= deadline) {
            // The clock does not step back: with now at 5000 and an action due at 3000, it stays
            // at 5000.
            now = std::max(now, first->at);
            Poll();
            return true;
        }
        // Nothing is due and the wait has no end, so there is no time to move the clock to.
        if (deadline == kForever) return false;
        now = std::max(now, deadline);
        return true;
    }

    void Present() override {
        ++presents;
        TakeDirtyRects();
    }
    void GrabInput(HWND window, bool grab) override {
        if (grab) grabbed = window;
        else if (grabbed == window) grabbed = nullptr;
    }
    void WindowDestroyed(HWND window) override {
        if (grabbed == window) grabbed = nullptr;
    }
    void StartScreenSaver() override { ++saver_starts; }

private:
    std::vector<Scripted>::iterator Earliest() {
        return std::min_element(script.begin(), script.end(), [](const Scripted& a, const Scripted& b) {
            return a.at != b.at ? a.at < b.at : a.order < b.order;
        });
    }
    bool RunFirstDue(uint64_t limit) {
        auto first = Earliest();
        if (first == script.end() || first->at > limit) return false;
        // Moved out and erased before the call: the action may queue another with At(), which can
        // reallocate the script and invalidate the iterator.
        auto action = std::move(first->action);
        script.erase(first);
        action();
        return true;
    }
};

HeadlessBackend* installed = nullptr;

HeadlessBackend& Get() {
    if (!installed) Install(640, 480);
    return *installed;
}

POINT ClientPoint(HWND window, int x, int y) {
    RECT r{};
    GetWindowRect(window, &r);
    return {x - r.left, y - r.top};
}

}  // namespace

void Install(int width, int height) {
    Uninstall();
    installed = new HeadlessBackend;
    SetScreenSize(width, height);
    // Reads through `installed`, so Uninstall() replaces the clock before it deletes the backend.
    // Fractions are cut: 1999 microseconds read as 1 ms.
    SetClock([] { return DWORD(installed->now / 1000u); });
    SetBackend(installed);
}

void Uninstall() {
    if (!installed) return;
    if (CurrentBackend() == installed) SetBackend(nullptr);
    SetClock({});
    delete installed;
    installed = nullptr;
}

uint64_t NowMicros() { return Get().now; }
void AdvanceMillis(DWORD ms) { Get().now += uint64_t(ms) * 1000u; }
void SetBackgroundLoads(bool on) { Get().background_loads = on; }

void At(DWORD atMs, std::function<void()> action) {
    HeadlessBackend& b = Get();
    b.script.push_back(Scripted{uint64_t(atMs) * 1000u, b.order++, std::move(action)});
}

void MoveMouse(int x, int y) {
    SetCursorPosition({x, y});
    if (HWND w = WindowFromPoint({x, y})) {
        const POINT p = ClientPoint(w, x, y);
        DeliverInput(w, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    }
}

void PressButton(UINT message, int x, int y) {
    SetCursorPosition({x, y});
    if (HWND w = WindowFromPoint({x, y})) {
        const POINT p = ClientPoint(w, x, y);
        DeliverInput(w, message, 0, MAKELPARAM(p.x, p.y));
    }
}

void PressKey(WPARAM virtualKey, bool alt) {
    if (HWND w = GetFocus()) DeliverInput(w, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, alt ? (1 << 29) : 0);
}

void ActivateOtherApplication() {
    for (HWND w : std::vector<HWND>(ShownWindows().begin(), ShownWindows().end()))
        PostMessage(w, WM_ACTIVATEAPP, 0, 0);
    if (HWND w = GetFocus()) PostMessage(w, WM_ACTIVATE, WA_INACTIVE, 0);
}

long Presents() { return Get().presents; }
int ScreenSaverStarts() { return Get().saver_starts; }
HWND GrabbedWindow() { return Get().grabbed; }

}  // namespace platform::headless
