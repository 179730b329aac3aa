#include "lock/input_devices.h"

namespace klvr::lock {

CorePair FindCorePair(const std::vector<InputDevice>& devices) {
    CorePair core;
    for (const InputDevice& d : devices)
        if (d.use == InputDevice::MasterPointer && (core.pointer == 0 || d.id < core.pointer)) {
            core.pointer = d.id;
            core.keyboard = d.attachment;
        }
    return core;
}

std::vector<DeviceChange> PlanDevices(const std::vector<InputDevice>& devices, const CorePair& core) {
    std::vector<DeviceChange> changes;
    if (core.pointer == 0) return changes;
    for (const InputDevice& d : devices) {
        // One removal takes the pair: each foreign pair is named by its pointer, or by its keyboard
        // when the list holds no pointer paired with it.
        if (d.use == InputDevice::MasterPointer && d.id != core.pointer) {
            changes.push_back({DeviceChange::RemoveMaster, d.id, 0});
        } else if (d.use == InputDevice::MasterKeyboard && d.id != core.keyboard) {
            bool paired = false;
            for (const InputDevice& p : devices)
                paired = paired || (p.use == InputDevice::MasterPointer && p.id == d.attachment && p.id != core.pointer);
            if (!paired) changes.push_back({DeviceChange::RemoveMaster, d.id, 0});
        } else if (d.use == InputDevice::FloatingSlave && d.detached) {
            changes.push_back({DeviceChange::AttachSlave, d.id, d.keyboard ? core.keyboard : core.pointer});
        }
    }
    return changes;
}

}  // namespace klvr::lock
