// Another photo for the object on show, loaded by ObjectLoader, swapped in between two frames.
#pragma once

#include <cstdint>
#include <string>

#include "engine/object_loader.h"

namespace klvr {

struct World;

// Puts a finished load of the same object with another photo (`fileName`) in place of the World's:
// polygons, texture and palette, the result reported as every load's is; the camera stays where it
// is, so the object keeps its motion, and the next frame is drawn afresh on a surface built with the
// new colours. A failed load keeps the photo shown (its code kept and reported): 0. The palette is
// then realised by the next view (SetView, keep-palette 0).
int16_t SwapInPhoto(World& world, LoadedObject loaded, const std::string& fileName);

}  // namespace klvr
