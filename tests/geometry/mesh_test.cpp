// The three object builders: their tables, the Custom object's counts, seams and mirror, and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/world.h"
#include "engine/object_setup.h"
#include "geometry/mesh.h"
#include "helpers.h"
#include "imagelib/tylo.h"
#include "platform/drawing/palette.h"
#include "platform/runtime/test_hooks.h"
#include "tests/support/test_scene.h"

namespace klvr {
namespace {

using MeshTest = testing::SceneTest;

// Checks finished meshes against hand-written corners, colours and texture coordinates. Tests with
// a World go through BuildObject, which also has to leave the palette, the load result and the
// message behind. One test calls LoadObjectParts with a palette and flag of its own, and
// FillCustom calls BuildMesh on a plain vector, so that the rules of the Custom shape need no
// photo. Before a BuildObject call whose message is checked, ShowErrors is switched on, and a test
// that reads a photo calls TYLO_INITIALIZE before the load.
struct Xyz {
    double x, y, z;
};

// The comparison is exact, so expected values must be ones a double holds exactly. It takes -0 and
// +0 as equal, and the index serves the failure text alone.
void ExpectPosition(const SceneVertex& v, Xyz p, const char* what, int index) {
    EXPECT_EQ(v.x, p.x) << what << " vertex " << index;
    EXPECT_EQ(v.y, p.y) << what << " vertex " << index;
    EXPECT_EQ(v.z, p.z) << what << " vertex " << index;
}

// Tint is fixed at 4, and the colours expected in these tests hold for that value. Rings, Sides,
// Wrap and Mirror keep their defaults, so a Custom test sets them itself.
ObjectDescription Params(ObjectShape shape, int16_t sizeX, int16_t sizeY, int16_t sizeZ, uint16_t flags = 0,
                         bool textured = false) {
    ObjectDescription p;
    p.Shape = shape;
    p.SizeX = sizeX;
    p.SizeY = sizeY;
    p.SizeZ = sizeZ;
    p.Flags = flags;
    p.Textured = textured;
    p.Tint = 4;
    return p;
}

// Gives values from 20 to 219: pixel (11, 6) is (11 + 18) % 200 + 20 = 49.
uint8_t Ramp(int x, int y) { return uint8_t((x + 3 * y) % 200 + 20); }

TEST_F(MeshTest, SolidFlatIsTheSquareYZeroWithItsFlagsAndTheTintPalette) {
    World world("X.BMP", window_, 0, 0);
    auto build = BuildObject(world, Params(ObjectShape::Flat, 200, 0, 200, 0x6000));
    ASSERT_TRUE(build);
    ASSERT_EQ(build->PolygonCount, 1);
    EXPECT_FALSE(build->Texture);
    const ScenePolygon& p = *build->Polygons.as<ScenePolygon>();
    EXPECT_EQ(p.Mode, MODE_FLAT);
    EXPECT_EQ(p.VertexCount, 4);
    EXPECT_EQ(p.Colour, 35);
    EXPECT_EQ(p.Flags, 0x6000);
    EXPECT_EQ(p.Texture, nullptr);
    const Xyz corners[4] = {{-100, 0, 100}, {100, 0, 100}, {100, 0, -100}, {-100, 0, -100}};
    for (int k = 0; k < 4; ++k) {
        ExpectPosition(p.Vertices[k], corners[k], "flat", k);
        // ExpectPosition cannot tell the two zeros apart, so the sign bit is read directly. A
        // SizeY of 0 that is halved and negated as a double would give -0.
        EXPECT_FALSE(std::signbit(p.Vertices[k].y)) << "y is +0, not -0";
    }
    EXPECT_EQ(platform::PaletteSize(world.Palette.get()), 256u);
}

TEST_F(MeshTest, HalfSizesTruncateTowardZero) {
    World world("X.BMP", window_, 0, 0);
    // 201, -7 and -199 halve to 100, -3 and -99, where rounding down would give -4 and -100.
    // Corner 0 is (-100, 3, -99), because x and y take the negated half and z the half itself.
    auto build = BuildObject(world, Params(ObjectShape::Flat, 201, -7, -199));
    ASSERT_TRUE(build);
    const ScenePolygon& p = *build->Polygons.as<ScenePolygon>();
    ExpectPosition(p.Vertices[0], {-100, 3, -99}, "odd sizes", 0);
    ExpectPosition(p.Vertices[2], {100, 3, 99}, "odd sizes", 2);
}

TEST_F(MeshTest, CubeFacesFollowTheirTableWithColoursInStepsOfTwo) {
    World world("X.BMP", window_, 0, 0);
    // Only SizeX counts: the cube is always a cube.
    auto build = BuildObject(world, Params(ObjectShape::Cube, 200, 10, 60));
    ASSERT_TRUE(build);
    ASSERT_EQ(build->PolygonCount, 6);
    // The order of the rows is part of the test: the row number sets the colour, from 35 for the
    // face at y = -100 to 45 for the one at z = -100. The order of corners within a row counts
    // too, since it decides which side of the face is the front.
    const Xyz faces[6][4] = {
        {{-100, -100, 100}, {100, -100, 100}, {100, -100, -100}, {-100, -100, -100}},
        {{100, -100, 100}, {100, 100, 100}, {100, 100, -100}, {100, -100, -100}},
        {{100, 100, 100}, {-100, 100, 100}, {-100, 100, -100}, {100, 100, -100}},
        {{-100, 100, 100}, {-100, -100, 100}, {-100, -100, -100}, {-100, 100, -100}},
        {{-100, 100, 100}, {100, 100, 100}, {100, -100, 100}, {-100, -100, 100}},
        {{-100, -100, -100}, {100, -100, -100}, {100, 100, -100}, {-100, 100, -100}},
    };
    const ScenePolygon* polygons = build->Polygons.as<ScenePolygon>();
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(polygons[f].Colour, 35 + 2 * f);
        EXPECT_EQ(polygons[f].VertexCount, 4);
        EXPECT_EQ(polygons[f].Mode, MODE_FLAT);
        EXPECT_EQ(polygons[f].Flags, 0);
        // The label packs face and corner into one number, so a failure at "vertex 32" means face
        // 3, corner 2.
        for (int k = 0; k < 4; ++k) ExpectPosition(polygons[f].Vertices[k], faces[f][k], "cube", f * 10 + k);
    }
}

TEST_F(MeshTest, TexturedCubeCarriesThePhotoWithUAndVUpToWidthAndHeight) {
    TYLO_INITIALIZE(1);
    // Width and height differ, so coordinates with the two exchanged would fail below.
    testing::WriteBmp((folder_ / "PHOTO.BMP").string(), 12, 7, Ramp);
    World world("PHOTO.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    auto build = BuildObject(world, Params(ObjectShape::Cube, 200, 200, 200, 0, 1));
    ASSERT_TRUE(build);
    ASSERT_TRUE(build->Texture);
    EXPECT_EQ(Message(), "Successful Load!");
    EXPECT_EQ(platform::PaletteSize(world.Palette.get()), 236u);
    const ScenePolygon* polygons = build->Polygons.as<ScenePolygon>();
    // The far edges are the full 12 and 7, not the last texel 11 and 6. A Custom object without
    // wrap differs here: its v stops at height - 1.
    const double uv[4][2] = {{0, 0}, {12, 0}, {12, 7}, {0, 7}};
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(polygons[f].Mode, MODE_TEXTURED);
        EXPECT_EQ(polygons[f].Texture, build->Texture.get());
        EXPECT_EQ(polygons[f].TextureWidth, 12);
        EXPECT_EQ(polygons[f].TextureHeight, 7);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(polygons[f].Vertices[k].u, uv[k][0]);
            EXPECT_EQ(polygons[f].Vertices[k].v, uv[k][1]);
        }
    }
}

TEST_F(MeshTest, AFailedPhotoLoadReportsItsCodeAndLeavesNothingAllocated) {
    TYLO_INITIALIZE(1);
    // Counted before the World exists and compared while it is still alive, so neither the World
    // nor the failed build may hold a global block at that point.
    const long blocks = platform::LiveGlobalBlocks();
    World world("MISSING.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    EXPECT_FALSE(BuildObject(world, Params(ObjectShape::Flat, 200, 0, 200, 0x6000, 1)));
    EXPECT_EQ(world.LastLoadResult, IMG_FILE_NOT_FOUND);
    EXPECT_EQ(Message(), "File not found!");
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
    ObjectDescription custom = Params(ObjectShape::Custom, 340, 340, 340, 0, 1);
    // 10 x 10 gives 100 polygons, within the limit, so the missing photo is what stops this build
    // and not the polygon count.
    custom.Rings = custom.Sides = 10;
    EXPECT_FALSE(BuildObject(world, custom));
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
}

TEST_F(MeshTest, NoMemoryForThePolygonBlockIsReportedForEveryShape) {
    World world("X.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    const long blocks = platform::LiveGlobalBlocks();
    ObjectDescription custom = Params(ObjectShape::Custom, 340, 340, 340);
    // 4 x 4 is 16 polygons, well within the limit, so the Custom build gets as far as asking for
    // its block.
    custom.Rings = custom.Sides = 4;
    for (int shape = 0; shape < 3; ++shape) {
        // Overwrites the text left by the previous shape. Without it, a build that reported
        // nothing would still pass on the old message.
        WritePrivateProfileString(kSection, "Message", "-", SettingsFile());
        // With 0 the very next global block request fails; the -1 after the build lifts this
        // again, so that the failure does not reach later allocations.
        platform::FailAfter(platform::Resource::GlobalBlock, 0);
        // Each result is turned into a bool inside the expression, so a build that did succeed
        // would be destroyed right here and not be counted among the live blocks below.
        const bool built = shape == 0   ? bool(BuildObject(world, Params(ObjectShape::Flat, 200, 0, 200)))
                           : shape == 1 ? bool(BuildObject(world, Params(ObjectShape::Cube, 200, 200, 200)))
                                        : bool(BuildObject(world, custom));
        platform::FailAfter(platform::Resource::GlobalBlock, -1);
        EXPECT_FALSE(built) << shape;
        EXPECT_EQ(Message(), "I don't have enough memory!") << shape;
        EXPECT_EQ(platform::LiveGlobalBlocks(), blocks) << shape;
    }
}

TEST_F(MeshTest, ASolidBuildReportsTheLastPhotoLoadResult) {
    World world("X.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    // A solid build reads no photo and leaves this value as it is, so the message can name a load
    // error although the build succeeds.
    world.LastLoadResult = IMG_READ_ERROR;
    ASSERT_TRUE(BuildObject(world, Params(ObjectShape::Cube, 200, 200, 200)));
    EXPECT_EQ(Message(), "Image load error!");
    world.LastLoadResult = 0;
    ASSERT_TRUE(BuildObject(world, Params(ObjectShape::Cube, 200, 200, 200)));
    EXPECT_EQ(Message(), "Successful Load!");
}

// The load alone, as a loader off the World would run it: its code comes back, nothing is written.
TEST_F(MeshTest, TheLoadGivesItsCodeAndWritesNoReport) {
    TYLO_INITIALIZE(1);
    platform::Palette palette;
    // Starts as true so that the false expected after the solid load shows that the load wrote it.
    bool presentation = true;
    // The paint reaches the two locals by reference: the loads change palette and presentation
    // through it even though it is const itself.
    const ObjectPaint paint{"MISSING.BMP", {palette, presentation}};
    // The last argument is the code of the previous load. A solid load opens no photo and hands
    // that code back, here IMG_READ_ERROR, together with a complete mesh.
    ObjectLoad solid = LoadObjectParts(Params(ObjectShape::Cube, 200, 200, 200), paint, IMG_READ_ERROR);
    EXPECT_EQ(solid.Code, IMG_READ_ERROR);
    EXPECT_FALSE(solid.PhotoRead);
    ASSERT_TRUE(solid.Build);
    EXPECT_EQ(solid.Build->PolygonCount, 6);
    EXPECT_EQ(platform::PaletteSize(palette.get()), 256u);
    EXPECT_FALSE(presentation);
    // Here a photo is tried, so its own result replaces the IMG_OK passed in.
    ObjectLoad photo = LoadObjectParts(Params(ObjectShape::Flat, 200, 0, 200, 0x6000, true), paint, IMG_OK);
    EXPECT_EQ(photo.Code, IMG_FILE_NOT_FOUND);
    EXPECT_TRUE(photo.PhotoRead);
    EXPECT_FALSE(photo.Build);
    // The failed photo load also clears the palette of 256 entries that the solid load put there.
    EXPECT_EQ(palette.get(), nullptr);
    ObjectDescription many = Params(ObjectShape::Custom, 340, 340, 340, 0, true);
    // 14 x 14 makes 196 polygons, over the limit. The count is checked before the photo: with the
    // order reversed, the missing file would give IMG_FILE_NOT_FOUND instead.
    many.Rings = many.Sides = 14;
    ObjectLoad refused = LoadObjectParts(many, paint, IMG_OK);
    EXPECT_EQ(refused.Code, IMG_TOO_MANY_POLYS);
    EXPECT_FALSE(refused.PhotoRead);
    EXPECT_FALSE(refused.Build);
    EXPECT_EQ(Message(), "<none>");
}

// --- Custom ---

struct Custom {
    // Cut down to the polygons BuildMesh reported, so a refused shape leaves it empty.
    std::vector<ScenePolygon> polygons;
    int count = 0;
};

// Runs BuildMesh without a World or a photo file. Wrap and mirror are passed as 0 or 1, and W and
// H stand for the photo size that the texture coordinates are worked out from.
Custom FillCustom(int rings, int sides, int wrap, int mirror, int16_t W = 64, int16_t H = 48, int16_t sizeXY = 340,
                  int16_t sizeZ = 340) {
    ObjectDescription p = Params(ObjectShape::Custom, sizeXY, sizeXY, sizeZ, 0, 1);
    p.Rings = int16_t(rings);
    p.Sides = int16_t(sides);
    p.Wrap = wrap != 0;
    p.Mirror = mirror != 0;
    Custom c;
    // Room for the largest mesh plus one spare entry; resize also zeroes the entries before
    // BuildMesh fills them.
    c.polygons.resize(kMaxCustomPolygons + 1);
    // No memory stands behind this handle. It is enough as long as BuildMesh just stores it in the
    // polygons and never locks it.
    HGLOBAL fake = reinterpret_cast<HGLOBAL>(uintptr_t(0x1000));
    c.count = BuildMesh(c.polygons.data(), p, MeshTexture{fake, W, H});
    c.polygons.resize(size_t(c.count));
    return c;
}

TEST_F(MeshTest, CustomCountsFollowTheStatsAndTheLimit) {
    struct Case {
        int rings, sides, polygons;
    };
    World world("X.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    // Sides are rounded down to an even number, and both counts are raised to at least 2: 10 x 11
    // gives 10 x 10 = 100, 3 x 7 gives 3 x 6 = 18, and 1 x 3 gives 2 x 2 = 4. 10 x 18 = 180 is
    // still built, while 13 x 14 = 182 is refused. A polygon count of 0 in this table marks a
    // refused case.
    for (Case c : {Case{0, 0, 4}, Case{10, 11, 100}, Case{10, 10, 100}, Case{10, 18, 180}, Case{1, 3, 4},
                   Case{3, 7, 18}, Case{14, 14, 0}, Case{13, 14, 0}, Case{255, 255, 0}, Case{255, 200, 0}}) {
        ObjectDescription p = Params(ObjectShape::Custom, 340, 340, 340);
        p.Rings = int16_t(c.rings);
        p.Sides = int16_t(c.sides);
        WritePrivateProfileString(kSection, "Message", "-", SettingsFile());
        auto build = BuildObject(world, p);
        if (c.polygons == 0) {
            EXPECT_FALSE(build) << c.rings << "x" << c.sides;
            EXPECT_EQ(Message(), "Too many polys specified! Rings X Sides must be under 180.") << c.rings << "x" << c.sides;
        } else {
            ASSERT_TRUE(build) << c.rings << "x" << c.sides;
            EXPECT_EQ(build->PolygonCount, c.polygons) << c.rings << "x" << c.sides;
            EXPECT_EQ(Message(), "Successful Load!");
        }
    }
}

TEST_F(MeshTest, CustomZeroStatsGiveTwoTrianglesAtEachPoleAndNoBands) {
    // 0 x 0 is built as 2 x 2. R rings of polygons have R - 1 rings of vertices between the poles,
    // hence two caps and R - 2 bands; with R = 2 both caps share one vertex ring and no band is
    // left.
    const Custom c = FillCustom(0, 0, 1, 0);
    ASSERT_EQ(c.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.polygons[size_t(i)].VertexCount, 3) << i;
    // Top cap: north pole first and last; bottom cap: south pole as vertex 2.
    for (int i : {0, 1}) {
        ExpectPosition(c.polygons[size_t(i)].Vertices[0], {0, 0, 170}, "top", i);
        // A triangle's fourth vertex is filled as well, although VertexCount is 3: it repeats the
        // first one.
        ExpectPosition(c.polygons[size_t(i)].Vertices[3], {0, 0, 170}, "top", i);
    }
    for (int i : {2, 3}) ExpectPosition(c.polygons[size_t(i)].Vertices[2], {0, 0, -170}, "bottom", i);
}

TEST_F(MeshTest, CustomPolygonKindsAndColoursFollowRingsAndSides) {
    // 10 x 10: base shade (45 - 25) / 2 = 10; shade = c + ring + 10.
    const Custom c = FillCustom(10, 10, 1, 0);
    ASSERT_EQ(c.count, 100);
    // Each colour is the shade plus a constant for the kind of polygon: 14 in the top cap, 15 in a
    // band, 16 in the bottom cap.
    auto colour = [&](int p) { return c.polygons[size_t(p)].Colour; };
    for (int p = 0; p < 100; ++p) {
        const bool cap = p < 10 || p >= 90;
        EXPECT_EQ(c.polygons[size_t(p)].VertexCount, cap ? 3 : 4) << p;
        EXPECT_EQ(c.polygons[size_t(p)].Mode, MODE_TEXTURED) << p;
    }
    // Top cap, ring 1: c = j up to 5, then 10 - j.
    EXPECT_EQ(colour(0), 0 + 1 + 10 + 14);
    // With 10 sides c climbs to 5 at the halfway side and falls again, so polygon 6 has 10 - 6 =
    // 4, the same as polygon 4.
    EXPECT_EQ(colour(5), 5 + 1 + 10 + 14);
    EXPECT_EQ(colour(6), 4 + 1 + 10 + 14);
    EXPECT_EQ(colour(9), 1 + 1 + 10 + 14);
    // Band 0 starts at polygon 10 with ring 1's shades.
    EXPECT_EQ(colour(10), 0 + 1 + 10 + 15);
    EXPECT_EQ(colour(13), 3 + 1 + 10 + 15);
    // Band 7 (rings 8 and 9), polygon 80 + 2.
    EXPECT_EQ(colour(82), 2 + 8 + 10 + 15);
    // Bottom cap takes the shade of ring 8 (one ring above the last).
    EXPECT_EQ(colour(90), 0 + 8 + 10 + 16);
    EXPECT_EQ(colour(95), 5 + 8 + 10 + 16);
    // Two rings: the bottom cap takes ring 1's own shades; base shade (45 - 1) / 2 = 22 for 2 x 2.
    const Custom two = FillCustom(2, 2, 1, 0);
    EXPECT_EQ(two.polygons[0].Colour, 0 + 1 + 22 + 14);
    EXPECT_EQ(two.polygons[2].Colour, 0 + 1 + 22 + 16);
    // With two sides the halfway point is side 1, so c is 1 for the second triangle.
    EXPECT_EQ(two.polygons[3].Colour, 1 + 1 + 22 + 16);
}

TEST_F(MeshTest, CustomShapeHasItsPolesRingsAndAspect) {
    // "Aspect" 3: 250 wide and 340 high.
    const Custom c = FillCustom(6, 8, 1, 0, 64, 48, 250, 340);
    ASSERT_EQ(c.count, 48);
    double maxRadius = 0, maxZ = -1e9, minZ = 1e9;
    for (const ScenePolygon& p : c.polygons)
        for (int k = 0; k < p.VertexCount; ++k) {
            // The poles lie on the z axis, so the distance from that axis in x and y is the radius
            // of the ring.
            maxRadius = std::max(maxRadius, std::hypot(p.Vertices[k].x, p.Vertices[k].y));
            maxZ = std::max(maxZ, p.Vertices[k].z);
            minZ = std::min(minZ, p.Vertices[k].z);
        }
    EXPECT_EQ(maxZ, 170.0);
    EXPECT_EQ(minZ, -170.0);
    EXPECT_LE(maxRadius, 125.0 + 1e-3);
    // Rings lie 180 / 6 = 30 degrees apart, so one of them is at most 15 degrees from the equator
    // and has a radius of at least 125 x cos 15 = 120.7. The 1e-3 leaves room for float rounding.
    EXPECT_GT(maxRadius, 125.0 * std::cos(3.1415926536 / 6 / 2) - 1e-3);
    // Ring 1 lies at phi = pi/2 - pi/6: z = sin(60 deg) x 170; its first vertex (theta 0) on the x axis.
    const SceneVertex& first = c.polygons[0].Vertices[2];  // entry 0 of ring 1
    // In numbers, z is 147.2 and x is 0.5 x 125 = 62.5: height and width are scaled separately by
    // half of SizeZ and half of SizeX.
    EXPECT_NEAR(first.z, std::sin(3.14159265358979 / 3) * 170, 1e-4);
    EXPECT_NEAR(first.x, std::cos(3.14159265358979 / 3) * 125, 1e-4);
    EXPECT_EQ(first.y, 0.0);
    // Every value is a 32-bit float widened.
    EXPECT_EQ(first.z, double(float(first.z)));
    EXPECT_EQ(first.x, double(float(first.x)));
}

TEST_F(MeshTest, CustomTextureCoordinatesRunAcrossTheDiscChordInEachHalfRow) {
    // W 64, H 48: centre (32, 24), disc radius 23.
    const Custom c = FillCustom(4, 8, 1, 0);
    ASSERT_EQ(c.count, 32);
    const ScenePolygon& pole = c.polygons[0];
    EXPECT_EQ(pole.Vertices[0].u, 32.0);
    EXPECT_EQ(pole.Vertices[0].v, 24.0 - 23.0);
    // Four rows of eight polygons put the bottom cap at polygons 24 to 31, with the south pole as
    // vertex 2.
    EXPECT_EQ(c.polygons[24].Vertices[2].u, 32.0);
    EXPECT_EQ(c.polygons[24].Vertices[2].v, 24.0 + 23.0);
    // Ring 1 at phi = 45 deg: the chord runs from 32 - 23 cos 45 to 32 + 23 cos 45 at v = 24 - 23 sin 45.
    const double r = 23 * std::cos(3.14159265358979 / 4);
    // r is 16.26, so the chord runs from 15.74 to 48.26 in four steps of 8.13.
    const double left = 32 - r, right = 32 + r, step = (right - left) / 4;
    for (int j = 0; j < 8; ++j) {
        const int l = j % 4;
        const ScenePolygon& p = c.polygons[size_t(j)];
        EXPECT_NEAR(p.Vertices[2].u, left + l * step, 1e-4) << j;           // entry j
        // At j = 3 this is the right end of the chord, 48.26, while polygon 4 starts again at
        // 15.74. The two polygons share a position but not a texture coordinate, which is why the
        // seam needs an entry of its own.
        EXPECT_NEAR(p.Vertices[1].u, left + (l + 1) * step, 1e-4) << j;     // entry j + 1, or the seam
        EXPECT_NEAR(p.Vertices[1].v, 24 - 23 * std::sin(3.14159265358979 / 4), 1e-4) << j;
    }
    // The second half of every row repeats the first half's coordinates exactly, seams included.
    for (int row = 0; row < 4; ++row)
        for (int l = 0; l < 4; ++l) {
            const ScenePolygon& a = c.polygons[size_t(row * 8 + l)];
            const ScenePolygon& b = c.polygons[size_t(row * 8 + 4 + l)];
            for (int k = 0; k < a.VertexCount; ++k) {
                EXPECT_EQ(a.Vertices[k].u, b.Vertices[k].u) << row << " " << l << " " << k;
                EXPECT_EQ(a.Vertices[k].v, b.Vertices[k].v) << row << " " << l << " " << k;
            }
        }
}

TEST_F(MeshTest, CustomMirrorSwapsTextureCoordinatesOfTheSecondHalfOnly) {
    const Custom plain = FillCustom(4, 8, 1, 0);
    const Custom mirrored = FillCustom(4, 8, 1, 1);
    ASSERT_EQ(mirrored.count, 32);
    // Entry k names the vertex of polygon l whose coordinates vertex k of polygon 7 - l must
    // carry. In a cap the pole keeps its place (vertex 0 on top, vertex 2 below) and the two ring
    // vertices swap; in a band left and right swap on both edges. The fourth entries of top and
    // bottom are not read.
    const int top[4] = {0, 2, 1, 3}, middle[4] = {1, 0, 3, 2}, bottom[4] = {1, 0, 2, 1};
    for (int row = 0; row < 4; ++row) {
        const int* from = row == 0 ? top : row == 3 ? bottom : middle;
        for (int l = 0; l < 4; ++l) {
            const ScenePolygon& P = plain.polygons[size_t(row * 8 + l)];
            const ScenePolygon& Pm = mirrored.polygons[size_t(row * 8 + l)];
            // Side 7 - l is the mirror partner of side l: in row 1, polygon 15 takes its
            // coordinates from polygon 8.
            const ScenePolygon& Q = mirrored.polygons[size_t(row * 8 + 7 - l)];
            const ScenePolygon& Qplain = plain.polygons[size_t(row * 8 + 7 - l)];
            const int count = row == 0 || row == 3 ? 3 : 4;
            for (int k = 0; k < count; ++k) {
                EXPECT_EQ(Pm.Vertices[k].u, P.Vertices[k].u);
                EXPECT_EQ(Q.Vertices[k].u, P.Vertices[from[k]].u) << row << " " << l << " " << k;
                EXPECT_EQ(Q.Vertices[k].v, P.Vertices[from[k]].v) << row << " " << l << " " << k;
                // Mirroring changes texture coordinates alone, so positions are compared with the
                // same polygon of the plain mesh, not with its partner.
                ExpectPosition(Q.Vertices[k], {Qplain.Vertices[k].x, Qplain.Vertices[k].y, Qplain.Vertices[k].z},
                               "mirrored", k);
            }
        }
    }
}

TEST_F(MeshTest, CustomWithoutWrapShowsTheWholePhotoOnEveryFacetAndIgnoresMirror) {
    const Custom c = FillCustom(5, 6, 0, 0, 64, 48);
    const Custom m = FillCustom(5, 6, 0, 1, 64, 48);
    ASSERT_EQ(c.count, 30);
    // u reaches the full width of 64, but v stops at 47, the last row. All four vertices are
    // checked on the cap triangles too, so their unused fourth vertex must be filled like the
    // others.
    const double uv[4][2] = {{0, 0}, {64, 0}, {64, 47}, {0, 47}};
    for (int p = 0; p < 30; ++p)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(c.polygons[size_t(p)].Vertices[k].u, uv[k][0]) << p;
            EXPECT_EQ(c.polygons[size_t(p)].Vertices[k].v, uv[k][1]) << p;
            EXPECT_EQ(m.polygons[size_t(p)].Vertices[k].u, uv[k][0]) << p;
            EXPECT_EQ(m.polygons[size_t(p)].Vertices[k].v, uv[k][1]) << p;
        }
}

TEST_F(MeshTest, TexturedCustomOfOneHundredEightyPolygonsIsBuiltFromThePhoto) {
    TYLO_INITIALIZE(1);
    testing::WriteBmp((folder_ / "PHOTO.BMP").string(), 40, 30, Ramp);
    World world("PHOTO.BMP", window_, 0, 0);
    ShowErrors(world, 1);
    ObjectDescription p = Params(ObjectShape::Custom, 340, 340, 100, 0, 1);
    // 10 x 18 is exactly 180, the largest count accepted, here with a real photo behind it.
    p.Rings = 10;
    p.Sides = 18;
    p.Wrap = true;
    auto build = BuildObject(world, p);
    ASSERT_TRUE(build);
    EXPECT_EQ(build->PolygonCount, 180);
    EXPECT_EQ(Message(), "Successful Load!");
    const ScenePolygon* polygons = build->Polygons.as<ScenePolygon>();
    EXPECT_EQ(polygons[0].Vertices[0].u, 20.0);       // pole at the disc centre
    EXPECT_EQ(polygons[0].Vertices[0].v, 15.0 - 14);  // radius min(20, 15) - 1
    for (int i = 0; i < 180; ++i) {
        EXPECT_EQ(polygons[i].Texture, build->Texture.get());
        EXPECT_EQ(polygons[i].TextureWidth, 40);
        EXPECT_EQ(polygons[i].TextureHeight, 30);
    }
}

TEST_F(MeshTest, SolidCustomHasNoTextureAndFlatMode) {
    World world("X.BMP", window_, 0, 0);
    ObjectDescription p = Params(ObjectShape::Custom, 340, 340, 340);
    p.Rings = 6;
    p.Sides = 6;
    // Wrap and Mirror are set on purpose: on a solid object they must not bring in a texture or a
    // textured mode.
    p.Wrap = true;
    p.Mirror = true;
    auto build = BuildObject(world, p);
    ASSERT_TRUE(build);
    EXPECT_FALSE(build->Texture);
    const ScenePolygon* polygons = build->Polygons.as<ScenePolygon>();
    for (int i = 0; i < build->PolygonCount; ++i) {
        EXPECT_EQ(polygons[i].Texture, nullptr);
        EXPECT_EQ(polygons[i].Mode, MODE_FLAT);
    }
    EXPECT_EQ(platform::PaletteSize(world.Palette.get()), 256u);
}

}  // namespace
}  // namespace klvr
