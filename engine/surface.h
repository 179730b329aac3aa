// The process's one 8-bit frame surface, its presentation palette and the copy to the screen.
#pragma once

#include <cstdint>

#include "geometry/frame_surface.h"
#include "platform/runtime/handles.h"

namespace klvr {

struct World;

// The frame surface: built at the first view set-up, rebuilt when the size changes, destroyed at World
// teardown; the frame cycle hands it to every fill.
FrameSurfaceRecord& FrameSurface();

void EnsureSurface(World& world);
HDC BuildSurface(int16_t width, int16_t height, World& world);
void DestroySurface();
void ClearSystemPalette();
void RealizeWorldPalette(World& world);
int16_t PresentFrame(World& world);
// Shows the load's colours (10-245 of the surface's colour table) at `level` / kFullBrightness of
// their own, now and in every surface built later; the static colours, black at 0 among them, and
// the World's palette stay as they are, so kFullBrightness gives the colours back exactly.
void SetBrightness(World& world, int16_t level);

}  // namespace klvr
