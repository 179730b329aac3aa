// Whether the display is powered down (DPMS), apart: its header's types clash with ours.
#pragma once

struct _XDisplay;

namespace platform::fltk {

// The server has DPMS and the display can be powered down.
bool HasDisplayPower(_XDisplay* display);
// Powered down now (standby, suspend or off, with DPMS enabled). One round trip.
bool DisplayPoweredDown(_XDisplay* display);

}  // namespace platform::fltk
