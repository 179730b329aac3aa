// The program icon: a cube with a photo on its front face and sparkles around it (XPM rows).
#pragma once

namespace klvr {

extern const char* const kProgramIcon[];

}  // namespace klvr
