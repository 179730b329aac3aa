// The X side of input_devices.h: hears XInput 2's hierarchy changes on the root and undoes what
// another client did to the master devices while locked.
#pragma once

#include <X11/Xlib.h>

#include <set>
#include <vector>

#include "lock/input_devices.h"

namespace klvr::lock {

class DeviceGuard {
public:
    // Watches the hierarchy and puts it right once. False when the server has no XInput 2: then
    // there is one master pair only, and nothing to guard.
    bool Start(Display* display, Window root);
    // True for an event of the hierarchy (then handled: the changes it called for are sent).
    bool Heard(XEvent& event);
    // Whether the last event heard made the lock change the devices (its grabs are then taken again).
    bool Changed() const { return changed_; }

private:
    InputDevice Described(int id, int use, int attachment) const;
    void Settle();  // from the server's list
    void Settle(const std::vector<InputDevice>& devices);

    Display* display_ = nullptr;
    int opcode_ = -1;
    CorePair core_;
    std::set<int> detached_;  // floated by another client since the lock last looked
    bool changed_ = false;
};

}  // namespace klvr::lock
