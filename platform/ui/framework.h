// The application and window framework: one thread, one message queue, idle processing paced at
// a steady rate, response tables, timers and nested modal loops.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/drawing/gdi.h"
#include "platform/runtime/system.h"

using WPARAM = uint32_t;
using LPARAM = int32_t;
using LRESULT = int32_t;

inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;

inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr DWORD WS_POPUP = 0x80000000u;

inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_RETURN = 0x0D;

constexpr WORD LOWORD(uint32_t v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(uint32_t v) { return WORD((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(int low, int high) {
    return LPARAM((uint32_t(uint16_t(low))) | (uint32_t(uint16_t(high)) << 16));
}
// Signed 16-bit coordinates packed in a mouse message.
constexpr POINT PointFromLParam(LPARAM l) { return {int16_t(LOWORD(uint32_t(l))), int16_t(HIWORD(uint32_t(l)))}; }

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A window class: what GetWindowClass fills in.
struct WNDCLASS {
    int hbrBackground = -1;  // stock brush id the window is cleared with when it shows; -1 none
};

inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL IsWindow(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);  // returns whether it was disabled before
BOOL IsWindowEnabled(HWND window);
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetDesktopWindow();
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
BOOL GetCursorPos(POINT* point);
UINT SetTimer(HWND window, UINT id, UINT elapse);

class TWindow;
class TApplication;

namespace platform {

int ModalDepth(const TApplication& app);  // a test hook (platform/runtime/test_hooks.h)

// What a backend does for the framework: shows windows and the framebuffer, delivers input.
class Backend {
public:
    virtual ~Backend() = default;
    // Microseconds on a monotonic clock; the pacing of idle passes runs on it.
    virtual uint64_t NowMicros() = 0;
    // Posts the input that has arrived, without waiting.
    virtual void Poll() = 0;
    // Waits until input arrives or the clock reaches `deadline` (kForever: input only). Returns false
    // when nothing can ever arrive, so that a loop waiting for input alone would never return.
    virtual bool WaitUntil(uint64_t deadline) = 0;
    // Shows the framebuffer's changed rectangles.
    virtual void Present() = 0;
    // An idle pass begins that serves `slot` on the pacing clock (0: the loop's first): what it draws
    // is for the display frame at or after it.
    virtual void IdlePassBegins(uint64_t) {}
    // Whether what is drawn can be seen; while it cannot, the loop runs no idle pass and waits for
    // input and timers alone.
    virtual bool Showing() { return true; }
    // How late an idle pass may run and keep its place in the steady rate (a backend that wakes once
    // a display frame runs the passes of a frame together, up to a frame late).
    virtual uint64_t PassLatitudeMicros() { return 0; }
    virtual void WindowShown(HWND) {}
    virtual void WindowMoved(HWND) {}
    virtual void WindowDestroyed(HWND) {}
    // Keyboard and pointer go to this window alone while grabbed.
    virtual void GrabInput(HWND, bool) {}
    // The default handling of SC_SCREENSAVE: would start the screen saver.
    virtual void StartScreenSaver() {}
    // Whether a photo loads while the message loop goes on (a real display); otherwise each load is
    // waited for where it starts, so that headless runs take their picture at a fixed pass.
    virtual bool LoadsInBackground() const { return false; }
};

inline constexpr uint64_t kForever = ~uint64_t(0);

void SetBackend(Backend* backend);  // not owned; null: none (input never arrives, nothing shown)
Backend* CurrentBackend();

// Idle passes per second while the idle handler asks for more.
int IdlePassRate();

// Input from a backend: queued for the window unless it is disabled or gone.
void DeliverInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void SetCursorPosition(POINT point);
// The top-most shown window that contains the screen point, or null.
HWND WindowFromPoint(POINT point);
// Shown top-level windows, bottom first.
std::span<const HWND> ShownWindows();
TWindow* WindowObject(HWND window);
// A dialog's control: known to the framework (messages, enabling, focus) but not shown on its own.
void AttachChildWindow(HWND window, TWindow* object);
void DetachChildWindow(HWND window);

}  // namespace platform

// Binds messages to member functions, one table per class, searched from the most derived class.
struct TResponseEntry {
    UINT message;
    UINT id;  // for WM_COMMAND: the control id; 0 matches any
    LRESULT (*handler)(TWindow& window, WPARAM wParam, LPARAM lParam);
};
struct TResponseTable {
    const TResponseTable* base;
    std::span<const TResponseEntry> entries;
};

template <class T, LRESULT (T::*F)(WPARAM, LPARAM)>
LRESULT ResponseThunk(TWindow& window, WPARAM wParam, LPARAM lParam) {
    return (static_cast<T&>(window).*F)(wParam, lParam);
}

// In the class body (leaves the access at private).
#define KLVR_DECLARE_RESPONSE_TABLE(cls)                                                  \
public:                                                                                  \
    static const TResponseTable ResponseTableOf;                                          \
    const TResponseTable* GetResponseTable() const override { return &ResponseTableOf; } \
                                                                                         \
private:                                                                                 \
    static const TResponseEntry ResponseEntries[];                                        \
    using ThisClass = cls

// In one source file: KLVR_DEFINE_RESPONSE_TABLE(Derived, Base, KLVR_EV(WM_X, Handler), ...).
#define KLVR_DEFINE_RESPONSE_TABLE(cls, base, ...)                  \
    const TResponseEntry cls::ResponseEntries[] = {__VA_ARGS__};    \
    const TResponseTable cls::ResponseTableOf = {&base::ResponseTableOf, cls::ResponseEntries}
#define KLVR_EV(message, member) TResponseEntry{message, 0, &ResponseThunk<ThisClass, &ThisClass::member>}
#define KLVR_EV_COMMAND(id, member) TResponseEntry{WM_COMMAND, id, &ResponseThunk<ThisClass, &ThisClass::member>}

class TWindow {
public:
    struct TAttr {
        DWORD Style = 0;
        int X = 0, Y = 0, W = 0, H = 0;
    };

    TWindow(TWindow* parent, const char* title = nullptr, void* module = nullptr);
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    static const TResponseTable ResponseTableOf;
    virtual const TResponseTable* GetResponseTable() const { return &ResponseTableOf; }

    // Makes the platform window, calls SetupWindow and shows it. False when it could not.
    virtual bool Create();
    // Destroys the platform window; the main window's destruction ends the message loop.
    void Destroy(int retVal = 0);
    // Asks CanClose, then destroys.
    virtual void CloseWindow(int retVal = 0);
    virtual bool CanClose() { return true; }
    virtual void SetupWindow() {}
    virtual void CleanupWindow() {}
    virtual void GetWindowClass(WNDCLASS& wndClass);
    virtual const char* GetClassName() { return "TWindow"; }

    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    HWND GetHandle() const { return Handle; }
    TWindow* GetParent() const { return Parent; }
    const std::string& GetTitle() const { return Title; }

    TAttr Attr;

protected:
    HWND Handle = nullptr;
    TWindow* Parent = nullptr;
    std::string Title;

private:
    // Only the framework dispatches: the response tables, then the default handling.
    friend class TApplication;
    friend LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    bool IsMainWindow() const;
};

class TFrameWindow : public TWindow {
public:
    TFrameWindow(TWindow* parent, const char* title = nullptr) : TWindow(parent, title) {}
    const char* GetClassName() override { return "TFrameWindow"; }
};

// A device context of a window's client area for the object's lifetime.
class TClientDC {
public:
    explicit TClientDC(HWND window) : Window(window), Dc(GetDC(window)) {}
    ~TClientDC() {
        if (Dc) ReleaseDC(Window, Dc);
    }
    TClientDC(const TClientDC&) = delete;
    TClientDC& operator=(const TClientDC&) = delete;
    operator HDC() const { return Dc; }
    HDC GetHDC() const { return Dc; }

private:
    HWND Window;
    HDC Dc;
};

class TApplication {
public:
    explicit TApplication(const char* name = nullptr, const char* cmdLine = "");
    virtual ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    static TApplication* Current();

    // InitInstance, the message loop, TermInstance; returns the status.
    virtual int Run();
    virtual void InitMainWindow() {}
    // InitMainWindow, then creates and shows the main window. False without one.
    virtual bool InitInstance();
    // Called when no message waits; true asks for another idle pass.
    virtual bool IdleAction(long idleCount);
    virtual bool CanClose();

    // Dispatches every waiting message (timers included). False when WM_QUIT came.
    bool PumpWaitingMessages();
    // One idle pass: IdleAction, then presentation. Returns what IdleAction returned.
    bool IdlePass();

    // Runs a nested loop (messages and timers, no idle processing) until EndModal; the other
    // top-level windows take no input meanwhile. Returns EndModal's result; IDCANCEL on WM_QUIT.
    int BeginModal(TWindow* window);
    void EndModal(int result);

    void SetMainWindow(TWindow* window);  // takes ownership
    TWindow* GetMainWindow() const { return MainWindow.get(); }
    const std::string& GetCmdLine() const { return CmdLine; }

    int Status = 0;

private:
    friend int platform::ModalDepth(const TApplication& app);

    // The steps of the loops. A turn is one piece of work and then the one present: the waiting
    // messages dispatched, or an idle pass.
    enum class Work { Messages, IdlePass };
    struct Turned {
        bool quit = false;        // WM_QUIT came; nothing was presented
        bool dispatched = false;  // a message was dispatched
        bool more = false;        // the idle pass asked for another
    };
    Turned Turn(Work work);
    // The time of the next idle pass at a steady rate: one period after the last, unless the loop
    // fell behind by more than the backend's latitude.
    uint64_t ScheduleIdlePass(uint64_t period);
    // Turns over the messages until the next idle pass is due: at `slot`, or (kForever) once a
    // message was dispatched; at once when the picture is no longer `showing` or is again.
    enum class Listened { IdleDue, Quit, NothingCanArrive };
    Listened ListenUntilIdleDue(uint64_t slot, bool showing);
    // Catches up with the messages, runs an idle pass, listens until the next is due; until WM_QUIT
    // (its status) or until nothing can arrive any more (-1).
    int MessageLoop();
    std::string CmdLine;
    std::unique_ptr<TWindow> MainWindow;
    long IdleCounter = 0;
    uint64_t DispatchCount = 0;
    int ModalLevel = 0;
    int ModalResult = 0;
    bool ModalEnded = false;
    bool QuitSeen = false;
    int QuitStatus = 0;
    uint64_t NextIdleSlot = 0;
    bool DispatchOne(const MSG& msg);
};
