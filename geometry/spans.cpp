#include "geometry/spans.h"

#include <algorithm>

#include "geometry/fixed_point.h"
#include "geometry/frame_surface.h"
#include "platform/runtime/memory.h"
#include "platform/runtime/system.h"

namespace klvr {

namespace {

// Surface rows and columns of a frame surface.
struct SurfaceGeometry {
    uint8_t* Pixels;
    int64_t Width;
    int64_t Height;
    int64_t HalfWidth;
    int64_t HalfHeight;
};

SurfaceGeometry GeometryOf(const FrameSurfaceRecord& record) {
    const int64_t width = record.Width > 0 ? record.Width : 0;
    const int64_t height = record.Height > 0 ? record.Height : 0;
    return {record.Pixels, width, height, width / 2, height / 2};
}

inline int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// One side of a polygon, walked from row to row with the steps of its current segment.
class EdgeWalker {
public:
    explicit EdgeWalker(const ConstRasterSide& side)
        : x(*side.X), u(*side.U), v(*side.V), w(*side.W), side_(side), stepX_(side.StepX[0]),
          stepU_(side.StepU[0]), stepV_(side.StepV[0]), stepW_(side.StepW[0]) {}

    // After row y: past the segment's end the next segment's steps apply, then one row's steps are
    // added. Entries past the last segment are never tested for a record built by the edge set-up.
    void NextRow(int32_t y) {
        if (segment_ < kMaxSegments && side_.Break[segment_] >= y) {
            ++segment_;
            stepX_ = side_.StepX[segment_];
            stepU_ = side_.StepU[segment_];
            stepV_ = side_.StepV[segment_];
            stepW_ = side_.StepW[segment_];
        }
        x = Add(x, stepX_);
        u = Add(u, stepU_);
        v = Add(v, stepV_);
        w = Add(w, stepW_);
    }

    // The side's values on the current row, in their fixed-point forms.
    int32_t x, u, v, w;

private:
    ConstRasterSide side_;
    int segment_ = 0;
    int32_t stepX_, stepU_, stepV_, stepW_;
};

// True when w + k dw (mod 2^32), k < count, never falls below 2^10, so that q = w >> 10 is never 0.
bool DivisorNeverZero(uint32_t w, int32_t dw, uint32_t count) {
    const int64_t first = int64_t(w);
    const int64_t last = first + int64_t(count - 1) * int64_t(dw);
    const int64_t lo = std::min(first, last);
    const int64_t hi = std::max(first, last);
    if ((lo >> 32) != (hi >> 32)) return false;
    return (lo & 0xFFFFFFFF) >= (int64_t(1) << kDivisorShift);
}

// A texture small enough to stay in the core's cache, asked for whole before a polygon is filled. A saver
// sleeps between frames and finds it out of the caches; its spans cross the texture's rows at a slant,
// where the processor does not see what comes next, and each texel read would wait. Always inlined: the
// compiler takes a function that only prefetches for one without effect, and drops its calls.
#if defined(__GNUC__)
__attribute__((always_inline)) inline void AskForTexture(const uint8_t* texels, int64_t size) {
    constexpr int64_t kLargest = 256 * 1024, kLine = 64;
    if (size > kLargest) return;
    for (int64_t i = 0; i < size; i += kLine) __builtin_prefetch(texels + i);
    __builtin_prefetch(texels + size - 1);
}
#else
inline void AskForTexture(const uint8_t*, int64_t) {}
#endif

struct SpanState {
    uint8_t* Out;
    uint32_t Count;
    const uint8_t* Texels;
    uint32_t Stride;
    uint32_t Last;
    uint8_t Colour;
    uint32_t U, V, W, DU, DV, DW;
    uint32_t UMask, VMask;
};

template <int16_t Mode, bool CheckDivisor>
void SpanLoop(const SpanState& s) {
    uint8_t* const out = s.Out;
    const uint8_t* const texels = s.Texels;
    const uint32_t stride = s.Stride, last = s.Last, count = s.Count;
    const uint32_t du = s.DU, dv = s.DV, dw = s.DW;
    const uint32_t umask = s.UMask, vmask = s.VMask;
    const uint8_t colour = s.Colour;
    uint32_t u = s.U, v = s.V, w = s.W;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t q = w >> kDivisorShift;
        if (!CheckDivisor || q != 0) {
            const double divisor = double(q);
            uint32_t tu = Quotient(u, divisor);
            uint32_t tv = Quotient(v, divisor);
            if constexpr (Mode == SPAN_TILED) {
                tu &= umask;
                tv &= vmask;
            }
            const uint32_t index = tv * stride + tu;
            if (index <= last) {
                const uint8_t t = texels[index];
                if constexpr (Mode == SPAN_OPAQUE) {
                    out[k] = t;
                } else if constexpr (Mode == SPAN_STENCIL) {
                    if (t != 0) out[k] = colour;
                } else {
                    if (t != 0) out[k] = t;
                }
            }
        }
        u += du;
        v += dv;
        w += dw;
    }
}

template <int16_t Mode>
void RunSpan(const SpanState& s) {
    if (DivisorNeverZero(s.W, int32_t(s.DW), s.Count))
        SpanLoop<Mode, false>(s);
    else
        SpanLoop<Mode, true>(s);
}

}  // namespace

void DrawTexturedSpan(const FrameSurfaceRecord& record, const SpanParams& params, int32_t dest, int16_t x0,
                      int16_t x1, int32_t u, int32_t v, int32_t w, int32_t du, int32_t dv, int32_t dw) {
    const SurfaceGeometry surface = GeometryOf(record);
    if (!surface.Pixels || !params.Texels || x1 <= x0) return;
    // Only pixels inside the surface are written: columns in [0, width) and indices in [0, width x height).
    const int64_t total = surface.Width * surface.Height;
    int64_t lo = x0, hi = x1;
    lo = std::max(lo, -surface.HalfWidth);
    hi = std::min(hi, surface.Width - surface.HalfWidth);
    lo = std::max(lo, int64_t(x0) - dest);
    hi = std::min(hi, int64_t(x0) + total - dest);
    if (lo >= hi) return;
    const uint32_t skip = uint32_t(lo - x0);

    SpanState s;
    s.Out = surface.Pixels + (int64_t(dest) + (lo - x0));
    s.Count = uint32_t(hi - lo);
    s.Texels = params.Texels;
    s.Stride = uint32_t(int32_t(params.Stride));
    s.Last = params.LastIndex;
    s.Colour = uint8_t(params.Colour);
    s.UMask = params.Tile.U;
    s.VMask = params.Tile.V;
    s.DU = uint32_t(du);
    s.DV = uint32_t(dv);
    s.DW = uint32_t(dw);
    // The skipped pixels still advance the values, so the drawn ones are unchanged.
    s.U = uint32_t(u) + skip * s.DU;
    s.V = uint32_t(v) + skip * s.DV;
    s.W = uint32_t(w) + skip * s.DW;

    switch (params.SpanMode) {
        case SPAN_STENCIL: RunSpan<SPAN_STENCIL>(s); break;
        case SPAN_TILED: RunSpan<SPAN_TILED>(s); break;
        case SPAN_TRANSPARENT: RunSpan<SPAN_TRANSPARENT>(s); break;
        default: RunSpan<SPAN_OPAQUE>(s); break;
    }
}

TileMasks TileMasksOf(uint16_t flags) {
    const int exponentU = (flags >> kTileExponentUShift) & kTileExponentMask;
    const int exponentV = flags & kTileExponentMask;
    return {uint32_t(int32_t(int16_t((1 << exponentU) - 1))), uint32_t(int32_t(int16_t((1 << exponentV) - 1)))};
}

void FillFlatPolygon(const FrameSurfaceRecord& record, const RasterPolygon& r) {
    if (r.Visible == 0 || r.YBottom >= r.YTop) return;
    const SurfaceGeometry surface = GeometryOf(record);
    if (!surface.Pixels) return;
    EdgeWalker left(LeftSide(r)), right(RightSide(r));
    const uint8_t colour = uint8_t(r.Colour);
    const int32_t lastRow = FlatFillLastRow(r);
    for (int32_t y = r.YTop; y >= lastRow; --y) {
        const int64_t row = surface.HalfHeight - y;
        if (row >= 0 && row < surface.Height) {
            // Columns clamped to the surface once per row.
            const int64_t pl = std::max<int64_t>(left.x >> kFractionBits, -surface.HalfWidth);
            const int64_t pr = std::min<int64_t>(right.x >> kFractionBits, surface.Width - surface.HalfWidth);
            if (pr > pl)
                FillSpan(record, colour, int32_t(row * surface.Width + pl + surface.HalfWidth), int16_t(pl), int16_t(pr));
        }
        left.NextRow(y);
        right.NextRow(y);
    }
}

void FillTexturedPolygon(const FrameSurfaceRecord& record, const RasterPolygon& r) {
    if (r.Visible == 0) return;
    const SurfaceGeometry surface = GeometryOf(record);
    if (!surface.Pixels || !r.Texture) return;
    // A texture without texels has no valid index: every pixel would stay unchanged.
    const int64_t texels = int64_t(r.TextureWidth) * int64_t(r.TextureHeight);
    const int64_t block = int64_t(GlobalSize(r.Texture));
    const int64_t last = std::min(texels, block) - 1;
    if (last < 0) return;

    SpanParams params;
    params.Stride = r.TextureWidth;
    params.SpanMode = r.SpanMode;
    params.Colour = r.Colour;
    params.Texels = static_cast<const uint8_t*>(GlobalLock(r.Texture));
    params.LastIndex = uint32_t(last);
    params.Tile = TileMasksOf(r.Flags);
    if (!params.Texels) return;

    if (r.YBottom < r.YTop) {
        AskForTexture(params.Texels, last + 1);
        EdgeWalker left(LeftSide(r)), right(RightSide(r));
        const int32_t lastRow = TexturedFillLastRow(r);
        for (int32_t y = r.YTop; y >= lastRow; --y) {
            const int64_t row = surface.HalfHeight - y;
            const int32_t pl = left.x >> kFractionBits, pr = right.x >> kFractionBits;
            if (pr > pl && row >= 0 && row < surface.Height) {
                // The width rounded to whole pixels.
                const int32_t n =
                    int32_t(uint32_t(right.x) - uint32_t(left.x) + uint32_t(kHalfPixel)) >> kFractionBits;
                int32_t du = int32_t(uint32_t(right.u) - uint32_t(left.u));
                int32_t dv = int32_t(uint32_t(right.v) - uint32_t(left.v));
                int32_t dw = int32_t(uint32_t(right.w) - uint32_t(left.w));
                if (n > 1) {
                    du /= n;
                    dv /= n;
                    dw /= n;
                }
                const int64_t dest = row * surface.Width + pl + surface.HalfWidth;
                DrawTexturedSpan(record, params, int32_t(dest), int16_t(pl), int16_t(pr), left.u, left.v, left.w, du, dv,
                                 dw);
            }
            left.NextRow(y);
            right.NextRow(y);
        }
    }
    GlobalUnlock(r.Texture);
}

void DrawPolygon(const FrameSurfaceRecord& surface, RasterPolygon& r) {
    Yield();
    const uint16_t facing = uint16_t(r.Flags & kFacingBits);
    const bool transparent = (r.Flags & POLY_TRANSPARENT) != 0;
    switch (r.Mode) {
        case MODE_FLAT:
            FillFlatPolygon(surface, r);
            break;
        case MODE_TEXTURED:
            if (facing == kBackFlat) {
                FillFlatPolygon(surface, r);
            } else {
                r.SpanMode = facing == kBackStencil ? SPAN_STENCIL : transparent ? SPAN_TRANSPARENT : SPAN_OPAQUE;
                FillTexturedPolygon(surface, r);
            }
            break;
        case MODE_TILED:
            if (facing == kBackFlat) {
                FillFlatPolygon(surface, r);
            } else {
                r.SpanMode = SPAN_TILED;
                FillTexturedPolygon(surface, r);
            }
            break;
        default:
            break;
    }
}

}  // namespace klvr
