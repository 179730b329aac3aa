// The X side of input_devices.h: hears XInput 2's hierarchy changes on the root and undoes what
// another client did to the master devices while locked. Undoing comes after the change, so the lock
// also grabs every slave device itself: a grabbed slave gives its events to the lock alone, whatever
// master it is on, and they come as XInput 2 device events, turned here into the core ones.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "lock/input_devices.h"

namespace klvr::lock {

class DeviceGuard {
public:
    // Watches the hierarchy and puts it right once. False when the server has no XInput 2: then
    // there is one master pair only, and nothing to guard.
    bool Start(Display* display, Window root);
    // True for an XInput 2 event, then handled: for one of the hierarchy the changes it called for are
    // sent, and the slaves are grabbed again once the lock holds them (Grab); a key, button or move of
    // a grabbed slave is rewritten in place as the core event it stands for (KeyPress, ButtonPress,
    // MotionNotify), for the core input path.
    bool Heard(XEvent& event);
    // Grabs every enabled slave (keyboards and pointers, floating ones too) on `window`, from now on
    // also after each change of the hierarchy. Whether each one was granted; true without XInput 2.
    bool Grab(Window window);
    // Before the lock ends: every slave's grab given back, and a slave the grabs left floating (one
    // grabbed while on a master that was then removed stays floating once ungrabbed) attached to the
    // core pair again. Slaves that were floating when the lock started stay so.
    void Release();
    // Whether the slaves' own events stand for the core ones (the same keys also reach the core grab
    // while a slave is briefly on a master before it is grabbed again: those are not taken twice).
    bool Grabbing() const { return window_ != 0; }
    // The slaves changes heard since call for, grabbed again (Heard leaves them while more events
    // already read wait: call this once those are handled).
    void GrabPending();
    // Where the pointer is, as far as the lock can tell. A grabbed slave pointer moves a pointer of
    // its own, which starts mid-screen and leaves the core one still: its moves are added to the core
    // one's last place (also in the moves Heard gives), which a core move (a warp) sets again; the
    // slaves' own pointers are put there too, so that they meet the screen's edges where it does.
    void PointerAt(int x, int y);
    int PointerX() const { return pointerX_; }
    int PointerY() const { return pointerY_; }
    // Whether the last event heard made the lock change the devices (its grabs are then taken again).
    bool Changed() const { return changed_; }
    // Whether events already read wait (then answers that wait for the server wait for those too).
    bool More() const { return display_ && XQLength(display_) > 0; }

private:
    InputDevice Described(int id, int use, int attachment) const;
    void Settle();  // from the server's list
    void Settle(const std::vector<InputDevice>& devices);
    bool GrabSlaves(const std::vector<int>& slaves);

    Display* display_ = nullptr;
    int opcode_ = -1;
    CorePair core_;
    std::set<int> detached_;  // floated by another client since the lock last looked
    std::set<int> floatingAtStart_;  // turned off by the user, as far as the lock can tell
    bool changed_ = false;
    Window window_ = 0;  // the slaves' grab window, once grabbed
    std::set<int> pending_;  // slaves to grab again once the events already read are handled
    std::map<int, std::pair<int, int>> sprites_;  // each grabbed slave pointer's own last place
    int pointerX_ = 0, pointerY_ = 0;
};

// The core event a key press, button press or move of an XInput 2 device stands for: the same
// key code, modifiers and group (as core state), time and root position. Type 0 for any other.
XEvent CoreEvent(const XIDeviceEvent& device);

}  // namespace klvr::lock
