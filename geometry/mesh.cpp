#include "geometry/mesh.h"

#include <cmath>
#include <new>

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

void SetCommon(ScenePolygon& polygon, const ObjectDescription& object, const MeshTexture& texture) {
    polygon.Mode = object.Textured ? MODE_TEXTURED : MODE_FLAT;
    polygon.VertexCount = 4;
    polygon.Flags = object.Flags;
    polygon.Texture = texture.Texture;
    polygon.TextureWidth = texture.Width;
    polygon.TextureHeight = texture.Height;
}

void SetWholePhoto(ScenePolygon& polygon, int16_t width, int16_t height) {
    for (int k = 0; k < 4; ++k) {
        polygon.Vertices[k].u = double(kCornerU[k] * width);
        polygon.Vertices[k].v = double(kCornerV[k] * height);
    }
}

void FillBox(ScenePolygon* polygons, int faces, const ObjectDescription& object, const MeshTexture& texture) {
    const int16_t hx = int16_t(object.SizeX / 2);
    const int16_t hy = int16_t(object.SizeY / 2);
    const int16_t hz = int16_t(object.SizeZ / 2);
    for (int f = 0; f < faces; ++f) {
        ScenePolygon& polygon = polygons[f];
        SetCommon(polygon, object, texture);
        polygon.Colour = int16_t(35 + 2 * f);
        for (int k = 0; k < 4; ++k) {
            // Integer products: a zero half size gives +0, never -0.
            polygon.Vertices[k].x = double(kCubeFaces[f][k][0] * hx);
            polygon.Vertices[k].y = double(kCubeFaces[f][k][1] * hy);
            polygon.Vertices[k].z = double(kCubeFaces[f][k][2] * hz);
        }
        SetWholePhoto(polygon, texture.Width, texture.Height);
    }
}

// The Custom object's grid once the counts are rounded: at least 2 rings and 2 sides, the sides even.
struct CustomGrid {
    int16_t Rings;
    int16_t Sides;
    int16_t HalfSides;
    int16_t Polygons;  // Rings x Sides: the top cap, the bands and the bottom cap, Sides polygons each
};

CustomGrid GridOf(const ObjectDescription& object) {
    const CustomCounts counts = RoundCustomCounts(object.Rings, object.Sides);
    return {counts.Rings, counts.Sides, int16_t(counts.Sides / 2), int16_t(counts.Rings * counts.Sides)};
}

// The disc inscribed in the photo, whose chords the rings show.
struct PhotoDisc {
    int16_t CentreU;
    int16_t CentreV;
    float Radius;
};

PhotoDisc DiscOf(int16_t width, int16_t height) {
    const int16_t cu = int16_t(width / 2);
    const int16_t cv = int16_t(height / 2);
    return {cu, cv, float((cu < cv ? cu : cv) - 1)};
}

struct RingVertex {
    float X, Y, Z, U, V;
    int16_t Shade;
};

struct ChordEnd {
    float U, V;
};

void SetVertex(SceneVertex& out, const RingVertex& in) {
    out = {double(in.X), double(in.Y), double(in.Z), double(in.U), double(in.V)};
}

// Rings 1 to Rings - 1 from the top; ring i holds entries Sides x (i - 1) to Sides x i - 1. Each half
// of a ring runs once across the ring's chord of the photo disc, from left to right.
void BuildRings(RingVertex* vertices, const CustomGrid& grid, const ObjectDescription& object, const PhotoDisc& disc) {
    const int sides = grid.Sides, half = grid.HalfSides;
    const int16_t rx = int16_t(object.SizeX / 2);
    const int16_t hz = int16_t(object.SizeZ / 2);
    const float dtheta = float(6.2831853072 / sides);
    const float dphi = float(3.1415926536 / grid.Rings);
    float phi = float(1.5707963268 - double(dphi));
    const int16_t baseShade = int16_t((45 - grid.Polygons / 4) / 2);

    for (int i = 1; i <= grid.Rings - 1; ++i) {
        const double sinPhi = std::sin(double(phi));
        const double cosPhi = std::cos(double(phi));
        const float zr = float(sinPhi * hz);
        const float rr = float(cosPhi * rx);
        const ChordEnd left{float(disc.CentreU - cosPhi * double(disc.Radius)),
                            float(disc.CentreV - sinPhi * double(disc.Radius))};
        const ChordEnd right{float(disc.CentreU + cosPhi * double(disc.Radius)),
                             float(disc.CentreV - sinPhi * double(disc.Radius))};
        const float du = float((double(right.U) - double(left.U)) / half);
        const float dv = float((double(right.V) - double(left.V)) / half);
        phi = phi - dphi;
        float theta = 0.0f;
        for (int k = 0; k < sides; ++k) {
            const int l = k <= half ? k : k - half;
            const int c = k <= half ? k : sides - k;
            RingVertex& vertex = vertices[sides * (i - 1) + k];
            vertex.X = float(std::cos(double(theta)) * double(rr));
            vertex.Y = float(std::sin(double(theta)) * double(rr));
            vertex.Z = zr;
            vertex.U = float(double(left.U) + l * double(du));
            vertex.V = float(double(left.V) + l * double(dv));
            vertex.Shade = int16_t(c + i + baseShade);
            theta = theta + dtheta;
        }
    }
}

// Polygons 0 to Sides - 1: triangles from the north pole to ring 1.
void FillTopCap(ScenePolygon* polygons, const RingVertex* vertices, const CustomGrid& grid, const SceneVertex& north) {
    const int sides = grid.Sides, half = grid.HalfSides;
    for (int j = 0; j < sides; ++j) {
        const bool wrapped = j + 1 == sides;
        const int n = wrapped ? 0 : j + 1;
        ScenePolygon& polygon = polygons[j];
        polygon.VertexCount = 3;
        polygon.Vertices[0] = north;
        SetVertex(polygon.Vertices[1], vertices[n]);
        SetVertex(polygon.Vertices[2], vertices[j]);
        polygon.Vertices[3] = north;
        // The seam: where a ring's second half starts again at the chord's left end.
        if (wrapped) polygon.Vertices[1].u = vertices[half].U;
        if (j == half) polygon.Vertices[2].u = vertices[0].U;
        polygon.Colour = int16_t(vertices[j].Shade + 14);
    }
}

// The quadrilaterals between consecutive rings, after the top cap.
void FillBands(ScenePolygon* polygons, const RingVertex* vertices, const CustomGrid& grid) {
    const int sides = grid.Sides, half = grid.HalfSides;
    for (int band = 0; band <= grid.Rings - 3; ++band) {
        const int first = sides * band;
        for (int j = first; j < first + sides; ++j) {
            const bool wrapped = j + 1 == first + sides;
            const int n = wrapped ? first : j + 1;
            ScenePolygon& polygon = polygons[sides + j];
            SetVertex(polygon.Vertices[0], vertices[j]);
            SetVertex(polygon.Vertices[1], vertices[n]);
            SetVertex(polygon.Vertices[2], vertices[n + sides]);
            SetVertex(polygon.Vertices[3], vertices[j + sides]);
            if (j == first + half) {
                polygon.Vertices[0].u = vertices[first].U;
                polygon.Vertices[3].u = vertices[first + sides].U;
            }
            if (wrapped) {
                polygon.Vertices[1].u = vertices[first + half].U;
                polygon.Vertices[2].u = vertices[first + half + sides].U;
            }
            polygon.Colour = int16_t(vertices[j].Shade + 15);
        }
    }
}

// The last Sides polygons: triangles from the last ring to the south pole.
void FillBottomCap(ScenePolygon* polygons, const RingVertex* vertices, const CustomGrid& grid,
                   const SceneVertex& south) {
    const int sides = grid.Sides, half = grid.HalfSides;
    const int first = sides * (grid.Rings - 2);
    for (int j = first; j < first + sides; ++j) {
        const bool wrapped = j + 1 == first + sides;
        const int n = wrapped ? first : j + 1;
        ScenePolygon& polygon = polygons[sides + j];
        polygon.VertexCount = 3;
        SetVertex(polygon.Vertices[0], vertices[j]);
        SetVertex(polygon.Vertices[1], vertices[n]);
        polygon.Vertices[2] = south;
        polygon.Vertices[3].x = double(vertices[j].X);
        polygon.Vertices[3].y = double(vertices[j].Y);
        polygon.Vertices[3].z = double(vertices[j].Z);
        polygon.Vertices[3].v = double(vertices[j].V);
        if (j == first + half) polygon.Vertices[0].u = vertices[first].U;
        if (wrapped) polygon.Vertices[1].u = vertices[first + half].U;
        const int16_t shade = grid.Rings >= 3 ? vertices[j - sides].Shade : vertices[j].Shade;
        polygon.Colour = int16_t(shade + 16);
    }
}

// Colours past the photo's part of the palette fold back into it.
void FoldColours(ScenePolygon* polygons, int count) {
    for (int p = 0; p < count; ++p)
        if (polygons[p].Colour > 245) polygons[p].Colour = int16_t(polygons[p].Colour - 235);
}

// The second half of each row of polygons takes the texture coordinates of the first half, mirrored.
void MirrorRows(ScenePolygon* polygons, const CustomGrid& grid) {
    // Which vertex of the first-half polygon each vertex of its mirror takes its (u, v) from.
    static constexpr int kTop[4] = {0, 2, 1, 3};
    static constexpr int kBottom[4] = {1, 0, 2, 1};
    static constexpr int kMiddle[4] = {1, 0, 3, 2};
    const int sides = grid.Sides;
    for (int row = 0; row < grid.Rings; ++row) {
        const int first = sides * row;
        const int* from = row == 0 ? kTop : row == grid.Rings - 1 ? kBottom : kMiddle;
        for (int l = 0; l < grid.HalfSides; ++l) {
            const ScenePolygon& original = polygons[first + l];
            ScenePolygon& mirror = polygons[first + sides - 1 - l];
            for (int k = 0; k < 4; ++k) {
                mirror.Vertices[k].u = original.Vertices[from[k]].u;
                mirror.Vertices[k].v = original.Vertices[from[k]].v;
            }
        }
    }
}

}  // namespace

std::unique_ptr<ObjectBuild> AllocateObjectBuild(int16_t polygons) {
    std::unique_ptr<ObjectBuild> build(new (std::nothrow) ObjectBuild);
    if (!build) return nullptr;
    build->Polygons = platform::GlobalBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                                      DWORD(polygons) * DWORD(sizeof(ScenePolygon)));
    if (!build->Polygons) return nullptr;
    build->PolygonCount = polygons;
    return build;
}

void BuildFlatMesh(ScenePolygon* polygons, const ObjectDescription& object, const MeshTexture& texture) {
    FillBox(polygons, 1, object, texture);
}

void BuildCubeMesh(ScenePolygon* polygons, const ObjectDescription& object, const MeshTexture& texture) {
    // Only the width counts: the Cube is always a cube.
    ObjectDescription cube = object;
    cube.SizeY = cube.SizeZ = cube.SizeX;
    FillBox(polygons, 6, cube, texture);
}

void BuildCustomMesh(ScenePolygon* polygons, const ObjectDescription& object, const MeshTexture& texture) {
    const CustomGrid grid = GridOf(object);
    const PhotoDisc disc = DiscOf(texture.Width, texture.Height);

    // The ring vertices number Sides x (Rings - 1), fewer than kMaxCustomPolygons.
    RingVertex vertices[kMaxCustomPolygons];
    BuildRings(vertices, grid, object, disc);

    for (int p = 0; p < grid.Polygons; ++p) SetCommon(polygons[p], object, texture);
    const int16_t hz = int16_t(object.SizeZ / 2);
    const SceneVertex north{0.0, 0.0, double(hz), double(disc.CentreU), double(disc.CentreV) - double(disc.Radius)};
    const SceneVertex south{0.0, 0.0, -double(hz), double(disc.CentreU), double(disc.CentreV) + double(disc.Radius)};
    FillTopCap(polygons, vertices, grid, north);
    FillBands(polygons, vertices, grid);
    FillBottomCap(polygons, vertices, grid, south);
    FoldColours(polygons, grid.Polygons);

    if (object.Mirror && object.Wrap) MirrorRows(polygons, grid);
    // Without Wrap every facet shows the whole photo, down to row height - 1.
    if (!object.Wrap)
        for (int p = 0; p < grid.Polygons; ++p) SetWholePhoto(polygons[p], texture.Width, int16_t(texture.Height - 1));
}

int BuildMesh(ScenePolygon* polygons, const ObjectDescription& object, const MeshTexture& texture) {
    if (!WithinPolygonLimit(object)) return 0;
    switch (object.Shape) {
        case ObjectShape::Flat: BuildFlatMesh(polygons, object, texture); break;
        case ObjectShape::Cube: BuildCubeMesh(polygons, object, texture); break;
        case ObjectShape::Custom: BuildCustomMesh(polygons, object, texture); break;
        default: return 0;
    }
    return PolygonCountOf(object);
}

}  // namespace klvr
