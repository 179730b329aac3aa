// Another photo for the object on show, loaded by ObjectLoader, swapped in between two frames.
#pragma once

#include <cstdint>
#include <string>

#include "engine/object_loader.h"

namespace klvr {

struct World;

// Puts a finished load of the same object with another photo (`fileName`) in place of the World's:
// polygons, texture and palette; the camera stays where it is, so the object keeps its motion, and
// the next frame is drawn afresh on a surface built with the new colours. A failed load keeps the
// photo shown (its code kept): 0. The result is not written under "Message" here, since that writes
// a file, which the thread that draws should not wait for: the caller reports it. The palette is
// then realised by the next view (SetView, keep-palette 0).
int16_t SwapInPhoto(World& world, LoadedObject loaded, const std::string& fileName);

}  // namespace klvr
