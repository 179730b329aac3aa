// The process-wide 8-bit frame surface the spans are drawn into; the engine builds and presents it.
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

extern FrameSurfaceRecord FrameSurface;

void ClearFrame(uint8_t index);
void FillSpan(uint8_t index, int32_t offset, int16_t x0, int16_t x1);

}  // namespace klvr
