#include "lock/device_guard.h"

#include <X11/extensions/XInput2.h>

#include <vector>

namespace klvr::lock {

bool DeviceGuard::Start(Display* display, Window root) {
    display_ = display;
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode_, &event, &error) || XIQueryVersion(display, &major, &minor) != Success ||
        major < 2) {
        opcode_ = -1;
        return false;
    }
    // Heard before the first look, so that nothing done between the two is missed.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
    XISelectEvents(display, root, &mask, 1);
    Settle();
    if (core_.pointer) XISetClientPointer(display, None, core_.pointer);  // the pair the core grabs take
    XSync(display, False);
    return true;
}

bool DeviceGuard::Heard(XEvent& event) {
    if (opcode_ < 0 || event.type != GenericEvent || event.xcookie.extension != opcode_) return false;
    changed_ = false;
    if (!XGetEventData(display_, &event.xcookie)) return true;
    if (event.xcookie.evtype == XI_HierarchyChanged) {
        // The event lists every device as it is now: without a floated one (whose kind it does not
        // say), no round trip is needed before the answer, which another client races.
        const auto* h = static_cast<const XIHierarchyEvent*>(event.xcookie.data);
        std::vector<InputDevice> devices;
        bool floated = false;
        for (int i = 0; i < h->num_info; ++i) {
            const XIHierarchyInfo& info = h->info[i];
            if (info.flags & XISlaveDetached) {
                detached_.insert(info.deviceid);
                floated = true;
            }
            if (info.flags & (XIDeviceDisabled | XISlaveRemoved | XIMasterRemoved)) continue;
            devices.push_back(Described(info.deviceid, info.use, info.attachment));
        }
        XFreeEventData(display_, &event.xcookie);
        if (floated) Settle();
        else Settle(devices);
        return true;
    }
    XFreeEventData(display_, &event.xcookie);
    return true;
}

InputDevice DeviceGuard::Described(int id, int use, int attachment) const {
    InputDevice d;
    d.id = id;
    d.attachment = attachment;
    switch (use) {
        case XIMasterPointer: d.use = InputDevice::MasterPointer; break;
        case XIMasterKeyboard: d.use = InputDevice::MasterKeyboard; break;
        case XISlavePointer: d.use = InputDevice::SlavePointer; break;
        case XISlaveKeyboard: d.use = InputDevice::SlaveKeyboard; break;
        default:
            d.use = InputDevice::FloatingSlave;
            d.detached = detached_.count(id) != 0;
    }
    return d;
}

void DeviceGuard::Settle() {
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display_, XIAllDevices, &count);
    std::vector<InputDevice> devices;
    for (int i = 0; i < count && info; ++i) {
        InputDevice d = Described(info[i].deviceid, info[i].use, info[i].attachment);
        for (int c = 0; c < info[i].num_classes; ++c)
            d.keyboard = d.keyboard || info[i].classes[c]->type == XIKeyClass;
        devices.push_back(d);
    }
    if (info) XIFreeDeviceInfo(info);
    Settle(devices);
}

void DeviceGuard::Settle(const std::vector<InputDevice>& devices) {
    if (!core_.pointer) core_ = FindCorePair(devices);
    detached_.clear();
    // One request a change: one that fails (a device gone meanwhile) keeps none of the others back.
    for (const DeviceChange& c : PlanDevices(devices, core_)) {
        if (c.kind == DeviceChange::RemoveMaster) {
            XIRemoveMasterInfo remove{XIRemoveMaster, c.device, XIAttachToMaster, core_.pointer, core_.keyboard};
            XIChangeHierarchy(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
        } else {
            XIAttachSlaveInfo attach{XIAttachSlave, c.device, c.master};
            XIChangeHierarchy(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&attach), 1);
        }
        changed_ = true;
    }
    XFlush(display_);
}

}  // namespace klvr::lock
