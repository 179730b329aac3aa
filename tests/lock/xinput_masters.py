"""What another client can do to the input devices through XInput 2, for the attack test: add a master
pair, move a device to it, focus its keyboard, float a device, and press a key through a given device
with XTEST. python3-xlib has none of these requests, so they are sent as their bytes."""
import struct

from xlib_modules import X, xdisplay
from Xlib.ext import xinput  # adds query_device, grab_device
from Xlib.protocol import rq

ALL_DEVICES = 0
MASTER_POINTER, MASTER_KEYBOARD, SLAVE_POINTER, SLAVE_KEYBOARD, FLOATING_SLAVE = 1, 2, 3, 4, 5


class _Raw(rq.Request):
    _request = rq.Struct(rq.Card8("opcode"), rq.Card8("minor"), rq.RequestLength(), rq.String8("data"))


def _pad(data):
    return data + b"\0" * (-len(data) % 4)


class Devices:
    def __init__(self, name):
        self.d = xdisplay.Display(name)
        self.d.set_error_handler(lambda *_: None)  # the lock may undo a step before the next one
        self.xi = self.d.query_extension("XInputExtension")
        self.xtest = self.d.query_extension("XTEST")
        self.d.xinput_query_version()

    def close(self):
        self.d.close()

    def _send(self, extension, minor, data, wait=True):
        _Raw(display=self.d.display, opcode=extension.major_opcode, minor=minor, data=_pad(data))
        if wait:
            self.d.sync()
        else:
            self.d.flush()

    def list(self):
        return self.d.xinput_query_device(ALL_DEVICES).devices

    def find(self, name):
        return next((dev.deviceid for dev in self.list() if dev.name == name), None)

    def _hierarchy(self, change, wait=True):
        self._send(self.xi, 43, struct.pack("=B3x", 1) + change, wait)  # XIChangeHierarchy

    def add_master(self, name, wait=True):
        raw = _pad(name.encode())
        self._hierarchy(struct.pack("=HHHBB", 1, (8 + len(raw)) // 4, len(name.encode()), 1, 1) + raw, wait)

    def attach(self, slave, master, wait=True):
        self._hierarchy(struct.pack("=HHHH", 3, 2, slave or 0, master or 0), wait)

    def float(self, slave):
        self._hierarchy(struct.pack("=HHH2x", 4, 2, slave or 0))

    def focus(self, keyboard, window, wait=True):
        self._send(self.xi, 49, struct.pack("=IIH2x", window, 0, keyboard or 0), wait)  # XISetFocus

    def sync(self):
        self.d.sync()

    def press(self, device, keycode, times):
        """Press and release `keycode` through `device` (an XTEST slave), as device events."""
        press = self.xi.first_event + 1  # DeviceKeyPress; DeviceKeyRelease follows it
        for _ in range(times):
            for kind in (press, press + 1):
                self._send(self.xtest, 2, struct.pack("=BB2xII8xhh7xB", kind, keycode, 0, 0, 0, 0, device))

    def held_by_another(self, device):
        """Whether another client grabs `device` (then this one's grab is refused)."""
        root = self.d.screen().root
        status = root.xinput_grab_device(device, X.CurrentTime, xinput.GrabModeAsync, xinput.GrabModeAsync, False,
                                         xinput.KeyPressMask).status
        if status == 0:
            self.d.xinput_ungrab_device(device, X.CurrentTime)
            self.d.sync()
        return status == 1  # AlreadyGrabbed

    def slaves(self):
        """The names of the enabled slave devices, attached or floating."""
        return [dev.name for dev in self.list() if dev.use in (SLAVE_POINTER, SLAVE_KEYBOARD, FLOATING_SLAVE)
                and dev.enabled]

    def state(self, slave):
        """How many masters there are, and the name of the master `slave` is on ("floating", "missing")."""
        devices = self.list()
        masters = sum(dev.use in (MASTER_POINTER, MASTER_KEYBOARD) for dev in devices)
        names = {dev.deviceid: dev.name for dev in devices}
        on = "missing"
        for dev in devices:
            if dev.name == slave:
                on = "floating" if dev.use == FLOATING_SLAVE else names.get(dev.attachment, "missing")
        return masters, on
