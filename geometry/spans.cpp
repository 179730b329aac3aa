#include "geometry/spans.h"

#include <algorithm>

#include "geometry/frame_surface.h"
#include "platform/memory.h"
#include "platform/system.h"

namespace klvr {

uint32_t TileMaskU = 0;
uint32_t TileMaskV = 0;

namespace {

// Surface rows and columns of the current frame surface.
struct SurfaceGeometry {
    uint8_t* pixels;
    int64_t width;
    int64_t height;
    int64_t halfWidth;
    int64_t halfHeight;
};

SurfaceGeometry CurrentSurface() {
    const int64_t width = FrameSurface.Width > 0 ? FrameSurface.Width : 0;
    const int64_t height = FrameSurface.Height > 0 ? FrameSurface.Height : 0;
    return {FrameSurface.Pixels, width, height, width / 2, height / 2};
}

inline int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// One side of a polygon, walked from row to row with the steps of its current segment.
struct EdgeWalker {
    const int16_t* breaks;
    const int32_t *stepX, *stepU, *stepV, *stepW;
    int segment = 0;
    int32_t x, u, v, w;
    int32_t sx, su, sv, sw;

    EdgeWalker(const int16_t* breaks_, int32_t x_, int32_t u_, int32_t v_, int32_t w_, const int32_t* stepX_,
               const int32_t* stepU_, const int32_t* stepV_, const int32_t* stepW_)
        : breaks(breaks_), stepX(stepX_), stepU(stepU_), stepV(stepV_), stepW(stepW_), x(x_), u(u_), v(v_), w(w_),
          sx(stepX_[0]), su(stepU_[0]), sv(stepV_[0]), sw(stepW_[0]) {}

    static EdgeWalker Left(const RasterPolygon& r) {
        return {r.LeftBreak, r.LeftX, r.LeftU, r.LeftV, r.LeftW, r.LeftStepX, r.LeftStepU, r.LeftStepV, r.LeftStepW};
    }
    static EdgeWalker Right(const RasterPolygon& r) {
        return {r.RightBreak, r.RightX, r.RightU, r.RightV, r.RightW,
                r.RightStepX, r.RightStepU, r.RightStepV, r.RightStepW};
    }

    // After row y: past the segment's end the next segment's steps apply, then one row's steps are
    // added. Entries past the last segment are never tested for a record built by the edge set-up.
    void NextRow(int32_t y) {
        if (segment < kMaxSegments && breaks[segment] >= y) {
            ++segment;
            sx = stepX[segment];
            su = stepU[segment];
            sv = stepV[segment];
            sw = stepW[segment];
        }
        x = Add(x, sx);
        u = Add(u, su);
        v = Add(v, sv);
        w = Add(w, sw);
    }
};

// True when w + k dw (mod 2^32), k < count, never falls below 1024, so that q = w >> 10 is never 0.
bool DivisorNeverZero(uint32_t w, int32_t dw, uint32_t count) {
    const int64_t first = int64_t(w);
    const int64_t last = first + int64_t(count - 1) * int64_t(dw);
    const int64_t lo = std::min(first, last);
    const int64_t hi = std::max(first, last);
    if ((lo >> 32) != (hi >> 32)) return false;
    return (lo & 0xFFFFFFFF) >= 1024;
}

struct SpanState {
    uint8_t* out;
    uint32_t count;
    const uint8_t* texels;
    uint32_t stride;
    uint32_t last;
    uint8_t colour;
    uint32_t u, v, w, du, dv, dw;
};

template <int16_t Mode, bool CheckDivisor>
void SpanLoop(const SpanState& s) {
    uint8_t* const out = s.out;
    const uint8_t* const texels = s.texels;
    const uint32_t stride = s.stride, last = s.last, count = s.count;
    const uint32_t du = s.du, dv = s.dv, dw = s.dw;
    const uint32_t umask = TileMaskU, vmask = TileMaskV;
    const uint8_t colour = s.colour;
    uint32_t u = s.u, v = s.v, w = s.w;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t q = w >> 10;
        if (!CheckDivisor || q != 0) {
            uint32_t tu = u / q;
            uint32_t tv = v / q;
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
    if (DivisorNeverZero(s.w, int32_t(s.dw), s.count))
        SpanLoop<Mode, false>(s);
    else
        SpanLoop<Mode, true>(s);
}

}  // namespace

void DrawTexturedSpan(const SpanParams& params, int32_t dest, int16_t x0, int16_t x1, int32_t u, int32_t v,
                      int32_t w, int32_t du, int32_t dv, int32_t dw) {
    const SurfaceGeometry surface = CurrentSurface();
    if (!surface.pixels || !params.Texels || x1 <= x0) return;
    // Only pixels inside the surface are written: columns in [0, width) and indices in [0, width x height).
    const int64_t total = surface.width * surface.height;
    int64_t lo = x0, hi = x1;
    lo = std::max(lo, -surface.halfWidth);
    hi = std::min(hi, surface.width - surface.halfWidth);
    lo = std::max(lo, int64_t(x0) - dest);
    hi = std::min(hi, int64_t(x0) + total - dest);
    if (lo >= hi) return;
    const uint32_t skip = uint32_t(lo - x0);

    SpanState s;
    s.out = surface.pixels + (int64_t(dest) + (lo - x0));
    s.count = uint32_t(hi - lo);
    s.texels = params.Texels;
    s.stride = uint32_t(int32_t(params.Stride));
    s.last = params.LastIndex;
    s.colour = uint8_t(params.Colour);
    s.du = uint32_t(du);
    s.dv = uint32_t(dv);
    s.dw = uint32_t(dw);
    // The skipped pixels still advance the values, so the drawn ones are unchanged.
    s.u = uint32_t(u) + skip * s.du;
    s.v = uint32_t(v) + skip * s.dv;
    s.w = uint32_t(w) + skip * s.dw;

    switch (params.SpanMode) {
        case SPAN_STENCIL: RunSpan<SPAN_STENCIL>(s); break;
        case SPAN_TILED: RunSpan<SPAN_TILED>(s); break;
        case SPAN_TRANSPARENT: RunSpan<SPAN_TRANSPARENT>(s); break;
        default: RunSpan<SPAN_OPAQUE>(s); break;
    }
}

void FillFlatPolygon(const RasterPolygon& r) {
    if (r.Visible == 0 || r.YBottom >= r.YTop) return;
    const SurfaceGeometry surface = CurrentSurface();
    if (!surface.pixels) return;
    EdgeWalker left = EdgeWalker::Left(r), right = EdgeWalker::Right(r);
    const uint8_t colour = uint8_t(r.Colour);
    for (int32_t y = r.YTop; y > r.YBottom; --y) {
        const int64_t row = surface.halfHeight - y;
        if (row >= 0 && row < surface.height) {
            // Columns clamped to the surface once per row.
            const int64_t pl = std::max<int64_t>(left.x >> 18, -surface.halfWidth);
            const int64_t pr = std::min<int64_t>(right.x >> 18, surface.width - surface.halfWidth);
            if (pr > pl)
                FillSpan(colour, int32_t(row * surface.width + pl + surface.halfWidth), int16_t(pl), int16_t(pr));
        }
        left.NextRow(y);
        right.NextRow(y);
    }
}

void FillTexturedPolygon(const RasterPolygon& r) {
    if (r.Visible == 0) return;
    const SurfaceGeometry surface = CurrentSurface();
    if (!surface.pixels || !r.Texture) return;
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
    if (!params.Texels) return;

    if (r.YBottom < r.YTop) {
        EdgeWalker left = EdgeWalker::Left(r), right = EdgeWalker::Right(r);
        for (int32_t y = r.YTop; y >= r.YBottom; --y) {
            const int64_t row = surface.halfHeight - y;
            const int32_t pl = left.x >> 18, pr = right.x >> 18;
            if (pr > pl && row >= 0 && row < surface.height) {
                const int32_t n = int32_t(uint32_t(right.x) - uint32_t(left.x) + 0x20000u) >> 18;
                int32_t du = int32_t(uint32_t(right.u) - uint32_t(left.u));
                int32_t dv = int32_t(uint32_t(right.v) - uint32_t(left.v));
                int32_t dw = int32_t(uint32_t(right.w) - uint32_t(left.w));
                if (n > 1) {
                    du /= n;
                    dv /= n;
                    dw /= n;
                }
                const int64_t dest = row * surface.width + pl + surface.halfWidth;
                DrawTexturedSpan(params, int32_t(dest), int16_t(pl), int16_t(pr), left.u, left.v, left.w, du, dv, dw);
            }
            left.NextRow(y);
            right.NextRow(y);
        }
    }
    GlobalUnlock(r.Texture);
}

void DrawPolygon(RasterPolygon& r) {
    Yield();
    const uint16_t hi = uint16_t(r.Flags & 0xF000);
    const bool transparent = (r.Flags & POLY_TRANSPARENT) != 0;
    switch (r.Mode) {
        case MODE_FLAT:
            FillFlatPolygon(r);
            break;
        case MODE_TEXTURED:
            if (hi == 0xC000) {
                FillFlatPolygon(r);
            } else {
                r.SpanMode = hi == 0xD000 ? SPAN_STENCIL : transparent ? SPAN_TRANSPARENT : SPAN_OPAQUE;
                FillTexturedPolygon(r);
            }
            break;
        case MODE_TILED:
            if (hi == 0xC000) {
                FillFlatPolygon(r);
            } else {
                TileMaskU = uint32_t(int32_t(int16_t((1 << ((r.Flags >> 4) & 15)) - 1)));
                TileMaskV = uint32_t(int32_t(int16_t((1 << (r.Flags & 15)) - 1)));
                r.SpanMode = SPAN_TILED;
                FillTexturedPolygon(r);
            }
            break;
        default:
            break;
    }
}

}  // namespace klvr
