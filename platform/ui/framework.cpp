/*
 * Runs windows, timers and the message loops over an exchangeable backend that supplies time,
 * input and the screen. Posted messages, input and due timers share one queue; the pump takes them
 * from its front and hands them to the window object found in the registry, whose response tables
 * choose the handler. The main loop alternates this pumping with paced idle passes, while a modal
 * loop pumps messages alone and can nest inside a handler. The queue, timers, registry and backend
 * pointer are globals of this file without locks, so calls belong on one thread.
 */
#include "platform/ui/framework.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/runtime/test_hooks.h"

namespace {

constexpr UINT WM_QUIT = 0x0012;
constexpr int NULL_PEN = 8;

// Without a backend: real time, no input, nothing shown.
class NullBackend final : public platform::Backend {
public:
    uint64_t NowMicros() override { return platform::MonotonicMicros(); }
    void Poll() override {}
    // With no input source, an endless wait could never finish, so it is refused; this is what
    // lets the loops end instead of hanging.
    bool WaitUntil(uint64_t deadline) override {
        if (deadline == platform::kForever) return false;
        const uint64_t now = NowMicros();
        if (deadline > now) std::this_thread::sleep_for(std::chrono::microseconds(deadline - now));
        return true;
    }
    // Takes the dirty rectangles and discards them, so they do not pile up while nothing is shown.
    void Present() override { platform::TakeDirtyRects(); }
};

struct WindowRecord {
    TWindow* object = nullptr;
    bool enabled = true;
};

// Identified by window and id together. The due time is a millisecond tick count that may wrap.
struct Timer {
    HWND window;
    UINT id;
    UINT elapse;
    DWORD due;
    bool pending;  // a WM_TIMER waits in the queue
};

NullBackend null_backend;
platform::Backend* backend = &null_backend;
int idle_rate = 240;
std::deque<MSG> queue;

// Every window the framework knows (the shown top-level windows and the controls of dialogs), and
// the focus. A window leaves it through Forget alone.
struct WindowRegistry {
    std::unordered_map<HWND, WindowRecord> records;
    std::vector<HWND> shown;  // bottom first
    HWND focus = nullptr;
};
WindowRegistry registry;
std::vector<Timer> timers;
POINT cursor_pos = {0, 0};
TApplication* current_app = nullptr;

// The signed difference survives the wrap of the tick count: due 0xFFFFFFF0 and now 0x00000010
// differ by 32, so the timer is due.
bool Due(DWORD now, DWORD due) { return int32_t(now - due) >= 0; }

// Posts WM_TIMER for each due timer; like the old platform, at most one waits per timer.
void CheckTimers() {
    const DWORD now = GetCurrentTime();
    for (Timer& t : timers) {
        if (t.pending || !Due(now, t.due)) continue;
        t.pending = true;
        // Counts from now, not from the missed due time, so a late timer ticks once and does not
        // catch up on lost periods.
        t.due = now + t.elapse;
        queue.push_back(MSG{t.window, WM_TIMER, t.id, 0});
    }
}

// The earliest moment a timer needs attention, in backend microseconds: a timer 15 ms ahead gives
// base + 15000, an overdue one gives base itself. Pending timers are left out because their
// message is already queued.
uint64_t TimerDeadline() {
    uint64_t deadline = platform::kForever;
    const DWORD now = GetCurrentTime();
    const uint64_t base = backend->NowMicros();
    for (const Timer& t : timers) {
        if (t.pending) continue;
        const int32_t wait = int32_t(t.due - now);
        deadline = std::min(deadline, base + uint64_t(std::max(wait, 0)) * 1000u);
    }
    return deadline;
}

void EraseBackground(HWND window, int brush) {
    // A negative brush or NULL_BRUSH means the window keeps whatever is on its surface.
    if (brush < 0 || brush == NULL_BRUSH) return;
    RECT r{};
    GetClientRect(window, &r);
    HDC dc = GetDC(window);
    SelectObject(dc, GetStockObject(brush));
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ReleaseDC(window, dc);
}

// Who takes the focus from a window that goes.
enum class FocusHeir { Nobody, TopWindow };

// The one teardown of a window: its timers, its waiting messages, its place among the shown windows
// and its record go, and the focus it held passes on.
void Forget(HWND window, FocusHeir heir) {
    std::erase_if(timers, [&](const Timer& t) { return t.window == window; });
    std::erase_if(queue, [&](const MSG& m) { return m.hwnd == window; });
    std::erase(registry.shown, window);
    registry.records.erase(window);
    if (registry.focus == window)
        registry.focus = heir == FocusHeir::TopWindow && !registry.shown.empty() ? registry.shown.back() : nullptr;
}

// A top-level window also goes from the backend and the screen.
void DestroyShown(HWND window, FocusHeir heir) {
    Forget(window, heir);
    backend->WindowDestroyed(window);
    DestroyPlatformWindow(window);
}

// Waits for input, a timer or `slot`. False when nothing can ever arrive.
bool WaitForWork(uint64_t slot) {
    const uint64_t deadline = std::min(slot, TimerDeadline());
    return backend->WaitUntil(deadline) || deadline != platform::kForever;
}

// Joins the back of the queue, so messages posted earlier are still dispatched before the loop
// ends.
void PostQuitMessage(int status) { queue.push_back(MSG{nullptr, WM_QUIT, WPARAM(status), 0}); }

}  // namespace

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is accepted for messages to the loop itself; any other handle must be in the
    // registry.
    if (window && !registry.records.contains(window)) return 0;
    queue.push_back(MSG{window, message, wParam, lParam});
    return 1;
}

// Runs the handler at once, ahead of everything in the queue. An unknown window answers 0.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWindow* object = platform::WindowObject(window);
    return object ? object->WindowProc(message, wParam, lParam) : 0;
}

BOOL IsWindow(HWND window) { return window && registry.records.contains(window); }

// Returns whether the window was disabled before, not whether the call succeeded; an unknown
// window also gives 0.
BOOL EnableWindow(HWND window, BOOL enable) {
    auto it = registry.records.find(window);
    if (it == registry.records.end()) return 0;
    const bool wasDisabled = !it->second.enabled;
    it->second.enabled = enable != 0;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    auto it = registry.records.find(window);
    return it != registry.records.end() && it->second.enabled;
}

// A handle that is not registered clears the focus. The previous holder is returned.
HWND SetFocus(HWND window) { return std::exchange(registry.focus, IsWindow(window) ? window : nullptr); }
HWND GetFocus() { return registry.focus; }

HWND GetDesktopWindow() {
    static HWND desktop = CreatePlatformWindow(0, 0, 0, 0);
    // Sized anew on each call, so the one desktop window follows a change of screen size.
    MoveWindow(desktop, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return desktop;
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT) {
    if (!IsWindow(window)) return 0;
    MoveWindow(window, x, y, cx, cy);
    if (after == HWND_TOPMOST) {
        auto it = std::find(registry.shown.begin(), registry.shown.end(), window);
        // Moves the window to the end, which is the top, and keeps the others in order: A, B, C
        // with A raised becomes B, C, A.
        if (it != registry.shown.end()) std::rotate(it, it + 1, registry.shown.end());
    }
    backend->WindowMoved(window);
    return 1;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return 0;
    *point = cursor_pos;
    return 1;
}

UINT SetTimer(HWND window, UINT id, UINT elapse) {
    if (!IsWindow(window)) return 0;
    // Setting the same id again replaces the timer and drops its waiting tick, so a window has at
    // most one timer per id.
    KillTimer(window, id);
    timers.push_back(Timer{window, id, elapse, GetCurrentTime() + elapse, false});
    // Zero means failure, so a timer with id 0 reports 1, though it is still stored and killed
    // under 0.
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT id) {
    const auto before = timers.size();
    std::erase_if(timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    // A tick already queued goes too; otherwise the window would hear from a timer after it was
    // killed.
    std::erase_if(queue, [&](const MSG& m) { return m.hwnd == window && m.message == WM_TIMER && m.wParam == id; });
    return timers.size() != before;
}

namespace platform {

void SetBackend(Backend* b) { backend = b ? b : &null_backend; }
Backend* CurrentBackend() { return backend; }
// At least 1, because MessageLoop divides by the rate. The loop reads it once at its start, so a
// change applies from the next run.
void SetIdlePassRate(int passesPerSecond) { idle_rate = std::max(passesPerSecond, 1); }
int IdlePassRate() { return idle_rate; }

// Input for a disabled window is dropped here, which is how a modal loop blocks the windows behind
// it. PostMessage makes no such check, so other messages still reach them.
void DeliverInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindowEnabled(window)) return;
    PostMessage(window, message, wParam, lParam);
}

void SetCursorPosition(POINT point) { cursor_pos = point; }

// Searches from the top down. The right and bottom edges lie outside, so windows side by side
// never both claim a point.
HWND WindowFromPoint(POINT point) {
    for (auto it = registry.shown.rbegin(); it != registry.shown.rend(); ++it) {
        RECT r{};
        GetWindowRect(*it, &r);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return *it;
    }
    return nullptr;
}

std::span<const HWND> ShownWindows() { return registry.shown; }

TWindow* WindowObject(HWND window) {
    auto it = registry.records.find(window);
    return it == registry.records.end() ? nullptr : it->second.object;
}

// Gives a control a record but no place among the shown windows, so WindowFromPoint does not find
// it and BeginModal does not disable it.
void AttachChildWindow(HWND window, TWindow* object) {
    if (window) registry.records[window] = WindowRecord{object, true};
}

void DetachChildWindow(HWND window) { Forget(window, FocusHeir::Nobody); }

// Forgets windows without destroying them; window objects keep their handles and the current
// application stays set.
void ResetFramework() {
    queue.clear();
    timers.clear();
    registry = WindowRegistry{};
    cursor_pos = {0, 0};
    idle_rate = 240;
    backend = &null_backend;
}

size_t QueuedMessages() { return queue.size(); }
int ModalDepth(const TApplication& app) { return app.ModalLevel; }

}  // namespace platform

// ---- TWindow ----

const TResponseTable TWindow::ResponseTableOf = {nullptr, {}};

TWindow::TWindow(TWindow* parent, const char* title, void*) : Parent(parent), Title(title ? title : "") {}

// Destroy clears Handle, so a window closed that way is not torn down twice.
TWindow::~TWindow() {
    // The derived parts are gone: no CleanupWindow, and no quit message from a late destruction.
    if (HWND window = std::exchange(Handle, nullptr)) DestroyShown(window, FocusHeir::Nobody);
}

void TWindow::GetWindowClass(WNDCLASS& wndClass) { wndClass.hbrBackground = WHITE_BRUSH; }

bool TWindow::Create() {
    // A repeated call leaves the existing window as it is and does not run SetupWindow again.
    if (Handle) return true;
    WNDCLASS windowClass;
    GetWindowClass(windowClass);
    Handle = CreatePlatformWindow(Attr.X, Attr.Y, Attr.W, Attr.H);
    // Registered before SetupWindow, since setting timers, posting messages and taking the focus
    // all require a known window.
    registry.records[Handle] = WindowRecord{this, true};
    SetupWindow();
    // SetupWindow may have destroyed the window; then it must not enter the shown list.
    if (!IsWindow(Handle)) return false;
    registry.shown.push_back(Handle);
    registry.focus = Handle;
    EraseBackground(Handle, windowClass.hbrBackground);
    backend->WindowShown(Handle);
    // A window shown under the pointer hears where the pointer is.
    if (platform::WindowFromPoint(cursor_pos) == Handle) {
        RECT r{};
        GetWindowRect(Handle, &r);
        // Position relative to the window: pointer (120, 80) over a window at (100, 50) is sent as
        // (20, 30).
        platform::DeliverInput(Handle, WM_MOUSEMOVE, 0, MAKELPARAM(cursor_pos.x - r.left, cursor_pos.y - r.top));
    }
    return true;
}

void TWindow::Destroy(int retVal) {
    if (!Handle) return;
    // Runs while the handle is still valid, so derived classes can use the window for their
    // clean-up.
    CleanupWindow();
    const bool main = IsMainWindow();
    DestroyShown(Handle, FocusHeir::TopWindow);
    Handle = nullptr;
    if (main) PostQuitMessage(retVal);
}

void TWindow::CloseWindow(int retVal) {
    if (CanClose()) Destroy(retVal);
}

bool TWindow::IsMainWindow() const {
    TApplication* app = TApplication::Current();
    return app && app->GetMainWindow() == this;
}

// Tables are searched from the most derived class to its bases, and the first match wins. A
// WM_COMMAND entry with id 0 takes any command, so it must stand after the specific ids of its
// table.
LRESULT TWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const TResponseTable* table = GetResponseTable(); table; table = table->base) {
        for (const TResponseEntry& entry : table->entries) {
            if (entry.message != message) continue;
            if (message == WM_COMMAND && entry.id != 0 && entry.id != LOWORD(wParam)) continue;
            return entry.handler(*this, wParam, lParam);
        }
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT TWindow::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_CLOSE:
            CloseWindow();
            return 0;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of wParam itself, hence the mask. The close is
            // posted, so the window is not destroyed inside the handler of the system command.
            if ((wParam & 0xFFF0) == SC_CLOSE) PostMessage(Handle, WM_CLOSE, 0, 0);
            if ((wParam & 0xFFF0) == SC_SCREENSAVE) backend->StartScreenSaver();
            return 0;
        default:
            return 0;
    }
}

// ---- TApplication ----

TApplication::TApplication(const char*, const char* cmdLine) : CmdLine(cmdLine ? cmdLine : "") {
    current_app = this;
}

TApplication::~TApplication() {
    // The main window goes while current_app is still set, so its destructor can reach the
    // application.
    MainWindow.reset();
    if (current_app == this) current_app = nullptr;
}

TApplication* TApplication::Current() { return current_app; }

// The application owns the window from here on and deletes the one it held before.
void TApplication::SetMainWindow(TWindow* window) { MainWindow.reset(window); }

bool TApplication::InitInstance() {
    InitMainWindow();
    if (!MainWindow) return false;
    return MainWindow->Create();
}

// False lets the loop rest until another message arrives; an override returns true to be called
// again at the next slot.
bool TApplication::IdleAction(long) { return false; }

bool TApplication::CanClose() { return !MainWindow || MainWindow->CanClose(); }

int TApplication::Run() {
    if (!InitInstance()) {
        Status = 1;
        return Status;
    }
    Status = MessageLoop();
    return Status;
}

bool TApplication::DispatchOne(const MSG& msg) {
    if (msg.message == WM_QUIT) {
        QuitSeen = true;
        QuitStatus = int(msg.wParam);
        return false;
    }
    if (msg.message == WM_TIMER) {
        // Cleared before the handler runs, so a modal loop started inside it can still receive
        // further ticks of this timer.
        for (Timer& t : timers)
            if (t.window == msg.hwnd && t.id == msg.wParam) t.pending = false;
    }
    if (TWindow* object = platform::WindowObject(msg.hwnd)) object->WindowProc(msg.message, msg.wParam, msg.lParam);
    return true;
}

bool TApplication::PumpWaitingMessages() {
    backend->Poll();
    for (;;) {
        // Timers are looked at only when the queue is empty, so posted messages and input go ahead
        // of ticks.
        if (queue.empty()) CheckTimers();
        if (queue.empty()) return true;
        // Copied and removed before dispatch, because the handler may post messages, destroy
        // windows or pump the queue itself.
        const MSG msg = queue.front();
        queue.pop_front();
        IdleCounter = 0;
        ++DispatchCount;
        // Messages behind the quit message stay in the queue.
        if (!DispatchOne(msg)) return false;
    }
}

bool TApplication::IdlePass() { return Turn(Work::IdlePass).more; }

TApplication::Turned TApplication::Turn(Work work) {
    Turned turned;
    if (work == Work::IdlePass) {
        backend->IdlePassBegins(NextIdleSlot);
        turned.more = IdleAction(IdleCounter++);
    } else {
        // Compares a running count, so messages dispatched by a nested modal loop are included.
        const uint64_t before = DispatchCount;
        turned.quit = !PumpWaitingMessages();
        turned.dispatched = DispatchCount != before;
    }
    if (!turned.quit) backend->Present();  // the one place the loops show the screen
    return turned;
}

uint64_t TApplication::ScheduleIdlePass(uint64_t period) {
    const uint64_t now = backend->NowMicros();
    const uint64_t late = std::max(period, backend->PassLatitudeMicros());
    // Normally the next slot follows the last by exactly one period, so small delays do not add
    // up. With period 4166, slot 10000 and now 12000 the next is 14166. When now is past the slot
    // by more than the allowed lateness, as at 20000 with no extra latitude, counting restarts
    // from now and gives 24166.
    NextIdleSlot = (NextIdleSlot == 0 || now > NextIdleSlot + late) ? now + period : NextIdleSlot + period;
    return NextIdleSlot;
}

TApplication::Listened TApplication::ListenUntilIdleDue(uint64_t slot, bool showing) {
    for (;;) {
        const Turned turned = Turn(Work::Messages);
        if (turned.quit) return Listened::Quit;
        // Idle processing that rested runs again after input; one that asked for more, at its slot;
        // either, when the picture was hidden or shown.
        if (slot == platform::kForever ? turned.dispatched : backend->NowMicros() >= slot) return Listened::IdleDue;
        if (backend->Showing() != showing) return Listened::IdleDue;
        if (!WaitForWork(slot)) return Listened::NothingCanArrive;
    }
}

int TApplication::MessageLoop() {
    QuitSeen = false;
    NextIdleSlot = 0;
    // Microseconds between idle passes, rounded down: a rate of 240 gives 4166.
    const uint64_t period = 1000000u / uint64_t(idle_rate);
    for (;;) {
        if (Turn(Work::Messages).quit) return QuitStatus;  // what waits goes before the idle pass
        // Nothing is drawn that cannot be seen; shown again, the passes go on at their rate, with no
        // burst for the time they were hidden.
        const bool showing = backend->Showing();
        // While hidden, no idle pass runs and the wait has no slot, so it ends on a dispatched
        // message or a change of visibility.
        const bool more = showing && Turn(Work::IdlePass).more;
        switch (ListenUntilIdleDue(more ? ScheduleIdlePass(period) : platform::kForever, showing)) {
            case Listened::IdleDue: break;
            case Listened::Quit: return QuitStatus;
            case Listened::NothingCanArrive: return -1;
        }
    }
}

// Runs a nested message loop until EndModal and returns its result, or IDCANCEL on quit or when
// nothing can arrive. The outer loop's end flag and result are saved here and restored afterwards,
// so dialogs can open from dialogs.
int TApplication::BeginModal(TWindow* window) {
    ++ModalLevel;
    const bool outerEnded = ModalEnded;
    const int outerResult = ModalResult;
    ModalEnded = false;
    ModalResult = IDCANCEL;
    HWND own = window ? window->GetHandle() : nullptr;
    std::vector<HWND> disabled;
    for (HWND w : registry.shown) {
        // Only windows that were enabled are noted, so an inner dialog does not re-enable what an
        // outer one disabled.
        if (w != own && IsWindowEnabled(w)) {
            EnableWindow(w, 0);
            disabled.push_back(w);
        }
    }
    while (!ModalEnded) {
        if (Turn(Work::Messages).quit) {
            // This loop consumed the quit message, so it is posted again with the same status.
            PostQuitMessage(QuitStatus);  // the outer loop ends too
            ModalResult = IDCANCEL;
            break;
        }
        if (ModalEnded || !WaitForWork(platform::kForever)) break;
    }
    // A window destroyed in the meantime is no longer registered, and the call does nothing for
    // it.
    for (HWND w : disabled) EnableWindow(w, 1);
    const int result = ModalResult;
    ModalEnded = outerEnded;
    ModalResult = outerResult;
    --ModalLevel;
    return result;
}

// Only marks the innermost modal loop as ended; messages already waiting are still dispatched
// before BeginModal returns.
void TApplication::EndModal(int result) {
    ModalResult = result;
    ModalEnded = true;
}
