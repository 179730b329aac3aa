#include "geometry/frame_surface.h"

#include <cstring>

namespace klvr {

void ClearFrame(const FrameSurfaceRecord& surface, uint8_t index) {
    if (!surface.Pixels) return;
    // SurfaceWords 32-bit words, each holding the index four times.
    if (surface.SurfaceWords > 0) std::memset(surface.Pixels, index, size_t(surface.SurfaceWords) * 4);
}

void FillSpan(const FrameSurfaceRecord& surface, uint8_t index, int32_t offset, int16_t x0, int16_t x1) {
    if (x1 <= x0 || !surface.Pixels) return;
    std::memset(surface.Pixels + offset, index, size_t(x1 - x0));
}

}  // namespace klvr
