#include "geometry/mesh.h"

#include <cmath>
#include <new>

#include "imagelib/tylo.h"
#include "photo/texture.h"
#include "settings/load_report.h"

namespace klvr {

namespace {

// Corner (u, v) per vertex position of a whole-photo quadrilateral, as multiples of W and H.
constexpr int kCornerU[4] = {0, 1, 1, 0};
constexpr int kCornerV[4] = {0, 0, 1, 1};

// The cube's faces as (x, y, z) signs of its half sizes, vertex by vertex.
constexpr int kCubeFaces[6][4][3] = {
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{1, -1, 1}, {1, 1, 1}, {1, 1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}},
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
};

// The object's colours: the photo, or the one-colour palette of a Solid object.
struct Surface {
    HGLOBAL texture = nullptr;
    int16_t width = 0;
    int16_t height = 0;
};

// Allocates the build and its polygon block; reports and gives null when either cannot be had.
std::unique_ptr<ObjectBuild> AllocateBuild(int16_t polygons) {
    std::unique_ptr<ObjectBuild> build(new (std::nothrow) ObjectBuild);
    if (!build) {
        ReportLoadResult(IMG_NO_MEMORY);
        return nullptr;
    }
    build->Polygons = platform::GlobalBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                                      DWORD(polygons) * DWORD(sizeof(ScenePolygon)));
    if (!build->Polygons) {
        ReportLoadResult(IMG_NO_MEMORY);
        return nullptr;
    }
    build->PolygonCount = polygons;
    return build;
}

// Loads the photo or makes the tint palette. False (after reporting) when the photo failed.
bool PrepareSurface(const ObjectPaint& paint, const MeshParams& params, ObjectBuild& build, Surface& surface) {
    if (params.Textured) {
        surface.texture = LoadTexture(paint.FileName, paint.Palette, surface.width, surface.height);
        if (!surface.texture) {
            ReportLoadResult(LastLoadResult);
            return false;
        }
        build.Texture.reset(surface.texture);
    } else {
        paint.Palette.Replace(MakeTintPalette(params.Tint));
    }
    return true;
}

void SetCommon(ScenePolygon& polygon, const MeshParams& params, const Surface& surface) {
    polygon.Mode = params.Textured ? MODE_TEXTURED : MODE_FLAT;
    polygon.VertexCount = 4;
    polygon.Flags = uint16_t(params.Flags);
    polygon.Texture = surface.texture;
    polygon.TextureWidth = surface.width;
    polygon.TextureHeight = surface.height;
}

void SetWholePhoto(ScenePolygon& polygon, int16_t width, int16_t height) {
    for (int k = 0; k < 4; ++k) {
        polygon.Vertices[k].u = double(kCornerU[k] * width);
        polygon.Vertices[k].v = double(kCornerV[k] * height);
    }
}

void FillBox(ScenePolygon* polygons, int faces, const MeshParams& params, const Surface& surface) {
    const int16_t hx = int16_t(params.SizeX / 2);
    const int16_t hy = int16_t(params.SizeY / 2);
    const int16_t hz = int16_t(params.SizeZ / 2);
    for (int f = 0; f < faces; ++f) {
        ScenePolygon& polygon = polygons[f];
        SetCommon(polygon, params, surface);
        polygon.Colour = int16_t(35 + 2 * f);
        for (int k = 0; k < 4; ++k) {
            // Integer products: a zero half size gives +0, never -0.
            polygon.Vertices[k].x = double(kCubeFaces[f][k][0] * hx);
            polygon.Vertices[k].y = double(kCubeFaces[f][k][1] * hy);
            polygon.Vertices[k].z = double(kCubeFaces[f][k][2] * hz);
        }
        SetWholePhoto(polygon, surface.width, surface.height);
    }
}

std::unique_ptr<ObjectBuild> BuildBox(const ObjectPaint& paint, const MeshParams& params, int faces) {
    std::unique_ptr<ObjectBuild> build = AllocateBuild(int16_t(faces));
    if (!build) return nullptr;
    Surface surface;
    if (!PrepareSurface(paint, params, *build, surface)) return nullptr;
    FillBox(build->Polygons.as<ScenePolygon>(), faces, params, surface);
    ReportLoadResult(LastLoadResult);
    return build;
}

struct RingVertex {
    float x, y, z, u, v;
    int16_t shade;
};

struct ChordEnd {
    float u, v;
};

void SetVertex(SceneVertex& out, const RingVertex& in) {
    out = {double(in.x), double(in.y), double(in.z), double(in.u), double(in.v)};
}

}  // namespace

namespace detail {

int CustomPolygonCount(int rings, int sides) {
    if (sides < 2) sides = 2;
    if (rings < 2) rings = 2;
    sides &= ~1;
    return rings * sides;
}

int FillCustomPolygons(ScenePolygon* polygons, MeshParams params, HGLOBAL texture, int16_t W, int16_t H) {
    if (CustomPolygonCount(params.Rings, params.Sides) > kMaxCustomPolygons) return 0;
    int16_t S = params.Sides < 2 ? int16_t(2) : params.Sides;
    const int16_t R = params.Rings < 2 ? int16_t(2) : params.Rings;
    S = int16_t(S & ~1);
    const int16_t N = int16_t(R * S);
    const int16_t half = int16_t(S / 2);
    const int16_t rx = int16_t(params.SizeX / 2);
    const int16_t hz = int16_t(params.SizeZ / 2);
    const Surface surface{texture, W, H};

    // Every working list holds at most kMaxCustomPolygons entries: the ring vertices number S x (R - 1).
    RingVertex vertices[kMaxCustomPolygons];
    ChordEnd chords[kMaxCustomPolygons];

    const int16_t cu = int16_t(W / 2);
    const int16_t cv = int16_t(H / 2);
    const float rt = float((cu < cv ? cu : cv) - 1);
    const float dtheta = float(6.2831853072 / S);
    const float dphi = float(3.1415926536 / R);
    float phi = float(1.5707963268 - double(dphi));
    const int16_t b0 = int16_t((45 - N / 4) / 2);

    for (int i = 1; i <= R - 1; ++i) {
        const double sinPhi = std::sin(double(phi));
        const double cosPhi = std::cos(double(phi));
        const float zr = float(sinPhi * hz);
        const float rr = float(cosPhi * rx);
        const int first = S * (i - 1);
        const ChordEnd left{float(cu - cosPhi * double(rt)), float(cv - sinPhi * double(rt))};
        const ChordEnd right{float(cu + cosPhi * double(rt)), float(cv - sinPhi * double(rt))};
        chords[first] = left;
        chords[first + S - 1] = right;
        const float du = float((double(right.u) - double(left.u)) / half);
        const float dv = float((double(right.v) - double(left.v)) / half);
        phi = phi - dphi;
        float theta = 0.0f;
        for (int k = 0; k < S; ++k) {
            const int l = k <= half ? k : k - half;
            const int c = k <= half ? k : S - k;
            RingVertex& vertex = vertices[first + k];
            vertex.x = float(std::cos(double(theta)) * double(rr));
            vertex.y = float(std::sin(double(theta)) * double(rr));
            vertex.z = zr;
            vertex.u = float(double(left.u) + l * double(du));
            vertex.v = float(double(left.v) + l * double(dv));
            vertex.shade = int16_t(c + i + b0);
            theta = theta + dtheta;
        }
    }

    for (int p = 0; p < N; ++p) SetCommon(polygons[p], params, surface);

    const SceneVertex north{0.0, 0.0, double(hz), double(cu), double(cv) - double(rt)};
    const SceneVertex south{0.0, 0.0, -double(hz), double(cu), double(cv) + double(rt)};

    // Top cap: triangles from the north pole to ring 1.
    for (int j = 0; j < S; ++j) {
        const bool wrapped = j + 1 == S;
        const int n = wrapped ? 0 : j + 1;
        ScenePolygon& polygon = polygons[j];
        polygon.VertexCount = 3;
        polygon.Vertices[0] = north;
        SetVertex(polygon.Vertices[1], vertices[n]);
        SetVertex(polygon.Vertices[2], vertices[j]);
        polygon.Vertices[3] = north;
        if (wrapped) polygon.Vertices[1].u = vertices[half].u;
        if (j == half) polygon.Vertices[2].u = vertices[0].u;
        polygon.Colour = int16_t(vertices[j].shade + 14);
    }

    // Bands between consecutive rings.
    for (int band = 0; band <= R - 3; ++band) {
        const int A = S * band;
        for (int j = A; j < A + S; ++j) {
            const bool wrapped = j + 1 == A + S;
            const int n = wrapped ? A : j + 1;
            ScenePolygon& polygon = polygons[S + j];
            SetVertex(polygon.Vertices[0], vertices[j]);
            SetVertex(polygon.Vertices[1], vertices[n]);
            SetVertex(polygon.Vertices[2], vertices[n + S]);
            SetVertex(polygon.Vertices[3], vertices[j + S]);
            if (j == A + half) {
                polygon.Vertices[0].u = vertices[A].u;
                polygon.Vertices[3].u = vertices[A + S].u;
            }
            if (wrapped) {
                polygon.Vertices[1].u = vertices[A + half].u;
                polygon.Vertices[2].u = vertices[A + half + S].u;
            }
            polygon.Colour = int16_t(vertices[j].shade + 15);
        }
    }

    // Bottom cap: triangles from the last ring to the south pole.
    {
        const int A = S * (R - 2);
        for (int j = A; j < A + S; ++j) {
            const bool wrapped = j + 1 == A + S;
            const int n = wrapped ? A : j + 1;
            ScenePolygon& polygon = polygons[S + j];
            polygon.VertexCount = 3;
            SetVertex(polygon.Vertices[0], vertices[j]);
            SetVertex(polygon.Vertices[1], vertices[n]);
            polygon.Vertices[2] = south;
            polygon.Vertices[3].x = double(vertices[j].x);
            polygon.Vertices[3].y = double(vertices[j].y);
            polygon.Vertices[3].z = double(vertices[j].z);
            polygon.Vertices[3].v = double(vertices[j].v);
            if (j == A + half) polygon.Vertices[0].u = vertices[A].u;
            if (wrapped) polygon.Vertices[1].u = vertices[A + half].u;
            const int16_t shade = R >= 3 ? vertices[j - S].shade : vertices[j].shade;
            polygon.Colour = int16_t(shade + 16);
        }
    }

    for (int p = 0; p < N; ++p)
        if (polygons[p].Colour > 245) polygons[p].Colour = int16_t(polygons[p].Colour - 235);

    if (params.Mirror && params.Wrap) {
        for (int r = 0; r < R; ++r) {
            const int A = S * r;
            static constexpr int kTop[4] = {0, 2, 1, 3};
            static constexpr int kBottom[4] = {1, 0, 2, 1};
            static constexpr int kMiddle[4] = {1, 0, 3, 2};
            const int* from = r == 0 ? kTop : r == R - 1 ? kBottom : kMiddle;
            for (int l = 0; l < half; ++l) {
                const ScenePolygon& P = polygons[A + l];
                ScenePolygon& Q = polygons[A + S - 1 - l];
                for (int k = 0; k < 4; ++k) {
                    Q.Vertices[k].u = P.Vertices[from[k]].u;
                    Q.Vertices[k].v = P.Vertices[from[k]].v;
                }
            }
        }
    }

    if (!params.Wrap) {
        for (int p = 0; p < N; ++p) SetWholePhoto(polygons[p], W, int16_t(H - 1));
    }
    return N;
}

}  // namespace detail

std::unique_ptr<ObjectBuild> BuildFlatMesh(ObjectPaint paint, MeshParams params) { return BuildBox(paint, params, 1); }

std::unique_ptr<ObjectBuild> BuildCubeMesh(ObjectPaint paint, MeshParams params) {
    params.SizeY = params.SizeX;
    params.SizeZ = params.SizeX;
    return BuildBox(paint, params, 6);
}

std::unique_ptr<ObjectBuild> BuildCustomMesh(ObjectPaint paint, MeshParams params) {
    // The product is taken in full: a 16-bit product of large counts would wrap below the limit.
    const int polygons = detail::CustomPolygonCount(params.Rings, params.Sides);
    if (polygons > kMaxCustomPolygons) {
        ReportLoadResult(IMG_TOO_MANY_POLYS);
        return nullptr;
    }
    std::unique_ptr<ObjectBuild> build = AllocateBuild(int16_t(polygons));
    if (!build) return nullptr;
    Surface surface;
    if (!PrepareSurface(paint, params, *build, surface)) return nullptr;
    detail::FillCustomPolygons(build->Polygons.as<ScenePolygon>(), params, surface.texture, surface.width,
                               surface.height);
    ReportLoadResult(LastLoadResult);
    return build;
}

}  // namespace klvr
