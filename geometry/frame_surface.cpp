#include "geometry/frame_surface.h"

#include <cstring>

namespace klvr {

FrameSurfaceRecord FrameSurface;

void ClearFrame(uint8_t index) {
    if (!FrameSurface.Pixels) return;
    // SurfaceWords 32-bit words, each holding the index four times.
    if (FrameSurface.SurfaceWords > 0) std::memset(FrameSurface.Pixels, index, size_t(FrameSurface.SurfaceWords) * 4);
}

void FillSpan(uint8_t index, int32_t offset, int16_t x0, int16_t x1) {
    if (x1 <= x0 || !FrameSurface.Pixels) return;
    std::memset(FrameSurface.Pixels + offset, index, size_t(x1 - x0));
}

}  // namespace klvr
