// The records the per-frame pipeline works on: polygons, cameras, clip and raster records.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/runtime/handles.h"

namespace klvr {

// ScenePolygon modes.
inline constexpr int16_t MODE_FLAT = 0;
inline constexpr int16_t MODE_TEXTURED = 1;
inline constexpr int16_t MODE_TILED = 2;

// Polygon flag bits. Bits 4-7 and 0-3 are the u and v tiling exponents.
inline constexpr uint16_t POLY_BACKFACING = 0x8000;
inline constexpr uint16_t POLY_TWO_SIDED = 0x4000;
inline constexpr uint16_t POLY_BACK_TEXTURED = 0x2000;
inline constexpr uint16_t POLY_BACK_STENCIL = 0x1000;
inline constexpr uint16_t POLY_TRANSPARENT = 0x0800;
inline constexpr int kTileExponentUShift = 4;
inline constexpr uint16_t kTileExponentMask = 0x000F;

// The four facing bits, and the values of them that change how a polygon is filled.
inline constexpr uint16_t kFacingBits = POLY_BACKFACING | POLY_TWO_SIDED | POLY_BACK_TEXTURED | POLY_BACK_STENCIL;
// Seen from behind, two-sided, neither back-textured nor back-stencil: filled with its colour.
inline constexpr uint16_t kBackFlat = POLY_BACKFACING | POLY_TWO_SIDED;
// Seen from behind, two-sided, back-stencil: its non-zero texels drawn in its colour.
inline constexpr uint16_t kBackStencil = POLY_BACKFACING | POLY_TWO_SIDED | POLY_BACK_STENCIL;
// The Flat object's polygon: textured from both sides.
inline constexpr uint16_t kTexturedBothSides = POLY_TWO_SIDED | POLY_BACK_TEXTURED;

// Span modes chosen per polygon by the fill.
inline constexpr int16_t SPAN_OPAQUE = 0;
inline constexpr int16_t SPAN_STENCIL = 1;
inline constexpr int16_t SPAN_TILED = 2;
inline constexpr int16_t SPAN_TRANSPARENT = 3;

// Camera placement modes.
inline constexpr uint16_t PLACE_OBJECT = 0;
inline constexpr uint16_t PLACE_EYE = 1;

struct SceneVertex {
    double x, y, z;  // object space
    double u, v;     // texel column and row
};

struct ScenePolygon {
    int16_t Mode;
    // 4, or 3 for the Custom object's cap triangles. A cap still fills the fourth slot (the north pole
    // again, or the position and v of its first vertex), and the projection works on all four clip
    // slots; only the first VertexCount vertices are clipped and drawn.
    int16_t VertexCount;
    SceneVertex Vertices[4];
    int16_t TextureWidth;   // also the texture's row stride
    int16_t TextureHeight;
    int16_t Colour;         // palette index for flat fills and silhouettes
    uint16_t Flags;
    HGLOBAL Texture;        // 8-bit texels, or null for an untextured polygon
};

struct Camera {
    float x, y, z;
    float a0, a1, a2;  // roll, pitch, yaw in radians
    float cos0, cos1, cos2;
    float sin0, sin1, sin2;
    uint16_t Placement;  // PLACE_OBJECT or PLACE_EYE
};

// Clip-space vertex: ten doubles.
struct ClipVertex {
    double X, Y, Z, W;                 // fields 0-3: clip space
    double CameraX, CameraY, CameraZ;  // fields 4-6: the vertex after the transform
    double u, v;                       // fields 7-8: texel coordinates; u/W and v/W after division
    double InvW;                       // field 9: 1/W, written by the division

    // The division by W reuses fields 4 and 5 for the screen position in pixels.
    double ScreenX() const { return CameraX; }
    double ScreenY() const { return CameraY; }
    void SetScreen(double x, double y) {
        CameraX = x;
        CameraY = y;
    }
};

inline constexpr int kClipCapacity = 16;
inline constexpr uint16_t kClipMaskXYZWUV = 0x018F;

struct ClipPolygon {
    int16_t Count;
    uint16_t Mask;  // bit k: field k of ClipVertex is interpolated by clipping
    ClipVertex Vertices[kClipCapacity];
};

inline constexpr int kMaxSegments = 7;

struct RasterPolygon {
    int16_t YTop;     // first row (largest y)
    int16_t YBottom;  // last row (smallest y)
    int16_t LeftBreak[kMaxSegments];
    int16_t RightBreak[kMaxSegments];
    int32_t LeftX, LeftU, LeftV, LeftW;
    int32_t RightX, RightU, RightV, RightW;
    int32_t LeftStepX[kMaxSegments + 1], LeftStepU[kMaxSegments + 1], LeftStepV[kMaxSegments + 1],
        LeftStepW[kMaxSegments + 1];
    int32_t RightStepX[kMaxSegments + 1], RightStepU[kMaxSegments + 1], RightStepV[kMaxSegments + 1],
        RightStepW[kMaxSegments + 1];
    int16_t TextureWidth, TextureHeight;
    uint16_t Flags;
    int16_t Colour;
    int16_t Mode;
    int16_t SpanMode;
    HGLOBAL Texture;
    uint8_t Visible;  // 0 not drawn, 1 clipped, 2 wholly inside
};

// One side of a RasterPolygon: its breaks, start values and step tables (const for a const record).
template <bool Const>
struct RasterSideOf {
    using Int16 = std::conditional_t<Const, const int16_t, int16_t>;
    using Int32 = std::conditional_t<Const, const int32_t, int32_t>;
    Int16* Break;
    Int32 *X, *U, *V, *W;
    Int32 *StepX, *StepU, *StepV, *StepW;
};
using RasterSide = RasterSideOf<false>;
using ConstRasterSide = RasterSideOf<true>;

namespace detail {
template <typename Raster>
RasterSideOf<std::is_const_v<Raster>> LeftSideOf(Raster& r) {
    return {r.LeftBreak, &r.LeftX, &r.LeftU, &r.LeftV, &r.LeftW, r.LeftStepX, r.LeftStepU, r.LeftStepV, r.LeftStepW};
}
template <typename Raster>
RasterSideOf<std::is_const_v<Raster>> RightSideOf(Raster& r) {
    return {r.RightBreak,  &r.RightX,    &r.RightU,    &r.RightV,   &r.RightW,
            r.RightStepX, r.RightStepU, r.RightStepV, r.RightStepW};
}
}  // namespace detail

inline RasterSide LeftSide(RasterPolygon& r) { return detail::LeftSideOf(r); }
inline RasterSide RightSide(RasterPolygon& r) { return detail::RightSideOf(r); }
inline ConstRasterSide LeftSide(const RasterPolygon& r) { return detail::LeftSideOf(r); }
inline ConstRasterSide RightSide(const RasterPolygon& r) { return detail::RightSideOf(r); }

}  // namespace klvr
