#include "geometry/edges.h"

#include <cmath>

#include "geometry/fixed_point.h"

namespace klvr {

namespace {

// Rounds toward zero and keeps the low 32 bits of the integer. NaN and magnitudes beyond 64 bits give 0,
// the low half of the processor's "integer indefinite".
int32_t Trunc32(long double value) {
    if (!(std::fabs(value) < 9223372036854775808.0L)) return 0;
    return int32_t(uint32_t(uint64_t(int64_t(value))));
}

// Per-row step of one edge value: a 32-bit difference divided by the 16-bit height, toward zero;
// the plain difference for a zero-height segment.
int32_t Step(int32_t to, int32_t from, int16_t dy) {
    const int32_t diff = int32_t(uint32_t(to) - uint32_t(from));
    if (dy == 0) return diff;
    // -2^31 / -1 has no 32-bit quotient; it wraps to itself instead of trapping.
    if (dy == -1) return int32_t(0u - uint32_t(diff));
    return diff / dy;
}

bool SamePosition(const EdgeVertex& a, const EdgeVertex& b) { return a.x == b.x && a.y == b.y; }

void BuildEdgeList(const ClipPolygon& clip, EdgeList& list) {
    int count = clip.Count;
    if (count < 0) count = 0;
    if (count > kClipCapacity) count = kClipCapacity;
    list.Count = int16_t(count);
    const long double half = 0.5f;
    const long double fraction = kFractionScale;
    const long double inverse = kInverseWScale;
    for (int i = 0; i < count; ++i) {
        const ClipVertex& v = clip.Vertices[i];
        EdgeVertex& e = list.Entries[i];
        const long double screenY = v.ScreenY();
        e.x = Trunc32(static_cast<long double>(v.ScreenX()) * fraction);
        e.y = screenY > 0 ? Trunc32(screenY + half) : Trunc32(screenY - half);
        e.u = Trunc32(static_cast<long double>(v.u) * fraction);
        e.v = Trunc32(static_cast<long double>(v.v) * fraction);
        e.w = Trunc32(static_cast<long double>(v.InvW) * inverse);
    }
}

void Start(const RasterSide& side, const EdgeVertex& from, int32_t offset) {
    *side.X = int32_t(uint32_t(from.x) + uint32_t(offset));
    *side.U = from.u;
    *side.V = from.v;
    *side.W = from.w;
}

void CopyStart(const RasterSide& to, const RasterSide& from) {
    *to.X = *from.X;
    *to.U = *from.U;
    *to.V = *from.V;
    *to.W = *from.W;
}

// Segment s of a side runs from `upper` down to `lower`; its height is taken as 16 bits.
void Segment(const RasterSide& side, int s, const EdgeVertex& upper, const EdgeVertex& lower) {
    const int16_t dy = int16_t(uint32_t(upper.y) - uint32_t(lower.y));
    side.Break[s] = int16_t(lower.y);
    side.StepX[s] = Step(lower.x, upper.x, dy);
    side.StepU[s] = Step(lower.u, upper.u, dy);
    side.StepV[s] = Step(lower.v, upper.v, dy);
    side.StepW[s] = Step(lower.w, upper.w, dy);
}

template <bool Back>
void SetupEdgesSided(RasterPolygon& r, const ClipPolygon& clip) {
    if (r.Visible == 0) return;
    EdgeList list;
    BuildEdgeList(clip, list);
    MergeVertices(list);
    const int n = list.Count;
    const EdgeVertex* e = list.Entries;
    if (n <= 0) {
        r.YTop = r.YBottom = 0;
        return;
    }

    int t = 0;
    for (int i = 1; i < n; ++i) {
        if (e[i].y > e[t].y || (e[i].y == e[t].y && (Back ? e[i].x < e[t].x : e[i].x > e[t].x))) t = i;
    }
    int ord[kClipCapacity + 1];
    for (int k = 0; k < n; ++k) ord[k] = (t + k) % n;
    ord[n] = ord[0];
    int b = 0;
    for (int k = 1; k < n; ++k)
        if (e[ord[k]].y < e[ord[b]].y) b = k;

    r.YTop = int16_t(e[ord[0]].y);
    r.YBottom = int16_t(e[ord[b]].y);
    const RasterSide forward = Back ? LeftSide(r) : RightSide(r);
    const RasterSide backward = Back ? RightSide(r) : LeftSide(r);
    Start(forward, e[ord[0]], Back ? 0 : kHalfPixel);
    if (r.YTop == r.YBottom) return;

    // A side that needs more segments than the record holds cannot be described: the polygon is not drawn.
    auto giveUp = [&r] { r.YBottom = r.YTop; };

    int s = 0;
    do {
        if (s >= kMaxSegments || s + 1 > n) return giveUp();
        const EdgeVertex& upper = e[ord[s]];
        const EdgeVertex& lower = e[ord[s + 1]];
        Segment(forward, s, upper, lower);
        ++s;
    } while (forward.Break[s - 1] > r.YBottom);

    // The other side starts after the last vertex on the top row.
    int m = n - 1;
    while (m > 0 && e[ord[m]].y == r.YTop) --m;
    if (m == 0) return giveUp();
    if (m == n - 1) {
        CopyStart(backward, forward);
    } else {
        Start(backward, e[ord[m + 1]], Back ? kHalfPixel : 0);
    }

    s = 0;
    int k = m;
    do {
        if (s >= kMaxSegments || k < 0) return giveUp();
        const EdgeVertex& upper = e[ord[k + 1]];
        const EdgeVertex& lower = e[ord[k]];
        Segment(backward, s, upper, lower);
        --k;
        ++s;
    } while (backward.Break[s - 1] > r.YBottom);
}

}  // namespace

void MergeVertices(EdgeList& list) {
    int n = list.Count;
    EdgeVertex* e = list.Entries;
    for (int i = 0; i < n - 1;) {
        bool removed = false;
        if (SamePosition(e[i], e[i + 1])) {
            for (int k = i; k < n - 1; ++k) e[k] = e[k + 1];
            --n;
            removed = true;
        }
        if (SamePosition(e[n - 1], e[0])) --n;
        if (!removed) ++i;
    }
    list.Count = int16_t(n);
}

void SetupEdgesFront(RasterPolygon& raster, const ClipPolygon& clip) { SetupEdgesSided<false>(raster, clip); }

void SetupEdgesBack(RasterPolygon& raster, const ClipPolygon& clip) { SetupEdgesSided<true>(raster, clip); }

void SetupEdges(RasterPolygon& raster, const ClipPolygon& clip) {
    if (raster.Flags & POLY_BACKFACING)
        SetupEdgesBack(raster, clip);
    else
        SetupEdgesFront(raster, clip);
}

}  // namespace klvr
