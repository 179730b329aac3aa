// Span filling into the frame surface: flat fills and perspective-correct texturing.
#pragma once

#include <cstdint>

#include "geometry/frame_surface.h"
#include "geometry/records.h"

namespace klvr {

// The masks SPAN_TILED applies to the texel column and row: 2^exponent - 1 for the polygon's tiling
// exponents (flag bits 4-7 for u, 0-3 for v), formed as 16-bit values and widened with their sign.
struct TileMasks {
    uint32_t U;
    uint32_t V;
};
TileMasks TileMasksOf(uint16_t flags);

struct SpanParams {
    int16_t Stride;    // texture width
    int16_t SpanMode;  // SPAN_OPAQUE, SPAN_STENCIL, SPAN_TILED or SPAN_TRANSPARENT
    int16_t Colour;    // low 8 bits are written
    const uint8_t* Texels;
    uint32_t LastIndex;  // last valid texel index
    TileMasks Tile;      // read by SPAN_TILED only
};

// Each draws into `surface`, the frame surface of the frame being drawn.
void DrawPolygon(const FrameSurfaceRecord& surface, RasterPolygon& raster);

// The rows a fill covers, from YTop down to its last row. The two fills differ on the same edges: the
// flat fill leaves the bottom row (YBottom) out, the textured fill includes it, so a polygon at screen
// y 10 to -10 covers 20 rows flat and 21 textured. Every frame depends on it; both stay as they are.
inline int32_t FlatFillLastRow(const RasterPolygon& raster) { return int32_t(raster.YBottom) + 1; }
inline int32_t TexturedFillLastRow(const RasterPolygon& raster) { return raster.YBottom; }

// n / d for a 32-bit unsigned n and d >= 1, through doubles: both are exact there, and as
// (n / d + 1) x d < 2^53 the rounded quotient never reaches the next integer, so its truncation is the
// integer quotient. The textured fill divides twice a pixel; the unit for doubles does it several times
// faster than the integer divider.
inline uint32_t Quotient(uint32_t n, double d) { return uint32_t(double(n) / d); }

void FillFlatPolygon(const FrameSurfaceRecord& surface, const RasterPolygon& raster);
void FillTexturedPolygon(const FrameSurfaceRecord& surface, const RasterPolygon& raster);
void DrawTexturedSpan(const FrameSurfaceRecord& surface, const SpanParams& params, int32_t dest, int16_t x0,
                      int16_t x1, int32_t u, int32_t v, int32_t w, int32_t du, int32_t dv, int32_t dw);

}  // namespace klvr
