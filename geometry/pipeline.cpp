/*
 * Turns one scene polygon into a clipped, perspective-divided one and reports through
 * raster.Visible whether anything is left to draw. PreparePolygon drives the steps in a fixed
 * order: place the vertices in camera space, test the facing there, project, clip against the
 * planes and divide by W. The clipper works on the undivided coordinates, so the division has to
 * come last. UpdateCameraTrig is not part of that path and must already have run for the camera's
 * current angles. PreparePolygon shares one static scratch polygon between its calls, so two calls
 * must not overlap.
 */
#include "geometry/pipeline.h"

#include <cmath>
#include <utility>


namespace klvr {

namespace {

double Field(const ClipVertex& vertex, int axis) {
    return axis == 0 ? vertex.X : axis == 1 ? vertex.Y : vertex.Z;
}

// The ten fields in their mask order.
double* Fields(ClipVertex& vertex) { return &vertex.X; }
// The clipper walks the vertex as ten consecutive doubles starting at X, so mask bit f means the
// f-th field in declaration order. Reordering the fields would change what a mask selects, and the
// assertion below checks only the size.
const double* Fields(const ClipVertex& vertex) { return &vertex.X; }
static_assert(sizeof(ClipVertex) == 10 * sizeof(double));

// A clip plane as b x field(axis) - c x W <= 0 inside.
struct Plane {
    int Axis;
    double B;
    double C;
};

// The six values are lower and upper bounds on X/W, Y/W and Z/W in turn, and a lower bound is
// negated to fit the same inequality. With planes[0] = -1 the result is B = -1, C = 1, so inside
// means -X - W <= 0, that is X >= -W.
Plane PlaneOf(int plane, const double planes[6]) {
    switch (plane) {
        case 0: return {0, -1.0, -planes[0]};
        case 1: return {0, 1.0, planes[1]};
        case 2: return {1, -1.0, -planes[2]};
        case 3: return {1, 1.0, planes[3]};
        case 4: return {2, -1.0, -planes[4]};
        default: return {2, 1.0, planes[5]};
    }
}

double Distance(const ClipVertex& vertex, int axis, double b, double c) {
    return b * Field(vertex, axis) - c * vertex.W;
}

}  // namespace

// Angles are in radians. TransformVertex reads only these stored values, so a changed angle has no
// effect until this runs again.
void UpdateCameraTrig(Camera* cameras, int count) {
    if (!cameras) return;
    for (int i = 0; i < count; ++i) {
        Camera& c = cameras[i];
        c.cos2 = float(std::cos(double(c.a2)));
        c.sin2 = float(std::sin(double(c.a2)));
        c.cos1 = float(std::cos(double(c.a1)));
        c.sin1 = float(std::sin(double(c.a1)));
        c.cos0 = float(std::cos(double(c.a0)));
        c.sin0 = float(std::sin(double(c.a0)));
    }
}

void TransformVertex(const Camera& c, const SceneVertex& v, ClipVertex& out) {
    double X = v.x, Y = v.y, Z = v.z;
    // An eye placement subtracts the position before rotating, while the other placement rotates
    // about the object's own origin and adds the position afterwards.
    if (c.Placement == PLACE_EYE) {
        X = v.x - double(c.x);
        Y = v.y - double(c.y);
        Z = v.z - double(c.z);
    }
    const double cos0 = c.cos0, sin0 = c.sin0, cos1 = c.cos1, sin1 = c.sin1, cos2 = c.cos2, sin2 = c.sin2;
    const double x1 = cos2 * X - sin2 * Y;
    const double y1 = sin2 * X + cos2 * Y;
    const double x2 = cos0 * x1 - sin0 * Z;
    const double z1 = sin0 * x1 + cos0 * Z;
    // Exchanges y and z: object z becomes the screen's vertical, object y the depth.
    const double y2 = cos1 * z1 - sin1 * y1;
    const double z2 = cos1 * y1 + sin1 * z1;
    if (c.Placement == PLACE_EYE) {
        out.CameraX = x2;
        out.CameraY = y2;
        out.CameraZ = z2;
    } else {
        out.CameraX = double(c.x) + x2;
        out.CameraY = double(c.y) + y2;
        out.CameraZ = double(c.z) + z2;
    }
    out.u = v.u;
    out.v = v.v;
}

void ProjectVertex(double x, double y, double z, double w, double& X, double& Y, double& Z, double& W) {
    X = kM00 * x;
    Y = kM11 * y;
    Z = kM22 * z + kM32 * w;
    // W grows with depth, so x = 0.41421356 z gives X/W = 1, which DivideByW turns into halfWidth.
    W = kM23 * z;
}

void CullPolygon(RasterPolygon& raster, const ClipPolygon& clip) {
    raster.Visible = 1;
    raster.Flags = uint16_t(raster.Flags & ~POLY_BACKFACING);
    const ClipVertex& p0 = clip.Vertices[0];
    const ClipVertex& p1 = clip.Vertices[1];
    const ClipVertex& p2 = clip.Vertices[2];
    const double e1x = float(p1.CameraX - p0.CameraX), e1y = float(p1.CameraY - p0.CameraY),
                 e1z = float(p1.CameraZ - p0.CameraZ);
    const double e2x = float(p2.CameraX - p0.CameraX), e2y = float(p2.CameraY - p0.CameraY),
                 e2z = float(p2.CameraZ - p0.CameraZ);
    const double nx = e1y * e2z - e1z * e2y;
    const double ny = e1z * e2x - e1x * e2z;
    const double nz = e1x * e2y - e1y * e2x;
    // The eye is the origin of camera space, so the sign of normal times p0 tells the facing. For
    // (0,0,1), (1,0,1), (0,1,1) the normal is (0,0,1) and s = 1, a back face. An edge-on or
    // collinear polygon gives 0 and counts as one too.
    const double s = nx * p0.CameraX + ny * p0.CameraY + nz * p0.CameraZ;
    if (s >= 0) {
        raster.Flags = uint16_t(raster.Flags | POLY_BACKFACING);
        if (!(raster.Flags & POLY_TWO_SIDED)) raster.Visible = 0;
    }
}

// Source and target must be different buffers, because the target's count is cleared before the
// source is read.
void ClipToPlane(const ClipPolygon& source, ClipPolygon& target, int axis, double b, double c) {
    target.Count = 0;
    target.Mask = source.Mask;
    const int count = source.Count;
    if (count <= 0 || count > kClipCapacity) return;
    int out = 0;
    // Starting from the last vertex makes the closing edge the first one tested.
    const ClipVertex* prev = &source.Vertices[count - 1];
    double dprev = Distance(*prev, axis, b, c);
    for (int i = 0; i < count; ++i) {
        const ClipVertex& cur = source.Vertices[i];
        const double dcur = Distance(cur, axis, b, c);
        const bool prevInside = dprev <= 0;
        const bool curInside = dcur <= 0;
        // Room for both vertices this step may add; a convex input never needs more than count + 1.
        if (out + (prevInside != curInside) + curInside > kClipCapacity) {
            target.Count = 0;  // a degenerate polygon that would overflow the buffer is dropped
            return;
        }
        if (prevInside != curInside) {
            // The two distances lie on different sides, so the divisor is not zero: -1 and 3 give
            // t = 0.25. A previous vertex exactly on the plane gives t = 0, and the made vertex
            // repeats its masked fields.
            const double t = dprev / (dprev - dcur);
            ClipVertex& made = target.Vertices[out++];
            const double* from = Fields(*prev);
            const double* to = Fields(cur);
            double* into = Fields(made);
            for (int f = 0; f < 10; ++f)
                if (source.Mask & (1u << f)) into[f] = from[f] + (to[f] - from[f]) * t;
        }
        if (curInside) target.Vertices[out++] = cur;
        prev = &cur;
        dprev = dcur;
    }
    target.Count = int16_t(out);
}

uint8_t ClipToFrustum(ClipPolygon& polygon, ClipPolygon& scratch, const double planes[6]) {
    const int count = polygon.Count;
    if (count <= 0 || count > kClipCapacity) {
        polygon.Count = 0;
        return 0;
    }
    int outside[6] = {};
    bool any = false;
    for (int p = 0; p < 6; ++p) {
        const Plane plane = PlaneOf(p, planes);
        for (int i = 0; i < count; ++i)
            if (!(Distance(polygon.Vertices[i], plane.Axis, plane.B, plane.C) <= 0)) ++outside[p];
        any = any || outside[p] > 0;
    }
    if (!any) return 2;
    for (int p = 0; p < 6; ++p) {
        if (outside[p] == count) {
            polygon.Count = 0;
            return 0;
        }
    }
    ClipPolygon* current = &polygon;
    ClipPolygon* other = &scratch;
    for (int p = 0; p < 6; ++p) {
        // Made vertices lie between existing ones, so a plane with no original vertex outside
        // needs no pass.
        if (outside[p] == 0) continue;
        const Plane plane = PlaneOf(p, planes);
        ClipToPlane(*current, *other, plane.Axis, plane.B, plane.C);
        std::swap(current, other);
        if (current->Count == 0) {
            polygon.Count = 0;
            return 0;
        }
    }
    // Each pass swaps the buffers, so an odd number of passes leaves the result in scratch and it
    // must be copied back.
    if (current == &scratch) {
        polygon.Count = scratch.Count;
        polygon.Mask = scratch.Mask;
        for (int i = 0; i < scratch.Count; ++i) polygon.Vertices[i] = scratch.Vertices[i];
    }
    return 1;
}

void DivideByW(ClipVertex& vertex, int16_t halfWidth) {
    const double S = halfWidth;
    vertex.SetScreen(vertex.X / vertex.W * S, vertex.Y / vertex.W * S);
    // u/W, v/W and 1/W vary linearly across the screen, which u itself does not. With u = 60 and W
    // = 2 these are 30 and 0.5, and 30 / 0.5 restores 60.
    vertex.u = vertex.u / vertex.W;
    vertex.v = vertex.v / vertex.W;
    vertex.InvW = 1.0 / vertex.W;
}

void PreparePolygon(const FrameView& view, RasterPolygon& raster, ClipPolygon& clip, const ScenePolygon& polygon) {
    // The clipper's second buffer; kept here so that the frame cycle allocates nothing.
    static ClipPolygon scratch;

    raster.Mode = polygon.Mode;
    raster.Colour = polygon.Colour;
    raster.TextureWidth = polygon.TextureWidth;
    raster.TextureHeight = polygon.TextureHeight;
    // Must precede CullPolygon, which looks for POLY_TWO_SIDED in the raster's flags.
    raster.Flags = polygon.Flags;
    raster.Texture = polygon.Texture;

    const Camera* camera = view.Cameras;
    int count = polygon.VertexCount;
    if (!camera || count < 0 || count > 4) {
        // Only the builders' triangles and quadrilaterals (and a camera) can be prepared.
        clip.Count = 0;
        raster.Visible = 0;
        return;
    }
    for (int i = 0; i < count; ++i) TransformVertex(*camera, polygon.Vertices[i], clip.Vertices[i]);
    clip.Count = int16_t(count);

    CullPolygon(raster, clip);
    // A culled polygon keeps its vertex count but has no projected coordinates, so callers must
    // check Visible before using clip.
    if (raster.Visible == 0) return;

    for (int i = 0; i < 4; ++i) {
        ClipVertex& v = clip.Vertices[i];
        ProjectVertex(v.CameraX, v.CameraY, v.CameraZ, 1.0, v.X, v.Y, v.Z, v.W);
    }
    clip.Mask = kClipMaskXYZWUV;
    // Replaces the provisional 1 from CullPolygon. A result of 0 comes with a zero count, so the
    // division loop then does nothing.
    raster.Visible = ClipToFrustum(clip, scratch, view.ClipPlanes);
    for (int i = 0; i < clip.Count; ++i) DivideByW(clip.Vertices[i], view.HalfWidth);
}

}  // namespace klvr
