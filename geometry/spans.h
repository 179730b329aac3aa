// Span filling into the frame surface: flat fills and perspective-correct texturing.
#pragma once

#include "geometry/records.h"

namespace klvr {

struct SpanParams {
    int16_t Stride;    // texture width
    int16_t SpanMode;  // SPAN_OPAQUE, SPAN_STENCIL, SPAN_TILED or SPAN_TRANSPARENT
    int16_t Colour;    // low 8 bits are written
    const uint8_t* Texels;
    uint32_t LastIndex;  // last valid texel index
};

// Tiling masks of SPAN_TILED, set by DrawPolygon before each tiled polygon; they keep the last values set.
extern uint32_t TileMaskU;
extern uint32_t TileMaskV;

void DrawPolygon(RasterPolygon& raster);
void FillFlatPolygon(const RasterPolygon& raster);
void FillTexturedPolygon(const RasterPolygon& raster);
void DrawTexturedSpan(const SpanParams& params, int32_t dest, int16_t x0, int16_t x1, int32_t u, int32_t v,
                      int32_t w, int32_t du, int32_t dv, int32_t dw);

}  // namespace klvr
