// The 8-bit frame surface the fills draw into. The process has one, which the engine builds, presents and
// destroys (engine/surface.h) and hands to every fill of a frame.
#pragma once

#include <cstdint>

#include "platform/runtime/handles.h"

namespace klvr {

struct FrameSurfaceRecord {
    HDC SurfaceDc = nullptr;        // null when there is no surface
    HBITMAP SavedBitmap = nullptr;  // selected back into the DC at destruction
    uint8_t* Pixels = nullptr;      // top row first, stride == Width
    int32_t Width = 0;
    int32_t Height = 0;
    int16_t HalfWidth = 0;
    int32_t SurfaceWords = 0;       // (Width / 4) * Height
};

// Every byte of the surface set to `index`, in SurfaceWords 32-bit words.
void ClearFrame(const FrameSurfaceRecord& surface, uint8_t index);
// Bytes offset to offset + x1 - x0 - 1 set to `index`; nothing when x1 <= x0.
void FillSpan(const FrameSurfaceRecord& surface, uint8_t index, int32_t offset, int16_t x0, int16_t x1);

}  // namespace klvr
