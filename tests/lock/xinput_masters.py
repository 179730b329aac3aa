"""What another client can do to the input devices through XInput 2, for the attack test: add a master
pair, move a device to it, focus its keyboard, float a device, and press a key through a given device
with XTEST. python3-xlib has none of these requests, so they are sent as their bytes."""
import struct

from xlib_modules import xdisplay
from Xlib.ext import xinput  # noqa: F401 (adds query_device)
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

    def _send(self, extension, minor, data):
        _Raw(display=self.d.display, opcode=extension.major_opcode, minor=minor, data=_pad(data))
        self.d.sync()

    def list(self):
        return self.d.xinput_query_device(ALL_DEVICES).devices

    def find(self, name):
        return next((dev.deviceid for dev in self.list() if dev.name == name), None)

    def _hierarchy(self, change):
        self._send(self.xi, 43, struct.pack("=B3x", 1) + change)  # XIChangeHierarchy

    def add_master(self, name):
        raw = _pad(name.encode())
        self._hierarchy(struct.pack("=HHHBB", 1, (8 + len(raw)) // 4, len(name.encode()), 1, 1) + raw)

    def attach(self, slave, master):
        self._hierarchy(struct.pack("=HHHH", 3, 2, slave or 0, master or 0))

    def float(self, slave):
        self._hierarchy(struct.pack("=HHH2x", 4, 2, slave or 0))

    def focus(self, keyboard, window):
        self._send(self.xi, 49, struct.pack("=IIH2x", window, 0, keyboard or 0))  # XISetFocus

    def press(self, device, keycode, times):
        """Press and release `keycode` through `device` (an XTEST slave), as device events."""
        press = self.xi.first_event + 1  # DeviceKeyPress; DeviceKeyRelease follows it
        for _ in range(times):
            for kind in (press, press + 1):
                self._send(self.xtest, 2, struct.pack("=BB2xII8xhh7xB", kind, keycode, 0, 0, 0, 0, device))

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
