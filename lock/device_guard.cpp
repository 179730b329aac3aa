#include "lock/device_guard.h"

#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace klvr::lock {

namespace {

bool HasKeys(const XIDeviceInfo& info) {
    for (int c = 0; c < info.num_classes; ++c)
        if (info.classes[c]->type == XIKeyClass) return true;
    return false;
}

bool Slave(int use) { return use == XISlavePointer || use == XISlaveKeyboard || use == XIFloatingSlave; }

// Core state: the modifiers, the group in bits 13 and 14, the buttons held from Button1Mask up.
unsigned CoreState(const XIDeviceEvent& d) {
    unsigned state = unsigned(d.mods.effective) | (unsigned(d.group.effective) << 13);
    for (int b = 1; b <= 5; ++b)
        if (b < d.buttons.mask_len * 8 && XIMaskIsSet(d.buttons.mask, b)) state |= Button1Mask << (b - 1);
    return state;
}

}  // namespace

XEvent CoreEvent(const XIDeviceEvent& d) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    // Every core input event has these fields in the same places: set once, through the key event.
    XKeyEvent& k = e.xkey;
    k.serial = d.serial;
    k.display = d.display;
    k.window = d.event;
    k.root = d.root;
    k.subwindow = d.child;
    k.time = d.time;
    k.x = int(std::floor(d.event_x));
    k.y = int(std::floor(d.event_y));
    k.x_root = int(std::floor(d.root_x));
    k.y_root = int(std::floor(d.root_y));
    k.state = CoreState(d);
    k.same_screen = True;
    switch (d.evtype) {
        case XI_KeyPress:
            e.type = KeyPress;
            k.keycode = unsigned(d.detail);
            break;
        case XI_ButtonPress:
            e.type = ButtonPress;
            e.xbutton.button = unsigned(d.detail);
            break;
        case XI_Motion:
            e.type = MotionNotify;
            e.xmotion.is_hint = NotifyNormal;
            break;
        default:
            std::memset(&e, 0, sizeof e);
    }
    return e;
}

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
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(display, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i)
            if (info[i].use == XIFloatingSlave) floatingAtStart_.insert(info[i].deviceid);
        XIFreeDeviceInfo(info);
    }
    Settle();
    if (core_.pointer) XISetClientPointer(display, None, core_.pointer);  // the pair the core grabs take
    XSync(display, False);
    return true;
}

bool DeviceGuard::Heard(XEvent& event) {
    if (opcode_ < 0 || event.type != GenericEvent || event.xcookie.extension != opcode_) return false;
    changed_ = false;
    if (!XGetEventData(display_, &event.xcookie)) return true;
    const int type = event.xcookie.evtype;
    if (type == XI_KeyPress || type == XI_ButtonPress || type == XI_Motion) {
        auto* d = static_cast<XIDeviceEvent*>(event.xcookie.data);
        if (d->deviceid != d->sourceid) {
            // A master's, through the grabs on every master: a slave another client put on one of
            // its own while the lock grabs it; the lock has the same from the slave's grab.
            d->detail = 0;
            XFreeEventData(display_, &event.xcookie);
            std::memset(&event, 0, sizeof event);
            return true;
        }
        XEvent core = CoreEvent(*d);
        if (type == XI_Motion) {
            const std::pair<int, int> at{core.xmotion.x_root, core.xmotion.y_root};
            const auto last = sprites_.find(d->deviceid);
            if (last != sprites_.end()) {
                const int screen = DefaultScreen(display_);
                pointerX_ = std::clamp(pointerX_ + at.first - last->second.first, 0, DisplayWidth(display_, screen) - 1);
                pointerY_ = std::clamp(pointerY_ + at.second - last->second.second, 0, DisplayHeight(display_, screen) - 1);
            }
            sprites_[d->deviceid] = at;
            core.xmotion.x_root = pointerX_;
            core.xmotion.y_root = pointerY_;
        }
        d->detail = 0;  // a key of the password, in Xlib's copy
        XFreeEventData(display_, &event.xcookie);
        event = core;
        return true;
    }
    if (type == XI_HierarchyChanged) {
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
            // Only those moved, added or enabled: a grab holds until a master takes the slave again.
            // The XTEST pair a foreign master comes with goes with it, and types no user's keys.
            const bool foreign = (info.flags & XISlaveAdded) && !(info.flags & XISlaveAttached) &&
                                 info.use != XIFloatingSlave && info.attachment != core_.pointer &&
                                 info.attachment != core_.keyboard;
            if (Slave(info.use) && info.enabled && !foreign &&
                (info.flags & (XISlaveAttached | XISlaveAdded | XIDeviceEnabled)))
                pending_.insert(info.deviceid);
        }
        XFreeEventData(display_, &event.xcookie);
        if (floated) Settle();
        else Settle(devices);
        // After the changes, which the server carries out first: a slave grabbed while still on a
        // foreign master would go back to that one (gone by then) when the lock lets go. Once for
        // all the changes already read: each grab waits for its answer, and a client changing the
        // hierarchy as fast as it can must not leave the lock ever further behind.
        if (!More()) GrabPending();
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

bool DeviceGuard::Grab(Window window) {
    if (opcode_ < 0) return true;
    window_ = window;
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display_, XIAllDevices, &count);
    std::vector<int> slaves;
    for (int i = 0; i < count && info; ++i)
        if (Slave(info[i].use) && info[i].enabled) slaves.push_back(info[i].deviceid);
    if (info) XIFreeDeviceInfo(info);
    pending_.clear();
    const bool all = GrabSlaves(slaves);
    // A grabbed slave that another client attaches to a master of its own is that master's too until
    // grabbed again: its keys and buttons on every master, those made later as well, are the lock's.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_ButtonPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    // Not a condition of locking: another client's (a window manager's keys) may stand in the way,
    // and then the slaves' grabs still hold but for the moment after such an attach.
    XIGrabModifiers any{int(XIAnyModifier), 0};
    XIGrabKeycode(display_, XIAllMasterDevices, XIAnyKeycode, window_, XIGrabModeAsync, XIGrabModeAsync, False, &mask, 1, &any);
    any = {int(XIAnyModifier), 0};
    XIGrabButton(display_, XIAllMasterDevices, XIAnyButton, window_, None, XIGrabModeAsync, XIGrabModeAsync, False, &mask, 1,
                 &any);
    return all;
}

void DeviceGuard::Release() {
    if (opcode_ < 0 || !window_) return;
    window_ = 0;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(display_, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i)
            if (Slave(info[i].use)) XIUngrabDevice(display_, info[i].deviceid, CurrentTime);
        XIFreeDeviceInfo(info);
    }
    XSync(display_, False);
    if (XIDeviceInfo* info = XIQueryDevice(display_, XIAllDevices, &count)) {
        for (int i = 0; i < count; ++i) {
            if (info[i].use != XIFloatingSlave || floatingAtStart_.count(info[i].deviceid)) continue;
            XIAttachSlaveInfo attach{XIAttachSlave, info[i].deviceid, HasKeys(info[i]) ? core_.keyboard : core_.pointer};
            XIChangeHierarchy(display_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&attach), 1);
        }
        XIFreeDeviceInfo(info);
    }
    XSync(display_, False);
}

void DeviceGuard::PointerAt(int x, int y) {
    pointerX_ = x;
    pointerY_ = y;
    if (!window_) return;
    for (auto& [id, at] : sprites_) {
        XIWarpPointer(display_, id, None, window_, 0, 0, 0, 0, x, y);
        at = {x, y};
    }
}

void DeviceGuard::GrabPending() {
    if (!window_ || pending_.empty()) return;
    GrabSlaves(std::vector<int>(pending_.begin(), pending_.end()));
    pending_.clear();
}

// Taken again when held already: the server then detaches a slave another client attached meanwhile.
bool DeviceGuard::GrabSlaves(const std::vector<int>& slaves) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XISetMask(bits, XI_ButtonPress);
    XISetMask(bits, XI_Motion);
    XIEventMask mask{XIAllDevices, int(sizeof bits), bits};
    bool all = true;
    for (int id : slaves) {
        mask.deviceid = id;
        all = XIGrabDevice(display_, id, window_, CurrentTime, None, XIGrabModeAsync, XIGrabModeAsync, False, &mask) ==
                  GrabSuccess &&
              all;
        // Off its master, a slave pointer has a pointer of its own, mid-screen: put where the core
        // one is, so that it meets the screen's edges where the user's would (a keyboard refuses).
        XIWarpPointer(display_, id, None, window_, 0, 0, 0, 0, pointerX_, pointerY_);
        sprites_[id] = {pointerX_, pointerY_};
    }
    return all;
}

void DeviceGuard::Settle() {
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(display_, XIAllDevices, &count);
    std::vector<InputDevice> devices;
    for (int i = 0; i < count && info; ++i) {
        InputDevice d = Described(info[i].deviceid, info[i].use, info[i].attachment);
        d.keyboard = HasKeys(info[i]);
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
