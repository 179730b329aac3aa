// The master devices while locked, on made-up device lists: which pairs go and which floated
// devices come back to the core pair.
#include <gtest/gtest.h>

#include <vector>

#include "lock/input_devices.h"

namespace {

using namespace klvr::lock;
using U = InputDevice;

// Xorg's own layout: the core pair 2 and 3, their XTEST slaves 4 and 5, a mouse and a keyboard.
std::vector<InputDevice> Server() {
    // Each entry gives an id, a kind and the device it belongs with: the two masters name each
    // other, a slave names its master. A floating slave in the cases below has 0 there.
    return {{2, U::MasterPointer, 3}, {3, U::MasterKeyboard, 2}, {4, U::SlavePointer, 2},
            {5, U::SlaveKeyboard, 3}, {6, U::SlavePointer, 2},   {7, U::SlaveKeyboard, 3}};
}

// Both lists come by value and are joined in argument order, so a caller that passes Server()
// second puts its own devices ahead of the core pair.
std::vector<InputDevice> With(std::vector<InputDevice> devices, std::vector<InputDevice> more) {
    devices.insert(devices.end(), more.begin(), more.end());
    return devices;
}

TEST(InputDevicesTest, TheCorePairIsTheFirstMasterPointerAndItsKeyboard) {
    // Listed in any order, a foreign pair among them.
    const auto devices = With({{12, U::MasterPointer, 13}, {13, U::MasterKeyboard, 12}}, Server());
    // The pair 12 and 13 stands first in this list, yet 2 and 3 must be found: the place in the
    // list does not decide.
    const CorePair core = FindCorePair(devices);
    EXPECT_EQ(core.pointer, 2);
    EXPECT_EQ(core.keyboard, 3);
    EXPECT_EQ(FindCorePair({}).pointer, 0);
}

struct Case {
    const char* what;
    std::vector<InputDevice> devices;
    // Compared with the plan as a vector, so the order of the changes counts too.
    std::vector<DeviceChange> changes;
};

TEST(InputDevicesTest, OnlyTheCorePairStaysAndFloatedDevicesComeBack) {
    const DeviceChange::Kind remove = DeviceChange::RemoveMaster, attach = DeviceChange::AttachSlave;
    // A change reads kind, device, new master, with 0 as the master of a removal. A whole pair
    // goes by one removal that names its pointer, 8 and not 9, even when the keyboard is listed
    // first. For a floating device the fourth field picks master 3 (true) or 2 (false), and the
    // fifth decides whether it is attached at all.
    const std::vector<Case> cases = {
        {"the server as it starts", Server(), {}},
        {"a master pair added, the keyboard moved to it",
         With({{8, U::MasterPointer, 9}, {9, U::MasterKeyboard, 8}, {10, U::SlavePointer, 8}, {11, U::SlaveKeyboard, 9}},
              {{2, U::MasterPointer, 3}, {3, U::MasterKeyboard, 2}, {6, U::SlavePointer, 2}, {7, U::SlaveKeyboard, 9}}),
         {{remove, 8, 0}}},
        {"two pairs added, listed keyboard first",
         With(Server(), {{9, U::MasterKeyboard, 8}, {8, U::MasterPointer, 9}, {13, U::MasterKeyboard, 12}, {12, U::MasterPointer, 13}}),
         {{remove, 8, 0}, {remove, 12, 0}}},
        {"a master keyboard whose pointer is not listed", With(Server(), {{9, U::MasterKeyboard, 8}}), {{remove, 9, 0}}},
        {"the keyboard floated while locked", With(Server(), {{11, U::FloatingSlave, 0, true, true}}), {{attach, 11, 3}}},
        {"the mouse floated while locked", With(Server(), {{11, U::FloatingSlave, 0, false, true}}), {{attach, 11, 2}}},
        {"a device floating before the lock (one the user turned off)",
         With(Server(), {{11, U::FloatingSlave, 0, true, false}}), {}},
    };
    for (const Case& c : cases) {
        const CorePair core = FindCorePair(c.devices);
        EXPECT_EQ(PlanDevices(c.devices, core), c.changes) << c.what;
    }
}

TEST(InputDevicesTest, NoCorePairKnownChangesNothing) {
    // The table above attaches this same device 11 to master 3. With a default CorePair the plan
    // must be empty, so 2 and 3 are not removed as foreign masters either.
    EXPECT_TRUE(PlanDevices(With(Server(), {{11, U::FloatingSlave, 0, true, true}}), CorePair{}).empty());
}

}  // namespace
