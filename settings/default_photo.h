// The photo a new user sees: copied into the settings folder when "FACE.BMP" is missing there.
#pragma once

namespace klvr {

// Returns true when the settings folder holds "FACE.BMP" afterwards.
bool EnsureDefaultPhoto();

}  // namespace klvr
