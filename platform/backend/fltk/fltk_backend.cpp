#include "platform/backend/fltk/fltk_backend.h"
#include "platform/backend/fltk/display_power.h"
#include "platform/backend/fltk/fltk_dialogs.h"
#include "platform/backend/fltk/present_schedule.h"
#include "platform/backend/fltk/prompt_keys.h"
#include "platform/backend/fltk/restack_pace.h"
#include "platform/backend/fltk/wake_schedule.h"
#include "platform/backend/fltk/x11_presenter.h"
#include "platform/backend/fltk/x11_present_queue.h"
#include "platform/backend/fltk/window_identity.h"
#include "platform/ui/dialog.h"

// Ours first: the X11 headers define macros such as Status.
#include "platform/ui/framework.h"
#include "platform/drawing/presentation.h"
#include "platform/runtime/system.h"

#include "platform/backend/fltk/stay_on_top.h"
#include "platform/backend/fltk/x11_monitors.h"
#include "platform/backend/fltk/x_errors.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace platform::fltk {
namespace {

class Backend;
Backend* installed = nullptr;
void RepairNow(void*);

// Changes are sent at most this often: a display frame.
constexpr uint64_t kFrameMicros = 1000000 / 60;
// Sent ahead, the frames of this many display frames are drawn on one wakeup.
constexpr uint64_t kFramesPerWake = 8;
// Input is looked for again only after this long: the loop asks several times per wakeup.
constexpr uint64_t kLookAgainMicros = 500;
// The server tells nothing when the display powers down or up: it is asked this often.
constexpr uint64_t kPowerPollMicros = 2000000;

// The saver's window is waited for until it is shown, but not longer than this: a window under
// the Composite overlay window, which another client may keep mapped, is never shown at all.
constexpr double kExposeWaitSeconds = 1.0;

// As the server tells a window it was shown: the toolkit then draws it and goes on.
void TellExposed(void* data) {
    auto* window = static_cast<Fl_Window*>(data);
    if (!window->shown()) return;
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.display = fl_display;
    e.xexpose.window = fl_xid(window);
    e.xexpose.width = window->w();
    e.xexpose.height = window->h();
    XSendEvent(fl_display, fl_xid(window), False, ExposureMask, &e);
    XFlush(fl_display);
}

// Fl_Window::wait_for_expose with a time-out, after which the window is told it was shown.
void WaitForExpose(Fl_Window* window, double seconds) {
    Fl::add_timeout(seconds, TellExposed, window);
    window->wait_for_expose();
    Fl::remove_timeout(TellExposed, window);
}

class SaverWindow final : public Fl_Window {
public:
    SaverWindow(HWND hwnd, int x, int y, int w, int h) : Fl_Window(x, y, w, h), hwnd_(hwnd) {}
    int handle(int event) override;
    void draw() override;
    HWND hwnd_;
    bool had_focus_ = false;
};

class Backend final : public platform::Backend {
public:
    Mapping map;
    unsigned long embed = 0;
    // Ours, inside the window given, and what the picture goes to: frames the server holds for
    // later go with it when the saver ends, so none lands on the given window after that.
    unsigned long inner = 0;
    bool embed_inner = true;
    X11Presenter presenter;
    // Frames sent ahead of their time, where the server can show each at its own display frame.
    PresentQueue queue;
    FramesAhead ahead{kFramesPerWake};
    uint64_t lead = 0, last_now = 0, clock_floor = 0;
    bool composing = false;        // a pass drew for `frame`, which is not sent yet
    DisplayFrames::Frame frame;    // the display frame the passes draw for
    uint64_t last_msc = 0;         // the display frame of the last frame sent
    PendingRegion pending;
    std::vector<RECT> changed;  // the passes' changes, its room kept from one present to the next
    // A present rides on the idle pass nearest its time: within half a pass.
    PresentClock clock{kFrameMicros, std::min<uint64_t>(500000 / uint64_t(IdlePassRate()), kFrameMicros / 2)};
    // The loop wakes once a display frame, and the passes due run then; presents ride on it.
    FrameGrid grid{kFrameMicros};
    Visibility visibility;
    bool display_power = false;  // the server has DPMS
    SlowPoll power_poll{kPowerPollMicros};
    // What the window lost or never had, sent at the next present: all of it, or the margins.
    bool whole = false, margins = false;
    SaverWindow* window = nullptr;
    unsigned long inside = 0;  // the lock's cover, for the prompt: no saver window of our own
    int area_x = 0, area_y = 0, area_w = 0, area_h = 0;  // the prompt's monitor; area_w 0: the screen
    int keys_fd = -1;
    HWND grab_wanted = nullptr;
    bool keyboard_grabbed = false, pointer_grabbed = false;
    // Set by what other clients do to our window or above it; mended by Repair once the clock
    // reaches repair_at (kForever: nothing waits).
    bool lost = false, unmapped = false, covered = false;
    uint64_t repair_at = kForever;
    RestackPace restack;  // how soon the saver may restack itself over others again
    std::vector<Fl_Window*> lost_boxes, unmapped_boxes;  // ours over the saver
    std::pair<Fl_Window*, Fl_Widget*> box_focus{};       // which of them had the keyboard, on what
    bool watching = false;                               // top-level windows are heard of
    bool check_app_focus = false;
    uint64_t last_look = 0;  // when the connection was last looked at
    unsigned long flushed_request = 0;
    int cursor_shown = -1;  // what the window shows: -1 unknown, 0 none, 1 arrow, 2 wait

    // The pacing clock of the idle passes: ahead of the real one by `lead` while frames go ahead of
    // their time, and never back.
    uint64_t NowMicros() override {
        last_now = std::max(last_now, RealMicros() + lead);
        return last_now;
    }

    static uint64_t RealMicros() { return MonotonicMicros(); }

    // The program's clock (GetCurrentTime): the time of the display frame being drawn for, so that the
    // passes of one frame see one time, as they do when they run at that frame.
    DWORD ClockMillis() {
        clock_floor = std::max(clock_floor, queue.IsOpen() ? RealMicros() : RealMicros() + lead);
        return DWORD(clock_floor / 1000u);
    }

    // While the saver's window is FLTK's only one, no FLTK timer or redraw waits: the connection is
    // looked at directly, once per wakeup, and FLTK runs only when something arrived.
    bool OnlySaverWindow() const {
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w != window) return false;
        return true;
    }

    // Whether input waits, in one system call; none when the connection was read just now.
    bool InputWaiting(uint64_t timeoutMicros) {
        if (XQLength(fl_display) > 0) return true;
        // Only when requests were made since the last look: XFlush, and a reply waited for since,
        // may have read events out of the socket, where ppoll no longer sees them.
        if (NextRequest(fl_display) != flushed_request) {
            XFlush(fl_display);
            flushed_request = NextRequest(fl_display);
            if (XEventsQueued(fl_display, QueuedAfterReading) > 0) return true;
        }
        pollfd fd{ConnectionNumber(fl_display), POLLIN, 0};
        timespec limit{time_t(timeoutMicros / 1000000), long(timeoutMicros % 1000000) * 1000};
        const bool ready = ppoll(&fd, 1, timeoutMicros == kForever ? nullptr : &limit, nullptr) > 0;
        last_look = RealMicros();
        return ready;
    }

    void Poll() override {
        if (OnlySaverWindow()) {
            const bool lookedJustNow = XQLength(fl_display) == 0 && RealMicros() - last_look < kLookAgainMicros;
            if (!lookedJustNow && InputWaiting(0)) Fl::check();
        } else {
            Fl::check();
        }
        AfterEvents();
    }

    bool Showing() override { return visibility.Showing(); }
    // Sent ahead, the passes of a wakeup run up to its frames' span after their time.
    uint64_t PassLatitudeMicros() override { return queue.IsOpen() ? lead + kFrameMicros : 2 * kFrameMicros; }

    bool WaitUntil(uint64_t deadline) override {
        if (queue.IsOpen()) {
            deadline = SendAhead(deadline);
        } else {
            deadline = Real(deadline);
            // While drawing, the power poll rides on the frame wakeup at or after its time.
            if (display_power && visibility.WouldShow()) deadline = std::min(deadline, power_poll.Next());
            if (visibility.Showing()) {
                if (!pending.Empty() || whole || margins) deadline = clock.WakeTime(deadline);
                deadline = grid.WakeTime(deadline);
            }
        }
        deadline = std::min(deadline, repair_at);
        const uint64_t now = RealMicros();
        if (OnlySaverWindow()) {
            // The toolkit's flush would read the connection once more: only for a window it must draw.
            if (Fl::damage()) Fl::flush();
            if (InputWaiting(deadline == kForever ? kForever : deadline > now ? deadline - now : 0)) Fl::check();
        } else if (deadline == kForever) {
            Fl::wait(1e20);
        } else {
            if (deadline > now) Fl::wait(double(deadline - now) / 1e6);
            else Fl::check();
        }
        AfterEvents();
        return true;
    }

    // A time of the pacing clock on the real one.
    uint64_t Real(uint64_t pacing) const { return pacing == kForever ? kForever : pacing > lead ? pacing - lead : 0; }

    // The display frame for what is drawn for `time`: never one shown already or about to be (a pass
    // that rested draws for the next one), and after the last one sent.
    DisplayFrames::Frame FrameFor(uint64_t time) const {
        const DisplayFrames& frames = queue.Frames();
        DisplayFrames::Frame at = frames.At(std::max(time, RealMicros() + frames.Interval()));
        while (last_msc && at.msc <= last_msc) at = frames.After(at, 1);
        return at;
    }

    void IdlePassBegins(uint64_t slot) override {
        if (!queue.IsOpen()) return;
        const DisplayFrames::Frame at = FrameFor(slot);
        if (composing && at.msc <= frame.msc) return;
        if (composing) SendFrame();  // the passes of the frame before are done
        if (!queue.IsOpen()) return;
        frame = at;
        composing = true;
        clock_floor = std::max(clock_floor, at.time);
    }

    // Before the loop sleeps: the frame drawn goes once no pass still to come draws for it, then
    // the loop sleeps until the passes of the next frames are due, all of them together.
    uint64_t SendAhead(uint64_t deadline) {
        if (!queue.ReadNotices()) {
            DropQueue();
            return Real(deadline);
        }
        // A display slower than the one first assumed (its period is measured later) needs a
        // longer lead for its frames of a wakeup; a longer one only moves the passes' clock on.
        lead = std::max(lead, ahead.LeadFor(queue.Frames()));
        uint64_t wake = Real(deadline);
        if (visibility.Showing()) {
            const DisplayFrames& frames = queue.Frames();
            if (!composing || deadline == kForever || frames.At(deadline).msc > frame.msc) SendFrame();
            wake = ahead.WakeTime(frames, deadline, lead);
        }
        if (display_power && visibility.WouldShow()) wake = std::min(wake, power_poll.Next());
        queue.Flush();
        return wake;
    }

    // The changes gathered, for the display frame drawn for, or the next one the server can still
    // show on time when no pass drew them.
    void SendFrame() {
        const bool drawn = std::exchange(composing, false);
        if (!presenter.IsOpen() || !visibility.Showing()) return;
        if (whole) pending.Add(RECT{0, 0, Screen().width, Screen().height});
        if (whole || margins) presenter.ShowMargins();  // black, and never changes: at once
        whole = margins = false;
        if (pending.Empty()) return;
        const DisplayFrames::Frame at = drawn ? frame : FrameFor(0);
        if (queue.Queue(pending.Rects(), at.msc)) {
            last_msc = at.msc;
        } else {
            DropQueue();
            presenter.Show(pending.Rects());
        }
        pending.Clear();
    }

    // Frames go ahead on this window from now on, where the server can take them.
    void OpenQueue() {
        DropQueue();
        const PresentMethod method = presenter.Method();
        if (method != PresentMethod::kSharedPixmap && method != PresentMethod::kSharedMemory) return;
        if (!queue.Open(DisplayString(fl_display), Target(), map, presenter.ServerScales())) return;
        lead = ahead.LeadFor(queue.Frames());
        last_msc = 0;
    }

    void DropQueue() {
        queue.Close();
        composing = false;
    }

    // Gathers the changes of the idle passes and sends them together once a display frame.
    void Present() override {
        TakeDirtyRects(changed);
        for (const RECT& r : changed) pending.Add(r);
        UpdateCursor();
        if (!presenter.IsOpen() || (!embed && (!window || !window->shown())) || !visibility.Showing()) {
            pending.Clear();  // unseen: all of it goes again once it can be seen
            return;
        }
        if (visibility.TakeShownAgain()) whole = true;
        if (queue.IsOpen()) return;  // sent with the display frame it was drawn for
        if (pending.Empty() && !whole && !margins) return;
        const uint64_t now = RealMicros();
        if (!clock.Due(now)) return;
        if (whole) {
            presenter.ShowAll();
        } else {
            if (margins) presenter.ShowMargins();
            presenter.Show(pending.Rects());
        }
        pending.Clear();
        whole = margins = false;
        // Sent by the flush before the loop sleeps, which reads what arrived as well.
        clock.Presented(now);
    }

    // The window the picture goes to, once there is one.
    Window Target() const { return embed ? Window(inner) : window && window->shown() ? fl_xid(window) : 0; }

    // The window whose mapping decides whether the picture can be seen: the given one, which ours
    // inside it covers whole.
    Window MappedOne(Window target) const { return embed ? Window(embed) : target; }

    // What the server says of the picture's window: exposed parts, covered, mapped.
    void Track(const XEvent& e) {
        // The window given is gone, and with it the reason to run (it was unmapped first, so
        // nothing would fail to tell of it).
        if (embed && e.type == DestroyNotify && e.xdestroywindow.window == Window(embed)) _exit(0);
        const Window target = Target();
        if (!target) return;
        // Ours inside the given window, unmapped by another client: shown again (its exposures
        // then repaint it).
        if (embed && inner != embed && e.type == UnmapNotify && e.xunmap.window == target) {
            XMapWindow(fl_display, target);
            return;
        }
        if (e.type == Expose && e.xexpose.window == target) {
            Exposed(e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
        } else if (e.type == VisibilityNotify && e.xvisibility.window == target) {
            visibility.FullyObscured(e.xvisibility.state == VisibilityFullyObscured);
        } else if (e.type == MapNotify && e.xmap.window == MappedOne(target)) {
            visibility.Mapped(true);
        } else if (e.type == UnmapNotify && e.xunmap.window == MappedOne(target)) {
            visibility.Mapped(false);
        }
    }

    // An exposed rectangle of the window, in display pixels: the virtual pixels under it go again
    // at the next present, and the margins when it reaches them.
    void Exposed(int x, int y, int w, int h) {
        const Framebuffer& fb = Screen();
        const int s = map.scale;
        const int right = map.ox + fb.width * s, bottom = map.oy + fb.height * s;
        if (x < map.ox || y < map.oy || x + w > right || y + h > bottom) margins = true;
        const int l = std::max(x - map.ox, 0) / s, t = std::max(y - map.oy, 0) / s;
        const int r = std::min((std::max(x + w - map.ox, 0) + s - 1) / s, fb.width);
        const int b = std::min((std::max(y + h - map.oy, 0) + s - 1) / s, fb.height);
        pending.Add(RECT{l, t, r, b});
    }

    void PollDisplayPower(uint64_t now) {
        visibility.DisplayOff(DisplayPoweredDown(fl_display));
        power_poll.Polled(now);
    }

    void WindowShown(HWND hwnd) override {
        if (dynamic_cast<TDialog*>(WindowObject(hwnd))) return;  // the dialog side shows dialogs
        if (inside) return;
        if (embed) {
            if (!inner) MakeInner();
            if (!presenter.IsOpen()) {
                presenter.Open(fl_display, inner, map);
                OpenQueue();
            }
            whole = true;  // whatever the window showed before, at the next present
            return;
        }
        if (!window) {
            MakeCover(hwnd);
        } else if (window->hwnd_ == hwnd) {
            XRaiseWindow(fl_display, fl_xid(window));
            XSetInputFocus(fl_display, fl_xid(window), RevertToParent, CurrentTime);
            Fl::focus(window);
            XSync(fl_display, False);
        }
        Fl::check();
    }

    // Our window over the whole of the given one, shown at once. It keeps the given window's picture
    // until the first present (no background of its own), and lets input pass on to it.
    void MakeInner() {
        if (!embed_inner) {
            inner = embed;
            return;
        }
        XWindowAttributes given{};
        if (!XGetWindowAttributes(fl_display, Window(embed), &given)) return;
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None;
        attributes.event_mask = ExposureMask | VisibilityChangeMask | StructureNotifyMask;
        inner = XCreateWindow(fl_display, Window(embed), 0, 0, unsigned(std::max(given.width, 1)),
                              unsigned(std::max(given.height, 1)), 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixmap | CWEventMask, &attributes);
        XMapWindow(fl_display, inner);
        EndWithWindow(inner);  // gone with the given window
        // The given window is covered by ours from now on: only whether it is mapped, and whether it goes.
        XSelectInput(fl_display, Window(embed), StructureNotifyMask);
    }

    // The saver's window is placed over the screen in its set-up, before it loads anything: the
    // screen is covered (and grabbed, when asked) from that moment on.
    void WindowMoved(HWND hwnd) override {
        if (embed || inside || window || dynamic_cast<TDialog*>(WindowObject(hwnd))) return;
        MakeCover(hwnd);
    }

    void MakeCover(HWND hwnd, bool takeFocus = true) {
        // From now on, every top-level window of the display is heard of (only the saver needs it).
        if (!watching) {
            WatchTopLevelWindows(fl_display);
            watching = true;
        }
        window = new SaverWindow(hwnd, 0, 0, map.display_w, map.display_h);
        window->border(0);
        window->set_override();
        window->color(FL_BLACK);
        window->callback([](Fl_Widget* w, void*) { PostMessage(static_cast<SaverWindow*>(w)->hwnd_, WM_CLOSE, 0, 0); });
        window->end();
        window->show();
        presenter.Open(fl_display, fl_xid(window), map);
        whole = true;
        visibility.Mapped(true);
        visibility.FullyObscured(false);
        {
            // Told when it is covered whole, beside what the toolkit asks for.
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(fl_display, fl_xid(window), &attributes))
                XSelectInput(fl_display, fl_xid(window), attributes.your_event_mask | VisibilityChangeMask);
        }
        ClaimXWindow(window);
        WaitForExpose(window, kExposeWaitSeconds);
        OpenQueue();
        window->cursor(FL_CURSOR_NONE);
        cursor_shown = 0;
        XRaiseWindow(fl_display, fl_xid(window));
        KeepOnTop(fl_display, fl_xid(window), true);  // our dialogs stay above it
        if (takeFocus) {
            XSetInputFocus(fl_display, fl_xid(window), RevertToParent, CurrentTime);
            Fl::focus(window);
        }
        if (grab_wanted == hwnd) Grab();
        XSync(fl_display, False);
    }

    void WindowDestroyed(HWND hwnd) override {
        if (grab_wanted == hwnd) Ungrab();
        if (window && window->hwnd_ == hwnd) {
            DropCover();
            Fl::check();
            XSync(fl_display, False);
        }
    }

    // The saver's window goes, the presenter letting go of it first. Another client may have
    // destroyed it already: what is sent to it then fails, and that is all.
    void DropCover() {
        {
            ErrorTrap trap(fl_display);
            DropQueue();
            presenter.Close();
            window->hide();
        }
        Fl::delete_widget(window);
        window = nullptr;
    }

    // A photo's load never holds up the X events.
    bool LoadsInBackground() const override { return true; }

    void GrabInput(HWND hwnd, bool grab) override {
        if (embed || inside) return;  // the daemon (or the lock) owns the input
        if (grab) {
            grab_wanted = hwnd;
            if (window && window->hwnd_ == hwnd) Grab();
        } else if (grab_wanted == hwnd) {
            Ungrab();
        }
    }

    void Grab() {
        if (!window || !window->shown()) return;
        const Window xid = fl_xid(window);
        if (!keyboard_grabbed)
            keyboard_grabbed =
                XGrabKeyboard(fl_display, xid, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        if (!pointer_grabbed)
            pointer_grabbed = XGrabPointer(fl_display, xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                           GrabModeAsync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    }

    bool Grabbed() const { return keyboard_grabbed && pointer_grabbed; }

    void Ungrab() {
        if (keyboard_grabbed) XUngrabKeyboard(fl_display, CurrentTime);
        if (pointer_grabbed) XUngrabPointer(fl_display, CurrentTime);
        if (keyboard_grabbed || pointer_grabbed) XFlush(fl_display);
        keyboard_grabbed = pointer_grabbed = false;
        grab_wanted = nullptr;
    }

    void AfterEvents() {
        // Another program took the keyboard: the application is no longer active.
        if (check_app_focus) {
            check_app_focus = false;
            if (!Fl::focus())
                for (HWND w : std::vector<HWND>(ShownWindows().begin(), ShownWindows().end()))
                    DeliverInput(w, WM_ACTIVATEAPP, 0, 0);
        }
        if (display_power && visibility.WouldShow()) {
            const uint64_t now = RealMicros();
            if (power_poll.Due(now)) PollDisplayPower(now);
        }
        // What other clients did, mended now: the toolkit's own timers may not run again soon.
        if (repair_at != kForever && RealMicros() >= repair_at) Repair();
        // A grab another client held at start may be free now.
        if (grab_wanted && !Grabbed()) Grab();
    }

    void Lost(Window xid) {
        if (!window || embed || xid != fl_xid(window)) return;
        lost = true;
        ScheduleRepair();
    }

    // Repair runs at `at` (0: at once), from our loop or from the toolkit's (inside message boxes).
    void ScheduleRepair(uint64_t at = 0) {
        if (at >= repair_at) return;
        repair_at = at;
        const uint64_t now = RealMicros();
        Fl::add_timeout(at > now ? double(at - now) / 1e6 : 0.0, RepairNow);
    }

    // What another client did to the saver's window, heard as an X event.
    void Heard(const XEvent& e) {
        if (!window || embed || !window->shown()) return;
        const Window saver = fl_xid(window);
        const Window subject = SubjectOf(e);
        Fl_Window* own = subject == saver ? nullptr : fl_find(subject);
        // The toolkit drops the focus of a window that goes: heard first here, it is kept to give back.
        Fl_Widget* focus = Fl::focus();
        if (own && (e.type == UnmapNotify || e.type == DestroyNotify) && focus && (focus == own || focus->window() == own))
            box_focus = {own, focus};
        if (e.type == DestroyNotify) {
            if (own || subject == saver) ForgetDeadWindow(subject);  // its requests may still fail
            if (own) {
                if (std::find(lost_boxes.begin(), lost_boxes.end(), own) == lost_boxes.end()) lost_boxes.push_back(own);
            } else if (subject == saver) {
                lost = true;
            } else {
                return;
            }
        } else if (e.type == UnmapNotify && subject == saver) {
            unmapped = true;
        } else if (e.type == UnmapNotify && own && own->shown()) {
            if (std::find(unmapped_boxes.begin(), unmapped_boxes.end(), own) == unmapped_boxes.end())
                unmapped_boxes.push_back(own);
        } else if ((e.type == MapNotify || e.type == ConfigureNotify || e.type == CirculateNotify) && subject != saver && !own) {
            covered = true;
        } else {
            return;
        }
        ScheduleRepair();
    }

    // Runs from the toolkit's loop, also inside message boxes.
    void Repair() {
        repair_at = kForever;
        Fl::remove_timeout(RepairNow);
        if (!window) return;
        if (lost) {
            lost = unmapped = false;
            const HWND hwnd = window->hwnd_;
            // A dialog over the saver keeps the keyboard.
            Fl_Widget* focus = Fl::focus();
            if (focus && focus->window() == window) focus = nullptr;
            if (focus == window) focus = nullptr;
            // No deactivation: the saver did not lose the user, only its window.
            window->had_focus_ = false;
            DropCover();
            keyboard_grabbed = pointer_grabbed = false;
            MakeCover(hwnd, !focus);
            window->redraw();
            if (focus && focus->window() && focus->window()->shown()) {
                Fl::focus(focus);
                XSetInputFocus(fl_display, fl_xid(focus->window()), RevertToParent, CurrentTime);
                XFlush(fl_display);
            }
        } else if (unmapped) {
            unmapped = false;
            keyboard_grabbed = pointer_grabbed = false;  // an unmapped window holds no grab
            ErrorTrap trap(fl_display);
            XMapRaised(fl_display, fl_xid(window));
            KeepOnTop(fl_display, fl_xid(window), true);  // our dialogs stay above it
        }
        RepairBoxes();
        if (covered) {
            const uint64_t now = RealMicros();
            if (const uint64_t wait = restack.Wait(now)) {
                ScheduleRepair(now + wait);  // still covered then, unless the other goes first
            } else {
                covered = false;
                if (KeepOnTop(fl_display, fl_xid(window))) restack.Restacked(now);
            }
        }
        if (grab_wanted && !Grabbed()) Grab();
    }

    // A dialog or message box over the saver that another client destroyed or unmapped is shown
    // again, with its widgets as they were, above the saver, keeping the keyboard if it had it.
    void RepairBoxes() {
        const auto stillOurs = [](Fl_Window* w) {
            for (Fl_Window* x = Fl::first_window(); x; x = Fl::next_window(x))
                if (x == w) return true;
            return false;
        };
        const auto giveFocusBack = [&](Fl_Window* box) {
            if (box_focus.first != box) return;
            Fl_Widget* focus = std::exchange(box_focus, {}).second;
            Fl::focus(focus);  // before the keyboard arrives, so no key finds the box without it
            XSetInputFocus(fl_display, fl_xid(box), RevertToParent, CurrentTime);
            XFlush(fl_display);
        };
        for (Fl_Window* box : std::exchange(lost_boxes, {})) {
            if (!stillOurs(box)) continue;
            {
                ErrorTrap trap(fl_display);
                box->hide();  // forgets the X window that is gone
            }
            box->show();
            ClaimXWindow(box);
            box->wait_for_expose();
            XRaiseWindow(fl_display, fl_xid(box));
            giveFocusBack(box);
        }
        for (Fl_Window* box : std::exchange(unmapped_boxes, {}))
            if (stillOurs(box) && box->shown()) {
                {
                    ErrorTrap trap(fl_display);
                    XMapRaised(fl_display, fl_xid(box));
                }
                box->wait_for_expose();
                giveFocusBack(box);
            }
        box_focus = {};
    }

    void UpdateCursor() {
        if (!window) return;
        const HCURSOR cursor = GetCursor();
        const int want = (CursorDisplayCount() < 0 || !cursor) ? 0 : (CursorIsWait(cursor) ? 2 : 1);
        if (want == cursor_shown) return;
        cursor_shown = want;
        window->cursor(want == 0 ? FL_CURSOR_NONE : want == 2 ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
    }
};

void RepairNow(void*) {
    if (installed) installed->Repair();
}

WPARAM VirtualKey(int key) {
    if (key == FL_Escape) return VK_ESCAPE;
    if (key == FL_Enter || key == FL_KP_Enter) return VK_RETURN;
    if (key > 0 && key < 128) return WPARAM(std::toupper(key));
    return WPARAM(key & 0xFF);
}

int SaverWindow::handle(int event) {
    switch (event) {
        case FL_FOCUS:
            had_focus_ = true;
            return 1;
        case FL_UNFOCUS:
            if (had_focus_) {
                had_focus_ = false;
                DeliverInput(hwnd_, WM_ACTIVATE, WA_INACTIVE, 0);
                if (installed) installed->check_app_focus = true;
            }
            return 1;
        case FL_ENTER:
        case FL_MOVE:
        case FL_DRAG: {
            // Display pixels: the sensitivity to movement does not change with the scale.
            const int x = Fl::event_x_root(), y = Fl::event_y_root();
            SetCursorPosition({x, y});
            DeliverInput(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(Fl::event_x(), Fl::event_y()));
            return 1;
        }
        case FL_PUSH: {
            const int b = Fl::event_button();
            const UINT message = b == FL_LEFT_MOUSE ? WM_LBUTTONDOWN : b == FL_MIDDLE_MOUSE ? WM_MBUTTONDOWN
                                 : b == FL_RIGHT_MOUSE ? WM_RBUTTONDOWN : 0;
            if (message) DeliverInput(hwnd_, message, 0, MAKELPARAM(Fl::event_x(), Fl::event_y()));
            return 1;
        }
        case FL_RELEASE:
            return 1;
        case FL_KEYDOWN:
        case FL_SHORTCUT: {
            // A box of ours over the saver takes the keys, even with the pointer over the saver.
            if (Fl::modal() && Fl::modal() != this) return 0;
            const bool alt = Fl::event_state(FL_ALT) != 0;
            DeliverInput(hwnd_, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, VirtualKey(Fl::event_key()), alt ? (1 << 29) : 0);
            return 1;
        }
        case FL_KEYUP:
            return 1;
        default:
            return Fl_Window::handle(event);
    }
}

// What the server exposed is heard as its events (Track) and sent at the next present.
void SaverWindow::draw() {}

// Focus moved by a keyboard grab (ours, or a window manager's while it works) is no change of the
// active application: only real focus changes may reach the saver as deactivation.
int IgnoreGrabFocusChanges(void* event, void*) {
    const XEvent* e = static_cast<const XEvent*>(event);
    if (e->type != FocusIn && e->type != FocusOut) return 0;
    return e->xfocus.mode == NotifyGrab || e->xfocus.mode == NotifyUngrab;
}

int TrackPicture(void* event, void*) {
    if (installed) installed->Track(*static_cast<const XEvent*>(event));
    return 0;
}

// Top-level windows coming and going (ours and others'): heard here, never by the toolkit, which
// has its own structure events of its windows.
int WatchOthers(void* event, void*) {
    const XEvent* e = static_cast<const XEvent*>(event);
    const bool topLevel = IsTopLevelEvent(fl_display, *e);
    if (installed && (topLevel || e->type == DestroyNotify || e->type == UnmapNotify)) installed->Heard(*e);
    // The toolkit would tidy up a window of ours that someone else destroyed by drawing on it.
    if (e->type == DestroyNotify && fl_find(e->xdestroywindow.window)) return 1;
    return topLevel;
}

// Inside the lock, input comes only from the lock: no key, button, motion, focus change, selection
// or drag and drop from X reaches the toolkit, and nothing another client sent (XSendEvent) either.
// So no paste can start, and none can arrive.
int OnlyTheLocksInput(void* event, void*) {
    const XEvent* e = static_cast<const XEvent*>(event);
    if (e->xany.send_event) return 1;
    // A box of ours that another client destroyed (ours are forgotten before they go): the prompt
    // cannot go on without it, and the lock starts a new one at the next key.
    if (e->type == DestroyNotify && fl_find(e->xdestroywindow.window)) _exit(1);
    switch (e->type) {
        case KeyPress: case KeyRelease: case ButtonPress: case ButtonRelease: case MotionNotify:
        case EnterNotify: case LeaveNotify: case FocusIn: case FocusOut: case KeymapNotify:
        case SelectionNotify: case SelectionRequest: case SelectionClear: case ClientMessage:
            return 1;
        default:
            return 0;
    }
}

// A key the lock passed on, handed to the box that has the keyboard as if X had sent it; the
// record is wiped as soon as the toolkit has taken it.
void KeyFromTheLock(int fd, void*) {
    Fl_Window* target = Fl::modal() ? Fl::modal() : Fl::first_window();
    if (!target) {
        // Typed before the prompt shows: kept in the socket until it does (ResumeKeysFromTheLock).
        Fl::remove_fd(fd);
        return;
    }
    PromptKey key;
    const ssize_t got = recv(fd, &key, sizeof key, MSG_DONTWAIT);
    if (got == 0) _exit(1);  // the lock is gone: nothing to answer
    if (got != ssize_t(sizeof key) || key.length >= sizeof key.text) {
        explicit_bzero(&key, sizeof key);
        return;
    }
    {
        // No focus change comes from X here: the keys go to the box on top, on its control.
        const Fl_Widget* focus = Fl::focus();
        if (!focus || (focus != target && focus->window() != target)) {
            FocusInnermostDialog();
            if (!Fl::focus() || (Fl::focus() != target && Fl::focus()->window() != target)) Fl::focus(target);
        }
        Fl::e_keysym = int(key.keysym);
        Fl::e_text = key.text;
        Fl::e_length = key.length;
        Fl::e_state = 0;
        Fl::handle(FL_KEYBOARD, target);
        Fl::e_text = const_cast<char*>("");
        Fl::e_length = 0;
        Fl::e_keysym = 0;
    }
    explicit_bzero(&key, sizeof key);
}

}  // namespace

int CountMonitors() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const int screen = DefaultScreen(display);
    X11Monitors reader(display);
    const int count = int(reader.Read(screen, {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)})
                              .monitors.size());
    XCloseDisplay(display);
    return count;
}

bool Install(const Options& options, std::string& error) {
    Uninstall();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        error = name && *name ? "cannot open the X display \"" + std::string(name) + "\" named in DISPLAY"
                              : std::string("DISPLAY is not set: no X display to draw on");
        return false;
    }
    fl_open_display(display);
    SetWindowIdentity(options.icon);
    // The lock's prompt ends at an X error it did not expect (its window went with the cover, say):
    // the lock starts another when asked, and says nothing went wrong.
    if (options.inside_window) XSetErrorHandler([](Display*, XErrorEvent*) -> int { _exit(1); });
    InstallErrorHandler();
    auto* b = new Backend;
    int w = DisplayWidth(display, DefaultScreen(display));
    int h = DisplayHeight(display, DefaultScreen(display));
    b->inside = options.inside_window;
    b->keys_fd = options.keys_fd;
    if (options.inside_window && options.inside_w > 0 && options.inside_h > 0) {
        // The prompt's virtual screen is its monitor's, so the box is scaled and centred there.
        b->area_x = options.inside_x;
        b->area_y = options.inside_y;
        b->area_w = w = options.inside_w;
        b->area_h = h = options.inside_h;
    }
    if (options.embed_window) {
        XWindowAttributes attributes{};
        bool found = false;
        {
            ErrorTrap trap(display);  // a window that is not there is our message, not Xlib's
            found = XGetWindowAttributes(display, Window(options.embed_window), &attributes) && !trap.Failed();
        }
        if (!found) {
            delete b;
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", options.embed_window);
            error = options.embed_source + " names no window: " + id;
            UninstallErrorHandler();
            return false;
        }
        b->embed = options.embed_window;
        b->embed_inner = options.embed_inner;
        EndWithWindow(Window(b->embed));
        w = attributes.width;
        h = attributes.height;
        // What happens to the daemon's window: exposed, covered, unmapped (its other events are the
        // daemon's and stay so: each client has its own mask).
        XSelectInput(display, Window(b->embed), ExposureMask | VisibilityChangeMask | StructureNotifyMask);
        b->visibility.Mapped(attributes.map_state != IsUnmapped);
    }
    b->map.display_w = w;
    b->map.display_h = h;
    b->map.scale = PresentationScale(w, h);
    const int vw = w / b->map.scale, vh = h / b->map.scale;
    b->map.ox = (w - vw * b->map.scale) / 2;
    b->map.oy = (h - vh * b->map.scale) / 2;
    SetScreenSize(vw, vh);
    // Where the pointer is, so the saver window knows it before the first move.
    Window root_return, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (XQueryPointer(display, DefaultRootWindow(display), &root_return, &child, &rx, &ry, &wx, &wy, &mask))
        SetCursorPosition({rx, ry});
    installed = b;
    SetBackend(b);
    SetClock([] { return installed->ClockMillis(); });
    Fl::add_system_handler(IgnoreGrabFocusChanges, nullptr);
    if (b->inside) {
        SetLostWindowHook([](Window) { _exit(1); });
        Fl::add_system_handler(OnlyTheLocksInput, nullptr);
        if (b->keys_fd >= 0) Fl::add_fd(b->keys_fd, FL_READ, KeyFromTheLock);
    } else if (!b->embed) {
        SetLostWindowHook([](Window xid) { if (installed) installed->Lost(xid); });
        Fl::add_system_handler(WatchOthers, nullptr);
    }
    b->display_power = HasDisplayPower(display);
    // Called first: the handlers above may keep an event from the rest.
    Fl::add_system_handler(TrackPicture, nullptr);
    InstallDialogs();
    return true;
}

void Uninstall() {
    if (!installed) return;
    UninstallDialogs();
    Fl::remove_system_handler(TrackPicture);
    Fl::remove_system_handler(IgnoreGrabFocusChanges);
    Fl::remove_system_handler(WatchOthers);
    Fl::remove_system_handler(OnlyTheLocksInput);
    if (installed->keys_fd >= 0) Fl::remove_fd(installed->keys_fd);
    SetLostWindowHook(nullptr);
    Fl::remove_timeout(RepairNow);
    if (CurrentBackend() == installed) SetBackend(nullptr);
    SetClock({});
    if (installed->window) {
        installed->window->hide();
        delete installed->window;
    }
    delete installed;
    installed = nullptr;
    UninstallErrorHandler();
}

int Scale() { return installed ? installed->map.scale : 1; }

unsigned long InsideWindow() { return installed ? installed->inside : 0; }

void BoxArea(int& x, int& y, int& w, int& h) {
    if (installed && installed->area_w > 0) {
        x = installed->area_x;
        y = installed->area_y;
        w = installed->area_w;
        h = installed->area_h;
        return;
    }
    x = y = 0;
    w = Fl::w();
    h = Fl::h();
}

void NameWindowToTheLock(unsigned long window) {
    if (!installed || !installed->inside || installed->keys_fd < 0) return;
    PromptWindow record;
    record.window = window;
    send(installed->keys_fd, &record, sizeof record, MSG_NOSIGNAL);
}

void ResumeKeysFromTheLock() {
    if (!installed || installed->keys_fd < 0) return;
    Fl::remove_fd(installed->keys_fd);
    Fl::add_fd(installed->keys_fd, FL_READ, KeyFromTheLock);
}

}  // namespace platform::fltk
