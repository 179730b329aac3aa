// The lock's grabs are on the core keyboard and pointer. XInput 2 lets any client add a master pair
// of its own, move a keyboard to it and focus that master on its own window: the keys would go past
// the grabs. While locked there is one master pair, the core one; a master another client adds is
// removed (its devices return to the core pair), and a device another client floats is attached back.
// What to do is decided here without X, so that it is tested on made-up device lists.
#pragma once

#include <vector>

namespace klvr::lock {

struct InputDevice {
    enum Use { MasterPointer, MasterKeyboard, SlavePointer, SlaveKeyboard, FloatingSlave };
    int id = 0;
    Use use = MasterPointer;
    int attachment = 0;    // a master's paired master, a slave's master
    bool keyboard = false;  // for a floating slave: a keyboard rather than a pointer
    bool detached = false;  // floated since the lock last looked
};

struct DeviceChange {
    enum Kind { RemoveMaster, AttachSlave };
    Kind kind = RemoveMaster;
    int device = 0;  // the master (pointer) to remove, the slave to attach
    int master = 0;  // for AttachSlave: the core master it goes to
    bool operator==(const DeviceChange&) const = default;
};

// The core pair: the master pointer with the lowest id (the server makes it first, and it cannot be
// removed), and its keyboard. Zero ids when there is no master pointer.
struct CorePair {
    int pointer = 0, keyboard = 0;
};
CorePair FindCorePair(const std::vector<InputDevice>& devices);

// The changes that leave the core pair the only master, with every slave floated while locked back
// on it. Slaves that were floating before the lock started (a device the user turned off) are left.
std::vector<DeviceChange> PlanDevices(const std::vector<InputDevice>& devices, const CorePair& core);

}  // namespace klvr::lock
