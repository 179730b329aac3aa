// klvr-lock: the saver while a password guards the desktop. klvr runs it in its own place (same
// process), so this is the process a user or a script signals. It owns the cover and both grabs and
// keeps them whole; the drawings (klvr itself, one per monitor, each into a window of the cover
// placed on its monitor) and the password prompt (klvr-prompt) are its children, and none of them
// can open the lock by dying.
//
// Unguarded (--unguarded), it is the saver of a screen of several monitors: the same cover and
// drawings, no prompt, and any key, button or move of the mouse ends it.
//
// usage: klvr-lock SAVER PROMPT [--no-password | --unguarded] [-- SAVER-ARGUMENTS...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lock/cover_keeper.h"
#include "lock/key_text.h"
#include "lock/prompt_link.h"
#include "lock/device_guard.h"
#include "platform/backend/fltk/x11_monitors.h"
#include "platform/backend/fltk/prompt_keys.h"

namespace {

using klvr::lock::CoverEvent;
using klvr::lock::CoverKeeper;
using klvr::lock::PromptLink;
using klvr::lock::Rect;
using platform::fltk::PromptKey;

constexpr uint64_t kMs = 1000;
constexpr uint64_t kSecond = 1000 * kMs;
// A grab another client holds at the start is tried for again this often, for this long.
constexpr uint64_t kGrabRetry = 100 * kMs;
constexpr uint64_t kGrabPatience = 5 * kSecond;
// The grabs are taken again this often, in case something let them go unheard.
constexpr uint64_t kGrabCheck = 1 * kSecond;
constexpr uint64_t kRebuildPace = kSecond / 100;
// A drawing that ends is started again at once, but not more often than this.
constexpr uint64_t kRestartPace = 1 * kSecond;
// RandR tells of a change in several events: the monitors are read again once they have settled.
constexpr uint64_t kMonitorSettle = 50 * kMs;
// A pointer moving more than this (pixels, either way) asks for the prompt, as the saver's does.
constexpr int kMouseSlack = 4;

uint64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * kSecond + uint64_t(t.tv_nsec) / 1000;
}

struct Child {
    pid_t pid = -1;
    Window window = 0;  // a drawing's window
    bool Running() const { return pid > 0; }
};

// One cover per X screen; the drawings live on the first, one for each of its monitors.
struct Screen {
    int number = 0;
    Window root = 0, parent = 0;
    std::unique_ptr<CoverKeeper> keeper;
    std::vector<Window> drawings;  // one window per monitor, inside the cover
    uint64_t rebuildAt = 0;  // when to look again whether the cover stands, after it was built
};

class Lock {
public:
    Lock(std::string saver, std::string prompt, bool noPassword, bool unguarded, std::vector<std::string> saverArgs)
        : saverPath_(std::move(saver)), promptPath_(std::move(prompt)), noPassword_(noPassword), unguarded_(unguarded),
          saverArgs_(std::move(saverArgs)) {}
    int Run();

private:
    bool Open();
    Window MakeCover(Screen& s);
    void ShowCover(Screen& s);
    bool TryGrab(bool slaves = true);
    void Say(const std::string& line);
    void DrawMessage(Screen& s);
    void MakeDrawings(Screen& s);
    void StartDrawing();
    void StopDrawings();
    bool AllDrawing() const;
    void ReadMonitors();
    Rect MessageArea(const Screen& s) const;
    void StopChild(Child& child);
    void StartPrompt();
    void KeepSlot();
    void PassKey(XKeyEvent& key);
    void HeardPrompt();
    void StopPrompt();
    bool PromptUnread() const;
    void Reaped(pid_t pid, int status);
    void Handle(XEvent& e);
    void Keep(Screen& s, const CoverEvent& e);
    void Place(Window w, const Rect& r);
    void Do(Screen& s, uint32_t actions);
    void Input(XEvent& e);
    void Quit(int status);
    Screen* ScreenOfWindow(Window w);
    bool KeptInside(const XEvent& e);
    void WatchParent(Screen& s);
    bool ParentOnTop(const Screen& s);
    bool Stands(const Screen& s);
    void Rebuild(Screen& s);

    std::string saverPath_, promptPath_;
    bool noPassword_;
    bool unguarded_;
    std::vector<std::string> saverArgs_;  // the command line klvr was given
    Display* display_ = nullptr;
    // A connection of ours held for the prompt: the server takes a fixed number of clients, and the
    // prompt must be able to connect when the others have taken the rest. Closed just before it
    // starts, opened again once it is gone.
    Display* spare_ = nullptr;
    std::vector<Screen> screens_;
    bool composite_ = false;
    int shapeEvent_ = 0;
    Cursor blank_ = 0;
    Atom nameAtom_ = 0;
    bool grabbed_ = false;
    bool regrab_ = false;  // the core grabs to take again once the hierarchy's events read are handled
    uint64_t nextGrabCheck_ = 0;
    std::string message_;
    std::unique_ptr<platform::fltk::X11Monitors> monitorReader_;
    platform::fltk::MonitorLayout layout_;  // the first screen's
    uint64_t relayoutAt_ = 0;
    std::vector<Child> drawing_;  // one for each drawing window of the first screen
    Child prompt_;
    int promptSocket_ = -1;
    std::vector<Window> promptWindows_;  // those it named, inside the first screen's cover
    PromptLink promptLink_;
    uint64_t lastDrawingStart_ = 0, restartAt_ = 0;
    int lastX_ = 0, lastY_ = 0;
    bool askedByMouse_ = false;
    int signals_ = -1;
    klvr::lock::DeviceGuard devices_;
    klvr::lock::KeyText keyText_{klvr::lock::ComposeLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                                            std::getenv("LANG"))};
};

// In a child, before its exec: it ends with the lock, and takes the signals the lock keeps for itself.
void AsChild() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool refused = false;  // a BadAccess since the last look
int IgnoreErrors(Display*, XErrorEvent* e) {  // a window another client took is answered by its event
    if (e->error_code == BadAccess) refused = true;
    return 0;
}

bool Lock::Open() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        std::fprintf(stderr, "klvr: cannot open the X display to lock it\n");
        return false;
    }
    XSetErrorHandler(IgnoreErrors);
    KeepSlot();
    // Before the grabs: a master pair of another client's would take keys past them. Unguarded there
    // is nothing to keep keys from, and the user's own pairs stay.
    if (!unguarded_) devices_.Start(display_, DefaultRootWindow(display_));
    int event = 0, error = 0;
    composite_ = XCompositeQueryExtension(display_, &event, &error);
    if (!XShapeQueryExtension(display_, &shapeEvent_, &error)) shapeEvent_ = -1;
    nameAtom_ = XInternAtom(display_, "WM_NAME", False);
    monitorReader_ = std::make_unique<platform::fltk::X11Monitors>(display_);
    const Window root = DefaultRootWindow(display_);
    char none[1] = {0};
    Pixmap empty = XCreateBitmapFromData(display_, root, none, 1, 1);
    XColor black{};
    blank_ = XCreatePixmapCursor(display_, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display_, empty);
    for (int n = 0; n < ScreenCount(display_); ++n) {
        Screen s;
        s.number = n;
        s.root = RootWindow(display_, n);
        // Above every window of every client: the Composite overlay window where there is one, else
        // the root, where the cover is restacked whenever another window comes above it.
        s.parent = composite_ ? XCompositeGetOverlayWindow(display_, s.root) : s.root;
        XSelectInput(display_, s.root, StructureNotifyMask | FocusChangeMask | (s.parent == s.root ? SubstructureNotifyMask : 0));
        WatchParent(s);
        if (n == 0) monitorReader_->Watch(s.root);
        screens_.push_back(std::move(s));
    }
    for (Screen& s : screens_) ShowCover(s);
    ReadMonitors();
    XSync(display_, False);
    Window rootReturn = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, screens_[0].root, &rootReturn, &child, &lastX_, &lastY_, &wx, &wy, &mask);
    devices_.PointerAt(lastX_, lastY_);
    return true;
}

// The overlay window, like the cover, is something another client can unmap, lower, move, shape,
// reparent or destroy: its own changes are heard as well as those of its children.
void Lock::WatchParent(Screen& s) {
    if (s.parent == s.root) return;
    // The redirects, which only one client may hold, are ours: no other client can then keep our
    // own maps and sizes of the overlay's windows from happening, and its own are refused (heard,
    // never granted). If another client took one first, at least the changes are heard.
    const long watch = SubstructureNotifyMask | StructureNotifyMask;
    refused = false;
    XSelectInput(display_, s.parent, watch | SubstructureRedirectMask | ResizeRedirectMask);
    XSync(display_, False);
    if (refused) XSelectInput(display_, s.parent, watch);
    if (shapeEvent_ >= 0) XShapeSelectInput(display_, s.parent, ShapeNotifyMask);
}

// Whether the cover, and the overlay window it stands in, exist. A window may go before the lock
// watched it (an overlay window destroyed as soon as it was made), and then no event ever says so.
bool Lock::Stands(const Screen& s) {
    XWindowAttributes a{};
    if (s.parent != s.root && !XGetWindowAttributes(display_, s.parent, &a)) return false;
    return XGetWindowAttributes(display_, s.keeper->Cover(), &a) != 0;
}

// Everything built again, as for an overlay window or a cover heard destroyed.
void Lock::Rebuild(Screen& s) {
    Do(s, s.parent != s.root ? klvr::lock::kNewParent : klvr::lock::kRecreate);
}

bool Lock::ParentOnTop(const Screen& s) {
    Window rootReturn = 0, parentReturn = 0, *children = nullptr;
    unsigned count = 0;
    bool top = true;  // when the root cannot be asked, nothing to raise
    if (XQueryTree(display_, s.root, &rootReturn, &parentReturn, &children, &count) && count)
        top = children[count - 1] == s.parent;
    if (children) XFree(children);
    return top;
}

Window Lock::MakeCover(Screen& s) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(display_, s.number);
    a.cursor = blank_;
    // ResizeRedirect: only one client may hold it, and another that did could keep our sizes away.
    a.event_mask = StructureNotifyMask | SubstructureNotifyMask | FocusChangeMask | ExposureMask | ResizeRedirectMask;
    const int w = DisplayWidth(display_, s.number), h = DisplayHeight(display_, s.number);
    const Window cover = XCreateWindow(display_, s.parent, 0, 0, unsigned(w), unsigned(h), 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWCursor | CWEventMask, &a);
    XStoreName(display_, cover, "klvr-lock");
    char name[] = "klvr", type[] = "Klvr";
    XClassHint hint{name, type};
    XSetClassHint(display_, cover, &hint);
    if (shapeEvent_ >= 0) XShapeSelectInput(display_, cover, ShapeNotifyMask);
    return cover;
}

void Lock::ShowCover(Screen& s) {
    const Window cover = MakeCover(s);
    if (!s.keeper) {
        Window rootReturn = 0, parentReturn = 0, *children = nullptr;
        unsigned count = 0;
        std::vector<klvr::lock::WindowId> stack, mapped;
        if (XQueryTree(display_, s.parent, &rootReturn, &parentReturn, &children, &count))
            for (unsigned i = 0; i < count; ++i) {
                stack.push_back(children[i]);
                XWindowAttributes a{};
                if (XGetWindowAttributes(display_, children[i], &a) && a.map_state != IsUnmapped)
                    mapped.push_back(children[i]);
            }
        if (children) XFree(children);
        const Rect screen{0, 0, DisplayWidth(display_, s.number), DisplayHeight(display_, s.number)};
        s.keeper = std::make_unique<CoverKeeper>(s.parent, cover, screen, stack, mapped, s.root);
    } else {
        s.keeper->Replaced(cover);
        const Rect r = s.keeper->Screen();
        XMoveResizeWindow(display_, cover, 0, 0, unsigned(r.w), unsigned(r.h));
    }
    XMapRaised(display_, cover);
    XSetInputFocus(display_, cover, RevertToParent, CurrentTime);
}

bool Lock::TryGrab(bool slaves) {
    const Window root = screens_[0].root;
    const bool keyboard = XGrabKeyboard(display_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    const bool pointer = XGrabPointer(display_, root, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                      GrabModeAsync, GrabModeAsync, None, blank_, CurrentTime) == GrabSuccess;
    // And every slave itself: then no master of anybody's is given their events, whatever is done to
    // the hierarchy meanwhile.
    return keyboard && pointer && (!slaves || devices_.Grab(root));
}

void Lock::Say(const std::string& line) {
    message_ = line;
    for (Screen& s : screens_) DrawMessage(s);
    XFlush(display_);
}

void Lock::DrawMessage(Screen& s) {
    const Window cover = s.keeper->Cover();
    XClearWindow(display_, cover);
    if (message_.empty()) return;
    XFontStruct* font = XLoadQueryFont(display_, "fixed");
    GC gc = XCreateGC(display_, cover, 0, nullptr);
    XSetForeground(display_, gc, WhitePixel(display_, s.number));
    int width = int(message_.size()) * 6, ascent = 10;
    if (font) {
        XSetFont(display_, gc, font->fid);
        width = XTextWidth(font, message_.c_str(), int(message_.size()));
        ascent = font->ascent;
    }
    const Rect r = MessageArea(s);
    XDrawString(display_, cover, gc, r.x + std::max(0, (r.w - width) / 2), r.y + r.h / 2 + ascent / 2, message_.c_str(),
                int(message_.size()));
    XFreeGC(display_, gc);
    if (font) XFreeFont(display_, font);
}

// The first screen's monitors, as the server says now; the cover's monitors follow.
void Lock::ReadMonitors() {
    Screen& s = screens_[0];
    const Rect r = s.keeper->Screen();
    layout_ = monitorReader_->Read(0, {r.x, r.y, r.w, r.h});
    std::vector<Rect> monitors;
    for (const platform::fltk::Area& a : layout_.monitors) monitors.push_back({a.x, a.y, a.w, a.h});
    s.keeper->SetMonitors(std::move(monitors));
}

// The lock's one line stands on the primary monitor, not across a seam.
Rect Lock::MessageArea(const Screen& s) const {
    if (s.number != 0 || layout_.primary >= s.keeper->Monitors().size()) return s.keeper->Screen();
    return s.keeper->Monitors()[layout_.primary];
}

// One drawing window per monitor, each with a drawing of its own; where no monitor shows, the
// cover stays black.
void Lock::MakeDrawings(Screen& s) {
    for (Window w : s.drawings) {
        XDestroyWindow(display_, w);
        s.keeper->Disown(w);
    }
    s.drawings.clear();
    if (s.number != 0) return;
    ReadMonitors();
    for (const Rect& m : s.keeper->Monitors()) {
        const Window w = XCreateSimpleWindow(display_, s.keeper->Cover(), m.x, m.y, unsigned(m.w), unsigned(m.h), 0,
                                             BlackPixel(display_, s.number), BlackPixel(display_, s.number));
        // What another client makes or reparents inside it is heard, and put out.
        XSelectInput(display_, w, StructureNotifyMask | SubstructureNotifyMask);
        s.keeper->Own(w);
        XMapWindow(display_, w);
        s.drawings.push_back(w);
    }
    XFlush(display_);
}

bool Lock::AllDrawing() const {
    const Screen& s = screens_[0];
    for (Window w : s.drawings) {
        const bool running = std::any_of(drawing_.begin(), drawing_.end(),
                                         [w](const Child& c) { return c.window == w && c.Running(); });
        if (!running) return false;
    }
    return !s.drawings.empty();
}

// A drawing for every drawing window that has none running.
void Lock::StartDrawing() {
    Screen& s = screens_[0];
    if (s.drawings.empty()) MakeDrawings(s);
    std::erase_if(drawing_, [&s](const Child& c) {
        return !c.Running() || std::find(s.drawings.begin(), s.drawings.end(), c.window) == s.drawings.end();
    });
    XSync(display_, False);  // the windows exist before the children look for them
    lastDrawingStart_ = Now();
    for (Window w : s.drawings) {
        if (std::any_of(drawing_.begin(), drawing_.end(), [w](const Child& c) { return c.window == w; })) continue;
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", w);
        const pid_t pid = fork();
        if (pid == 0) {
            AsChild();
            unsetenv("XSCREENSAVER_WINDOW");
            setenv(platform::fltk::kLockDrawingVariable, "1", 1);
            std::vector<char*> args = {saverPath_.data()};
            for (std::string& a : saverArgs_) args.push_back(a.data());
            args.push_back(const_cast<char*>("--window-id"));  // the last one given wins
            args.push_back(id);
            args.push_back(nullptr);
            execv(saverPath_.c_str(), args.data());
            _exit(127);
        }
        if (pid > 0) drawing_.push_back({pid, w});
    }
}

void Lock::StopDrawings() {
    for (Child& c : drawing_) StopChild(c);
    drawing_.clear();
}

void Lock::StopChild(Child& child) {
    if (!child.Running()) return;
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
}

void Lock::KeepSlot() {
    if (!spare_ && !unguarded_ && !noPassword_ && !prompt_.Running()) spare_ = XOpenDisplay(nullptr);
}

void Lock::StartPrompt() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    if (spare_) XCloseDisplay(spare_);  // its slot is the prompt's
    spare_ = nullptr;
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", screens_[0].keeper->Cover());
    // On the monitor the pointer is on, else the primary one.
    Window rootReturn = 0, childReturn = 0;
    int px = -1, py = -1, wx = 0, wy = 0;
    unsigned mask = 0;
    if (devices_.Grabbing()) {
        px = devices_.PointerX();
        py = devices_.PointerY();
    } else if (!XQueryPointer(display_, screens_[0].root, &rootReturn, &childReturn, &px, &py, &wx, &wy, &mask)) {
        px = py = -1;
    }
    const auto& monitors = screens_[0].keeper->Monitors();
    const std::size_t at = platform::fltk::PromptMonitor(layout_, px, py);
    const Rect m = at < monitors.size() ? monitors[at] : screens_[0].keeper->Screen();
    char area[64];
    std::snprintf(area, sizeof area, "%d,%d,%d,%d", m.x, m.y, m.w, m.h);
    const pid_t pid = fork();
    if (pid == 0) {
        AsChild();
        dup2(pair[1], platform::fltk::kPromptFd);  // dup2 drops close-on-exec
        fcntl(platform::fltk::kSightFd, F_SETFD, 0);  // the stored password, for the prompt only
        execl(promptPath_.c_str(), promptPath_.c_str(), id, area, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return;
    }
    prompt_.pid = pid;
    promptSocket_ = pair[0];
    promptLink_.Started();
    keyText_.Reset();
}

// Keys for the password field only: text (UTF-8, as the dialogs' fields hold it), Backspace, Enter
// and Esc. Nothing with Control, Alt or the logo key, and no Insert: no key the toolkit would turn
// into a paste. The symbol comes from the server's keymap (its groups and levels); the text from it.
void Lock::PassKey(XKeyEvent& key) {
    KeySym keysym = NoSymbol;
    char ignored[16] = {};
    XLookupString(&key, ignored, int(sizeof ignored), &keysym, nullptr);
    explicit_bzero(ignored, sizeof ignored);
    const bool command = key.state & (ControlMask | Mod1Mask | Mod4Mask);
    klvr::lock::TypedPieces pieces;
    if (keysym != XK_Insert) keyText_.Press(uint32_t(keysym), command, pieces);
    for (int i = 0; i < pieces.count; ++i) {
        const klvr::lock::TypedPiece& p = pieces.piece[i];
        PromptKey record;
        record.keysym = p.keysym;
        if (p.kind == klvr::lock::TypedPiece::Text) {
            record.length = p.length;
            std::memcpy(record.text, p.text, p.length);
        } else if (p.kind == klvr::lock::TypedPiece::Untold) {
            record.length = uint8_t(sizeof platform::fltk::kUntoldText - 1);
            std::memcpy(record.text, platform::fltk::kUntoldText, record.length);
        }
        const bool unread = PromptUnread();
        if (send(promptSocket_, &record, sizeof record, MSG_NOSIGNAL | MSG_DONTWAIT) > 0) promptLink_.Passed(Now(), unread);
        explicit_bzero(&record, sizeof record);
    }
    keysym = NoSymbol;
    explicit_bzero(&key.keycode, sizeof key.keycode);
}

// Everything the prompt has said so far; its socket is closed once it hung up.
void Lock::HeardPrompt() {
    while (promptSocket_ >= 0) {
        platform::fltk::PromptWindow record;
        const ssize_t got = recv(promptSocket_, &record, sizeof record, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (errno == EINTR) continue;
            return;
        }
        if (got <= 0) {
            close(promptSocket_);
            promptSocket_ = -1;
            promptLink_.HungUp();
            return;
        }
        if (got == ssize_t(sizeof record) && record.kind == platform::fltk::kPromptWindow) {
            screens_[0].keeper->Own(record.window);
            promptWindows_.push_back(record.window);
            continue;
        }
        if (got == 1 && promptLink_.Answer(record.kind, Now()) == PromptLink::Heard::Granted) Quit(0);
    }
}

// The prompt ended or taken away: a new one may start.
void Lock::StopPrompt() {
    keyText_.Reset();
    StopChild(prompt_);
    for (Window w : promptWindows_) screens_[0].keeper->Disown(w);
    promptWindows_.clear();
    if (promptSocket_ >= 0) close(promptSocket_);
    promptSocket_ = -1;
    promptLink_.Ended();
}

// Are keys passed to the prompt still waiting in its socket? What the lock sent stays counted
// against its side until the prompt has read it.
bool Lock::PromptUnread() const {
    int queued = 0;
    return promptSocket_ >= 0 && ioctl(promptSocket_, SIOCOUTQ, &queued) == 0 && queued > 0;
}

void Lock::Reaped(pid_t pid, int) {
    const auto drawing = std::find_if(drawing_.begin(), drawing_.end(), [pid](const Child& c) { return c.pid == pid; });
    if (drawing != drawing_.end()) {
        drawing->pid = -1;
        restartAt_ = std::max(Now(), lastDrawingStart_ + kRestartPace);
    } else if (pid == prompt_.pid) {
        prompt_.pid = -1;
        HeardPrompt();  // an answer it sent before it went
        StopPrompt();
    }
}

// A window inside a cover (a drawing's, the prompt's) destroyed or unmapped, as the cover hears it;
// false for any other window. One another client unmapped is shown again; a drawing's window it
// destroyed is made again, with a new drawing in it. A window its own client destroys is gone by
// the time its unmap is answered, and that is all.
bool Lock::KeptInside(const XEvent& e) {
    const bool destroyed = e.type == DestroyNotify;
    const Window event = e.xany.window;
    const Window window = destroyed ? e.xdestroywindow.window : e.xunmap.window;
    const auto in = std::find_if(screens_.begin(), screens_.end(), [&](const Screen& s) { return event == s.keeper->Cover(); });
    if (in == screens_.end() || window == event) return false;
    if (!in->keeper->Owns(window)) return true;  // another client's, put out when it came in
    const bool drawing = std::find(in->drawings.begin(), in->drawings.end(), window) != in->drawings.end();
    if (!destroyed) {
        if (drawing) XMapWindow(display_, window);  // below the prompt
        else XMapRaised(display_, window);
    } else if (drawing) {
        std::erase(in->drawings, window);
        if (in->number == 0) {
            StopDrawings();
            MakeDrawings(*in);
            restartAt_ = Now();
        }
    }
    return true;
}

Screen* Lock::ScreenOfWindow(Window w) {
    for (Screen& s : screens_)
        if (w == s.root || w == s.parent || w == s.keeper->Cover() ||
            std::find(s.drawings.begin(), s.drawings.end(), w) != s.drawings.end())
            return &s;
    return nullptr;
}

void Lock::Do(Screen& s, uint32_t actions) {
    const Rect r = s.keeper->Screen();
    if (actions & klvr::lock::kNewParent) {
        // The overlay window went, and the cover with it: a new overlay, a new keeper and cover.
        StopPrompt();
        if (s.number == 0) StopDrawings();
        s.drawings.clear();
        s.parent = XCompositeGetOverlayWindow(display_, s.root);
        WatchParent(s);
        s.keeper.reset();
        ShowCover(s);
        if (!message_.empty()) DrawMessage(s);
        else if (s.number == 0 && grabbed_ && !noPassword_) restartAt_ = Now();
        actions = (actions & ~klvr::lock::kRecreate) | klvr::lock::kRegrab;
        s.rebuildAt = Now();
    }
    if (actions & klvr::lock::kParentReparent) XReparentWindow(display_, s.parent, s.root, 0, 0);
    if (actions & klvr::lock::kParentGeometry) Place(s.parent, r);
    if (actions & klvr::lock::kParentClearShape) XShapeCombineMask(display_, s.parent, ShapeBounding, 0, 0, None, ShapeSet);
    if (actions & klvr::lock::kParentMap) XMapRaised(display_, s.parent);
    if (actions & klvr::lock::kParentRaise) XRaiseWindow(display_, s.parent);
    const Window cover = s.keeper->Cover();
    if (actions & klvr::lock::kRecreate) {
        StopPrompt();
        if (s.number == 0) StopDrawings();
        s.drawings.clear();  // they went with the cover
        ShowCover(s);
        if (!message_.empty()) DrawMessage(s);
        else if (s.number == 0 && grabbed_ && !noPassword_) restartAt_ = Now();
        actions |= klvr::lock::kRegrab;
        s.rebuildAt = Now();
    }
    if (actions & klvr::lock::kReparent) XReparentWindow(display_, cover, s.parent, 0, 0);
    if (actions & klvr::lock::kGeometry) Place(cover, r);
    if (actions & klvr::lock::kClearShape) {
        XShapeCombineMask(display_, cover, ShapeBounding, 0, 0, None, ShapeSet);
        XShapeCombineMask(display_, cover, ShapeInput, 0, 0, None, ShapeSet);
    }
    if (actions & klvr::lock::kMap) XMapRaised(display_, cover);
    if (actions & klvr::lock::kRaise) XRaiseWindow(display_, cover);
    if (actions & klvr::lock::kFocus) XSetInputFocus(display_, cover, RevertToParent, CurrentTime);
    if ((actions & klvr::lock::kRegrab) && grabbed_) TryGrab();
    if ((actions & klvr::lock::kResizeInside) && s.number == 0) {
        StopPrompt();
        StopDrawings();
        if (!message_.empty()) {
            DrawMessage(s);
        } else {
            MakeDrawings(s);
            if (grabbed_ && !noPassword_) restartAt_ = Now();
        }
    }
    XFlush(display_);
}

// At 0, 0 with the screen's size and no border, which another client may have given it.
void Lock::Place(Window w, const Rect& r) {
    XWindowChanges to{};
    to.width = r.w;
    to.height = r.h;
    XConfigureWindow(display_, w, CWX | CWY | CWWidth | CWHeight | CWBorderWidth, &to);
}

void Lock::Keep(Screen& s, const CoverEvent& e) {
    const uint32_t actions = s.keeper->Heard(e, Now());
    if (actions & klvr::lock::kPutOut) {
        // Unmapped, then onto the root, where it stays unmapped until its own client maps it again.
        // Mapping or restacking it there ourselves would cost the server time in proportion to the
        // root's other windows, which a flood of them makes quadratic.
        XUnmapWindow(display_, e.window);
        XReparentWindow(display_, e.window, s.root, 0, 0);
    }
    Do(s, actions & ~klvr::lock::kPutOut);
}

void Lock::Handle(XEvent& e) {
    // Any client may send any event to any window: what the lock acts on comes from the server.
    if (e.xany.send_event) return;
    if ((e.type == DestroyNotify || e.type == UnmapNotify) && KeptInside(e)) return;
    if (devices_.Heard(e)) {
        if (e.type == KeyPress || e.type == ButtonPress || e.type == MotionNotify) Input(e);
        else {
            // The slaves it moved are grabbed again already.
            regrab_ = regrab_ || devices_.Changed();
            if (regrab_ && grabbed_ && !devices_.More()) {
                regrab_ = false;
                TryGrab(false);
            }
        }
        return;
    }
    CoverEvent c;
    // Every event here names first the window it was heard on (a structure event's `event`, a
    // creation's parent): the screen of that one.
    Screen* s = ScreenOfWindow(e.xany.window);
    switch (e.type) {
        case KeyPress:
        case ButtonPress:
            // From the grabbed slaves instead; one of the core grab then comes from a slave on a
            // master for a moment before it is grabbed again, and is the same key a second time.
            if (devices_.Grabbing()) return;
            Input(e);
            return;
        case MotionNotify:
            devices_.PointerAt(e.xmotion.x_root, e.xmotion.y_root);  // a warp moves the core pointer
            Input(e);
            return;
        case MappingNotify:
            // A keymap or layout changed (as a user's layout switcher does): symbols from the new one.
            if (e.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&e.xmapping);
            return;
        case Expose:
            if (e.xexpose.count == 0 && s && !message_.empty()) DrawMessage(*s);
            return;
        case CreateNotify:
            c.kind = CoverEvent::Created;
            c.window = e.xcreatewindow.window;
            c.parent = e.xcreatewindow.parent;
            break;
        case DestroyNotify:
            c.kind = CoverEvent::Destroyed;
            c.window = e.xdestroywindow.window;
            break;
        case ReparentNotify:
            c.kind = CoverEvent::Reparented;
            c.window = e.xreparent.window;
            c.parent = e.xreparent.parent;
            // A window of the prompt's is named to us before it comes: what it said so far first.
            if (s && c.parent == s->keeper->Cover() && !s->keeper->Owns(c.window)) HeardPrompt();
            c.rect = {e.xreparent.x, e.xreparent.y, 0, 0};
            break;
        case MapNotify:
            c.kind = CoverEvent::Mapped;
            c.window = e.xmap.window;
            break;
        case UnmapNotify:
            c.kind = CoverEvent::Unmapped;
            c.window = e.xunmap.window;
            break;
        case ConfigureNotify:
            if (s && e.xconfigure.window == s->root) {
                c.kind = CoverEvent::ScreenSized;
                c.rect = {0, 0, e.xconfigure.width, e.xconfigure.height};
            } else {
                c.kind = CoverEvent::Configured;
                c.window = e.xconfigure.window;
                c.above = e.xconfigure.above;
                c.border = e.xconfigure.border_width;
                if (s && s->parent != s->root && e.xconfigure.window == s->parent) c.onTop = ParentOnTop(*s);
                c.rect = {e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height};
            }
            break;
        case CirculateNotify:
            c.kind = CoverEvent::Circulated;
            c.window = e.xcirculate.window;
            c.onTop = e.xcirculate.place == PlaceOnTop;
            break;
        case FocusOut:
            if (e.xfocus.mode == NotifyUngrab) {
                c.kind = CoverEvent::GrabLost;
            } else if (s && e.xfocus.window == s->keeper->Cover() && e.xfocus.detail != NotifyInferior) {
                c.kind = CoverEvent::FocusLost;
            } else {
                return;
            }
            break;
        default:
            if (monitorReader_->Changed(e)) {
                if (!relayoutAt_) relayoutAt_ = Now() + kMonitorSettle;
                return;
            }
            if (shapeEvent_ >= 0 && e.type == shapeEvent_ + ShapeNotify) {
                const auto& shape = reinterpret_cast<const XShapeEvent&>(e);
                if (!shape.shaped) return;  // our own clearing, heard back
                // The server's own empty input shape of the overlay lets the pointer through; only
                // its outline hides the cover.
                if (s && shape.window == s->parent && shape.kind != ShapeBounding) return;
                c.kind = CoverEvent::Shaped;
                c.window = shape.window;
                break;
            }
            return;
    }
    if (s) Keep(*s, c);
}

void Lock::Input(XEvent& e) {
    // What the prompt said meanwhile first: one that is done (it answered and is going, or hung
    // up) takes no more keys; it is stopped now, and this input counts as if it were gone.
    HeardPrompt();
    if (promptLink_.Going()) StopPrompt();
    if (prompt_.Running()) {
        if (e.type == KeyPress) PassKey(e.xkey);
        return;
    }
    if (e.type == KeyPress) explicit_bzero(&e.xkey.keycode, sizeof e.xkey.keycode);
    if (unguarded_ && grabbed_) {
        // As the saver's own window: a key or a button ends it, and so does a move of more than the slack.
        if (e.type != MotionNotify) Quit(0);
        const int x = e.xmotion.x_root, y = e.xmotion.y_root;
        if (std::abs(x - lastX_) > kMouseSlack || std::abs(y - lastY_) > kMouseSlack) Quit(0);
        lastX_ = x;
        lastY_ = y;
        return;
    }
    if (noPassword_ || !grabbed_ || !promptLink_.Allowed(Now())) return;
    if (e.type == MotionNotify) {
        const int x = e.xmotion.x_root, y = e.xmotion.y_root;
        const bool far = std::abs(x - lastX_) > kMouseSlack || std::abs(y - lastY_) > kMouseSlack;
        lastX_ = x;
        lastY_ = y;
        if (askedByMouse_) {
            askedByMouse_ = false;  // the move after a request asks nothing
            return;
        }
        if (!far) return;
        askedByMouse_ = true;
    }
    StartPrompt();
}

void Lock::Quit(int status) {
    StopPrompt();
    StopDrawings();
    if (display_) {
        devices_.Release();
        XUngrabKeyboard(display_, CurrentTime);
        XUngrabPointer(display_, CurrentTime);
        for (Screen& s : screens_) {
            XDestroyWindow(display_, s.keeper->Cover());
            if (s.parent != s.root) XCompositeReleaseOverlayWindow(display_, s.root);
        }
        XCloseDisplay(display_);
    }
    if (spare_) XCloseDisplay(spare_);
    std::exit(status);
}

int Lock::Run() {
    // Nothing of a typed password may leave the process: no core file, no tracing by the user's
    // other programs.
    prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    sigset_t handled;
    sigemptyset(&handled);
    for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&handled, sig);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    signals_ = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    fcntl(platform::fltk::kSightFd, F_SETFD, FD_CLOEXEC);  // not for the drawing
    if (!Open()) return 1;

    // Never a cover that looks locked while it is not: the grabs first, tried at a measured pace.
    const uint64_t start = Now();
    while (!(grabbed_ = TryGrab())) {
        XUngrabKeyboard(display_, CurrentTime);
        XUngrabPointer(display_, CurrentTime);
        if (Now() - start >= kGrabPatience) {
            std::fprintf(stderr, "klvr: cannot lock the screen: another program holds the keyboard or the mouse\n");
            Quit(1);
        }
        if (message_.empty()) Say("Another program holds the keyboard or the mouse: waiting to lock the screen.");
        XEvent e;
        while (XPending(display_)) {
            XNextEvent(display_, &e);
            if (e.type != KeyPress && e.type != ButtonPress && e.type != MotionNotify) Handle(e);
        }
        usleep(useconds_t(kGrabRetry));
    }
    nextGrabCheck_ = Now() + kGrabCheck;
    if (noPassword_) {
        std::string line = "Locked, and no password can open it: the stored password is missing. End it from another terminal: kill ";
        line += std::to_string(getpid());
        Say(line);
    } else {
        Say("");
        StartDrawing();
    }

    const int xfd = ConnectionNumber(display_);
    for (;;) {
        while (XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            Handle(e);
        }
        devices_.GrabPending();
        if (regrab_ && grabbed_) TryGrab(false);
        regrab_ = false;
        uint64_t now = Now();
        for (Screen& s : screens_) Do(s, s.keeper->Due(now));
        for (Screen& s : screens_)
            if (s.rebuildAt && now >= s.rebuildAt) {
                // Built a moment ago: looked at once more after the server has done it all, and
                // built again, soon but paced, until it stands.
                s.rebuildAt = 0;
                XSync(display_, False);
                if (!Stands(s)) {
                    Rebuild(s);
                    s.rebuildAt = now + kRebuildPace;
                }
            }
        if (now >= nextGrabCheck_) {
            TryGrab();
            KeepSlot();  // again, once the prompt is gone (or when the server had none free)
            nextGrabCheck_ = now + kGrabCheck;
            for (Screen& s : screens_)
                if (!s.rebuildAt && !Stands(s)) Rebuild(s);
            // A monitor set with `xrandr --setmonitor` sends no event: the list is looked at as often.
            if (!relayoutAt_) relayoutAt_ = now;
        }
        if (relayoutAt_ && now >= relayoutAt_) {
            relayoutAt_ = 0;
            // A monitor came, went or changed: every monitor is covered again, each with its own
            // drawing; the prompt, which stood on one of them, is asked for again.
            const std::vector<Rect> before = screens_[0].keeper->Monitors();
            ReadMonitors();
            if (screens_[0].keeper->Monitors() != before) Do(screens_[0], klvr::lock::kResizeInside);
        }
        if (promptLink_.NextLook() && now >= promptLink_.NextLook() && promptLink_.Hung(now, PromptUnread())) {
            // A prompt that stopped reading its keys (stopped, or stuck) answers nothing: a new one,
            // as for a prompt that crashed. The screen stays covered and grabbed throughout.
            StopPrompt();
            if (grabbed_ && !noPassword_ && promptLink_.Allowed(now)) StartPrompt();
        }
        if (restartAt_ && now >= restartAt_ && !AllDrawing() && !noPassword_) {
            restartAt_ = 0;
            StartDrawing();
        }
        XFlush(display_);
        uint64_t wake = nextGrabCheck_;
        for (Screen& s : screens_)
            if (s.keeper->NextDue()) wake = std::min(wake, s.keeper->NextDue());
        if (restartAt_) wake = std::min(wake, restartAt_);
        if (relayoutAt_) wake = std::min(wake, relayoutAt_);
        for (Screen& s : screens_)
            if (s.rebuildAt) wake = std::min(wake, s.rebuildAt);
        if (promptLink_.NextLook()) wake = std::min(wake, promptLink_.NextLook());
        now = Now();
        pollfd fds[3] = {{xfd, POLLIN, 0}, {signals_, POLLIN, 0}, {promptSocket_, POLLIN, 0}};
        // A reply waited for since the events were read brought the events around it out of the
        // socket, where poll no longer sees them: they are handled now, not at the next wakeup.
        const bool queued = XEventsQueued(display_, QueuedAfterReading) > 0;
        const int timeout = wake > now && !queued ? int((wake - now + 999) / 1000) : 0;
        if (poll(fds, promptSocket_ >= 0 ? 3 : 2, timeout) < 0) continue;
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            while (read(signals_, &info, sizeof info) == sizeof info) {
                if (info.ssi_signo != SIGCHLD) Quit(0);  // the way to end it from another terminal
            }
            int status = 0;
            pid_t pid;
            while ((pid = waitpid(-1, &status, WNOHANG)) > 0) Reaped(pid, status);
        }
        if (promptSocket_ >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) HeardPrompt();
    }
}

}  // namespace

int main(int argc, char** argv) {
    int next = 3;
    const bool noPassword = next < argc && std::strcmp(argv[next], "--no-password") == 0;
    const bool unguarded = next < argc && std::strcmp(argv[next], "--unguarded") == 0;
    if (noPassword || unguarded) ++next;
    const bool rest = next < argc && std::strcmp(argv[next], "--") == 0;
    if (argc < 3 || (next < argc && !rest)) {
        std::fprintf(stderr, "usage: klvr-lock SAVER PROMPT [--no-password | --unguarded] [-- SAVER-ARGUMENTS...]\n");
        return 2;
    }
    std::vector<std::string> saverArgs;
    for (int i = next + 1; i < argc; ++i) saverArgs.emplace_back(argv[i]);
    Lock lock(argv[1], argv[2], noPassword, unguarded, std::move(saverArgs));
    return lock.Run();
}
