// What keeps the lock's cover whole: every change another client makes to the cover or to the
// windows beside it comes in as an event, and the keeper says what to do about it. No X here: the
// lock turns X events into `CoverEvent`s and the actions back into requests, so that every rule is
// tested on made-up events.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "lock/window_stack.h"
#include "platform/backend/fltk/restack_pace.h"

namespace klvr::lock {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

struct CoverEvent {
    enum Kind {
        Created,      // `window` made as a child of `parent`, on top, unmapped
        Destroyed,    // `window`
        Reparented,   // `window` now a child of `parent`, at `rect.x`, `rect.y`
        Mapped,       // `window`
        Unmapped,     // `window`
        Configured,   // `window` now at `rect`, directly above `above` (0: at the bottom)
        Circulated,   // `window` put on top (`onTop`) or at the bottom; for a Configured parent, `onTop`
                  // says whether it is the root's topmost child
        Shaped,       // `window` had its shape changed
        ScreenSized,  // the screen is now `rect.w` x `rect.h`
        FocusLost,    // the keyboard focus left the cover
        GrabLost,     // a grab of the lock was let go (a focus or crossing event said NotifyUngrab)
    };
    Kind kind = Created;
    WindowId window = 0;
    WindowId parent = 0;
    WindowId above = 0;
    Rect rect;
    int border = 0;  // Configured: the window's border width
    bool onTop = true;
};

// What the lock does, as bits; several may come of one event.
enum Action : uint32_t {
    kNone = 0,
    kReparent = 1u << 0,     // put the cover back into its parent, at 0, 0
    kMap = 1u << 1,          // map the cover again
    kRaise = 1u << 2,        // raise the cover above its siblings
    kGeometry = 1u << 3,     // give the cover the screen's rectangle again
    kClearShape = 1u << 4,   // take away any shape: the cover is a plain rectangle
    kRecreate = 1u << 5,     // the cover is gone: make a new one (and its children)
    kRegrab = 1u << 6,       // take keyboard and pointer again
    kFocus = 1u << 7,        // give the cover the keyboard focus again
    kResizeInside = 1u << 8, // the screen changed: the windows inside the cover follow
    // The cover's parent, when it is the Composite overlay window, changed by another client: what
    // shows the desktop is undone on the overlay itself.
    kParentMap = 1u << 9,         // map it again
    kParentReparent = 1u << 10,   // put it back on the root
    kParentGeometry = 1u << 11,   // give it the screen's rectangle again
    kParentRaise = 1u << 12,      // raise it above the root's other children
    kParentClearShape = 1u << 13, // take away its bounding shape
    kNewParent = 1u << 14,        // it was destroyed: ask for the overlay again, a new cover in it
    // The event's window, another client's, mapped above the cover inside the overlay window, or
    // put inside the cover: taken out (onto the root, at the bottom) rather than raced with restacks.
    kPutOut = 1u << 15,
};

// One cover, one per X screen. It keeps its own picture of the stacking order of the cover's parent
// (bottom first), from the parent's stacking at the start and every structure event since.
class CoverKeeper {
public:
    // `mapped`: those of the stack that are mapped at the start (the cover counts as mapped).
    // `root`: the root window when `parent` is the overlay window above it (0, or `parent` itself,
    // when the cover is on the root): then changes to the parent are heard too.
    CoverKeeper(WindowId parent, WindowId cover, Rect screen, std::vector<WindowId> stackBottomFirst,
                const std::vector<WindowId>& mapped = {}, WindowId root = 0);

    // What to do about `event`, heard at `now` (microseconds). A raise the pace holds back comes
    // later from Due.
    uint32_t Heard(const CoverEvent& event, uint64_t now);
    // A raise the pace held back, once its time has come; otherwise kNone.
    uint32_t Due(uint64_t now);
    // When Due next has something to say; 0: nothing waits.
    uint64_t NextDue() const { return raiseAt_; }

    // The lock made a new cover (after kRecreate): it stands on top of its parent.
    void Replaced(WindowId cover);

    WindowId Cover() const { return cover_; }
    WindowId Parent() const { return parent_; }
    Rect Screen() const { return screen_; }
    // The monitors the cover spans; one, the whole screen, until the lock is told of more.
    const std::vector<Rect>& Monitors() const { return monitors_; }
    // The lock read the monitors (each inside the screen); none: the whole screen.
    void SetMonitors(std::vector<Rect> monitors) {
        monitors_ = monitors.empty() ? std::vector<Rect>{screen_} : std::move(monitors);
    }
    // The lock's own windows inside the cover: the drawings' (made by the lock) and the prompt's (named
    // by it). Any other window made in or reparented into the cover or one of these is put out.
    void Own(WindowId window) { own_.insert(window); }
    void Disown(WindowId window) { own_.erase(window); }
    bool Owns(WindowId window) const { return own_.count(window) != 0; }
    // Is a mapped window of another client above the cover in the parent's stacking?
    bool Covered() const;
    uint32_t Raises() const { return raises_; }

private:
    // kRaise now when the pace allows, else one is kept for Due.
    uint32_t Raise(uint64_t now);
    uint32_t HeardParent(const CoverEvent& event) const;
    // kPutOut when `window`, now placed, stands mapped above the cover inside the overlay window.
    uint32_t Intruder(WindowId window);
    // Does `parent` hold only the lock's own windows (the cover, a drawing's, the prompt's)?
    bool Inside(WindowId parent) const { return parent == cover_ || own_.count(parent); }

    WindowId parent_, cover_, root_;
    Rect screen_;
    std::vector<Rect> monitors_;
    WindowStack stack_;  // the parent's children
    // Inside the overlay window: the windows there before the lock (a compositor's), raced a few
    // times before they are put out, and how often each came above the cover.
    std::unordered_set<WindowId> before_;
    std::unordered_map<WindowId, unsigned> fights_;
    std::unordered_set<WindowId> own_;
    platform::fltk::RestackPace pace_;
    uint64_t raiseAt_ = 0;
    uint32_t raises_ = 0;
};

}  // namespace klvr::lock
