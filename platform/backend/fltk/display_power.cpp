/*
 * Asks the X server's DPMS extension whether the display can power down and whether it has.
 */
#include "platform/backend/fltk/display_power.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace platform::fltk {

bool HasDisplayPower(Display* display) {
    int event = 0, error = 0;
    return DPMSQueryExtension(display, &event, &error) && DPMSCapable(display);
}

bool DisplayPoweredDown(Display* display) {
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    // The level counts only while DPMS is enabled.
    return DPMSInfo(display, &level, &enabled) && enabled && level != DPMSModeOn;
}

}  // namespace platform::fltk
