// Placement, facing test, projection and clipping of polygons.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/world.h"
#include "geometry/pipeline.h"
#include "helpers.h"

namespace klvr {
namespace {

// A World with one camera and the view geometry of a width x height surface, nothing else.
struct View {
    // Fills in by hand the World fields these tests use. The pose has to be stored before
    // UpdateCameraTrig runs, because the transform works with the stored cosines and sines; a test
    // that changes an angle later must call it again.
    View(int width, int height, Camera pose = {}) : world("X.BMP", nullptr, 0, 0) {
        world.Cameras = platform::GlobalBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(Camera));
        world.CameraCount = 1;
        world.Width = width;
        world.Height = height;
        world.HalfWidth = int16_t(width / 2);
        // Limits for X, Y and Z as multiples of W, lower before upper. X and Y share one pixel
        // scale, half the width, so the Y limits carry the aspect: for 320 x 240 they are -0.75
        // and 0.75, and 0.75 x 160 gives the half height of 120.
        const double planes[6] = {-1.0, 1.0, height * (-1.0) / width, height * 1.0 / width, 0.0, 1.0};
        for (int i = 0; i < 6; ++i) world.ClipPlanes[i] = planes[i];
        *world.cameras() = pose;
        UpdateCameraTrig(world.cameras(), world.CameraCount);
    }
    Camera& camera() { return *world.cameras(); }
    World world;
};

// Angles are in radians: a0 is the roll, a1 the pitch and a2 the yaw. The cosines and sines are
// not filled here; View does that once it has copied the pose.
Camera Pose(float x, float y, float z, uint16_t placement = PLACE_OBJECT, float a0 = 0, float a1 = 0, float a2 = 0) {
    Camera c{};
    c.x = x;
    c.y = y;
    c.z = z;
    c.a0 = a0;
    c.a1 = a1;
    c.a2 = a2;
    c.Placement = placement;
    return c;
}

// Takes at most four corners, since both the uv table and the vertex list are indexed by corner.
// Their order decides which side of the polygon counts as the front.
ScenePolygon Quad(std::initializer_list<std::array<double, 3>> corners, uint16_t flags = 0) {
    ScenePolygon p{};
    p.Mode = MODE_TEXTURED;
    p.VertexCount = int16_t(corners.size());
    p.Flags = flags;
    p.TextureWidth = 64;
    p.TextureHeight = 48;
    const double uv[4][2] = {{0, 0}, {64, 0}, {64, 48}, {0, 48}};
    int k = 0;
    for (auto c : corners) {
        p.Vertices[k] = {c[0], c[1], c[2], uv[k][0], uv[k][1]};
        ++k;
    }
    return p;
}

// Has the corners of a Flat object of size 200. With the flags 0x6000 it also stays visible from
// behind, which the two-sided test relies on.
ScenePolygon FlatSquare() {
    return Quad({{{-100, 0, 100}}, {{100, 0, 100}}, {{100, 0, -100}}, {{-100, 0, -100}}}, 0x6000);
}

TEST(UpdateCameraTrig, StoresFloatCosinesAndSinesOfEveryCamera) {
    World world("X.BMP", nullptr, 0, 0);
    world.Cameras = platform::GlobalBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT, 2 * sizeof(Camera));
    world.CameraCount = 2;
    Camera* c = world.cameras();
    c[0].a0 = 0.25f;
    c[0].a1 = -1.5707964f;
    c[0].a2 = 3.0f;
    c[1].a0 = 1.0f;
    UpdateCameraTrig(world.cameras(), world.CameraCount);
    // The expected value follows the same path as the stored one: the float angle is widened, the
    // cosine taken in double and the result rounded to float. That is what makes an exact
    // comparison possible.
    EXPECT_EQ(c[0].cos0, float(std::cos(double(0.25f))));
    EXPECT_EQ(c[0].sin0, float(std::sin(double(0.25f))));
    EXPECT_EQ(c[0].cos1, float(std::cos(double(-1.5707964f))));
    EXPECT_EQ(c[0].sin1, -1.0f);
    // 3.0f is exact as a double, so 3.0 can be written directly here, unlike 0.25f's neighbour
    // -1.5707964f above.
    EXPECT_EQ(c[0].cos2, float(std::cos(3.0)));
    EXPECT_EQ(c[0].sin2, float(std::sin(3.0)));
    EXPECT_EQ(c[1].sin0, float(std::sin(1.0)));
    // The block starts out zeroed, so a 1 for an angle of zero shows that the second camera was
    // really written.
    EXPECT_EQ(c[1].cos1, 1.0f);
}

TEST(TransformVertex, AllAnglesZeroExchangeYAndZForBothPlacements) {
    struct Case {
        double x, y, z;
    };
    View object(192, 192, Pose(0, 0, 485));
    // An object camera adds its position after the exchange of y and z, an eye camera subtracts it
    // before. The point (3.5, 7.25, -11) therefore becomes (3.5, -11, 492.25) for the first and
    // (3.5, -496, 7.25) for the second.
    View eye(192, 192, Pose(0, 0, 485, PLACE_EYE));
    for (Case c : {Case{100, 0, 100}, Case{-100, -100, -100}, Case{3.5, 7.25, -11}, Case{0, 0, 0}}) {
        ClipVertex out{};
        TransformVertex(object.camera(), {c.x, c.y, c.z, 12, 34}, out);
        EXPECT_EQ(out.CameraX, c.x);
        EXPECT_EQ(out.CameraY, c.z);
        EXPECT_EQ(out.CameraZ, c.y + 485);
        EXPECT_EQ(out.u, 12);
        EXPECT_EQ(out.v, 34);
        TransformVertex(eye.camera(), {c.x, c.y, c.z, 0, 0}, out);
        EXPECT_EQ(out.CameraX, c.x);
        EXPECT_EQ(out.CameraY, c.z - 485);
        EXPECT_EQ(out.CameraZ, c.y);
    }
}

TEST(TransformVertex, RotatesYawThenRollThenPitch) {
    // Yaw a quarter turn: object x turns into object y, which becomes the depth.
    View yaw(192, 192, Pose(0, 0, 0, PLACE_OBJECT, 0, 0, 1.5707964f));
    ClipVertex out{};
    TransformVertex(yaw.camera(), {10, 0, 0, 0, 0}, out);
    // The float 1.5707964 is not exactly a quarter turn, so its cosine is a tiny value other than
    // zero and the comparison needs a tolerance.
    EXPECT_NEAR(out.CameraX, 0, 1e-5);
    EXPECT_NEAR(out.CameraY, 0, 1e-5);
    EXPECT_NEAR(out.CameraZ, 10, 1e-5);
    // Roll a quarter turn: x goes into z (before the exchange), which then shows as screen y.
    View roll(192, 192, Pose(0, 0, 0, PLACE_OBJECT, 1.5707964f, 0, 0));
    TransformVertex(roll.camera(), {10, 0, 0, 0, 0}, out);
    EXPECT_NEAR(out.CameraX, 0, 1e-5);
    EXPECT_NEAR(out.CameraY, 10, 1e-5);
    EXPECT_NEAR(out.CameraZ, 0, 1e-5);
    // The pending camera's pitch of -pi/2 turns object z toward the viewer.
    View pitch(192, 192, Pose(0, 0, 500, PLACE_OBJECT, 0, -1.5707964f, 0));
    TransformVertex(pitch.camera(), {0, 0, 100, 0, 0}, out);
    EXPECT_NEAR(out.CameraY, 0, 1e-4);
    // The point 100 up the z axis turns to 100 nearer, so its depth is 500 - 100 = 400.
    EXPECT_NEAR(out.CameraZ, 400, 1e-4);
    // The eye placement subtracts the position before rotating.
    View eye(192, 192, Pose(10, 0, 0, PLACE_EYE, 0, 0, 1.5707964f));
    TransformVertex(eye.camera(), {20, 0, 0, 0, 0}, out);
    // 20 - 10 leaves 10, which the yaw turns into depth. Rotating first and subtracting afterwards
    // would give a depth of 20.
    EXPECT_NEAR(out.CameraZ, 10, 1e-5);
}

TEST(ProjectVertex, UsesOnlyTheFiveMatrixEntries) {
    double X, Y, Z, W;
    // X and Y pass through unchanged, while Z and W depend on the depth alone. At depth 485 W is
    // about 200.89, the divisor behind the screen positions expected further down.
    ProjectVertex(3, -4, 485, 1, X, Y, Z, W);
    EXPECT_EQ(X, 3);
    EXPECT_EQ(Y, -4);
    EXPECT_EQ(Z, 0.4142140624377116 * 485 + -0.500000603554119);
    EXPECT_EQ(W, 0.41421356243710805 * 485);
    // The near plane Z = 0 lies at z = 1.207106781.
    ProjectVertex(0, 0, 1.207106781, 1, X, Y, Z, W);
    EXPECT_NEAR(Z, 0, 1e-8);
}

TEST(PreparePolygon, FlatSquareAt485FallsAtPlusMinusPoint4978S) {
    View view(192, 192, Pose(0, 0, 485));
    RasterPolygon raster{};
    ClipPolygon clip{};
    PreparePolygon(view.world.View(), raster, clip, FlatSquare());
    // 2 means visible with no clipping needed, 1 means visible after clipping, and 0 means there
    // is nothing to draw.
    EXPECT_EQ(raster.Visible, 2);
    EXPECT_EQ(raster.Flags & POLY_BACKFACING, 0);
    EXPECT_EQ(raster.Flags, 0x6000);
    EXPECT_EQ(raster.Mode, MODE_TEXTURED);
    EXPECT_EQ(raster.TextureWidth, 64);
    ASSERT_EQ(clip.Count, 4);
    EXPECT_EQ(clip.Mask, 0x018F);
    // 100 / 200.89 x 96 is about 47.79 pixels from the centre, 96 being half the surface width.
    const double s = 100 / (485 * 0.41421356243710805) * 96;
    EXPECT_NEAR(s, 0.49778 * 96, 1e-3);
    const double expected[4][2] = {{-s, s}, {s, s}, {s, -s}, {-s, -s}};
    const double invW = 1 / (485 * 0.41421356243710805);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(clip.Vertices[k].ScreenX(), expected[k][0], 1e-9) << k;
        EXPECT_NEAR(clip.Vertices[k].ScreenY(), expected[k][1], 1e-9) << k;
        EXPECT_NEAR(clip.Vertices[k].InvW, invW, 1e-15) << k;
    }
    // After the division u and v are held over W, not as texels: 64 / 200.89 is about 0.319.
    // Multiplying by W gives the texel back.
    EXPECT_NEAR(clip.Vertices[2].u, 64 * invW, 1e-12);
    EXPECT_NEAR(clip.Vertices[2].v, 48 * invW, 1e-12);
}

TEST(PreparePolygon, OnlyTheCubesFrontFaceFacesTheViewerFromStraightAhead) {
    struct Face {
        ScenePolygon polygon;
        bool faces;
    };
    // The faces of the cube in the builder's order. Depth is y + 485, so face 0 at y = -100 is the
    // nearest. The eye lies on the inner side of the planes of the four side faces, so they are
    // turned away even from straight ahead.
    const Face faces[] = {
        {Quad({{{-100, -100, 100}}, {{100, -100, 100}}, {{100, -100, -100}}, {{-100, -100, -100}}}), true},
        {Quad({{{100, -100, 100}}, {{100, 100, 100}}, {{100, 100, -100}}, {{100, -100, -100}}}), false},
        {Quad({{{100, 100, 100}}, {{-100, 100, 100}}, {{-100, 100, -100}}, {{100, 100, -100}}}), false},
        {Quad({{{-100, 100, 100}}, {{-100, -100, 100}}, {{-100, -100, -100}}, {{-100, 100, -100}}}), false},
        {Quad({{{-100, 100, 100}}, {{100, 100, 100}}, {{100, -100, 100}}, {{-100, -100, 100}}}), false},
        {Quad({{{-100, -100, -100}}, {{100, -100, -100}}, {{100, 100, -100}}, {{-100, 100, -100}}}), false},
    };
    View ahead(192, 192, Pose(0, 0, 485));
    // Half a turn of yaw negates x and y, which brings face 2, at y = 100, to the front.
    View turned(192, 192, Pose(0, 0, 485, PLACE_OBJECT, 0, 0, 3.14159265f));
    for (int f = 0; f < 6; ++f) {
        RasterPolygon raster{};
        ClipPolygon clip{};
        PreparePolygon(ahead.world.View(), raster, clip, faces[f].polygon);
        EXPECT_EQ(raster.Visible != 0, faces[f].faces) << f;
        EXPECT_EQ((raster.Flags & POLY_BACKFACING) != 0, !faces[f].faces) << f;
        // Turned round, the back face (2) is the one in front.
        PreparePolygon(turned.world.View(), raster, clip, faces[f].polygon);
        EXPECT_EQ(raster.Visible != 0, f == 2) << f;
    }
}

TEST(PreparePolygon, ATwoSidedPolygonSeenFromBehindStaysVisibleWithTheBackFlag) {
    View behind(192, 192, Pose(0, 0, 485, PLACE_OBJECT, 0, 0, 3.14159265f));
    RasterPolygon raster{};
    raster.Flags = POLY_BACKFACING;  // stale flags from an earlier frame are replaced
    ClipPolygon clip{};
    // The same square without its flags: seen from behind, this one is dropped while the flagged
    // one is kept.
    ScenePolygon oneSided = FlatSquare();
    oneSided.Flags = 0;
    PreparePolygon(behind.world.View(), raster, clip, oneSided);
    EXPECT_EQ(raster.Visible, 0);
    EXPECT_EQ(raster.Flags, POLY_BACKFACING);
    PreparePolygon(behind.world.View(), raster, clip, FlatSquare());
    EXPECT_EQ(raster.Visible, 2);
    EXPECT_EQ(raster.Flags, 0x6000 | POLY_BACKFACING);
    View ahead(192, 192, Pose(0, 0, 485));
    PreparePolygon(ahead.world.View(), raster, clip, FlatSquare());
    // The raster polygon still holds the back flag from the call before, so this also shows that a
    // front view clears it.
    EXPECT_EQ(raster.Flags, 0x6000);
}

TEST(PreparePolygon, APolygonPartlyOffScreenIsClippedToTheViewEdges) {
    // The square then spans x from 50 to 250, or about 40 to 199 pixels at a scale of 160 /
    // 200.89. Its right side passes the edge at 160, while its height of about 80 pixels stays
    // within 120, so the right plane alone cuts it.
    View view(320, 240, Pose(150, 0, 485));
    RasterPolygon raster{};
    ClipPolygon clip{};
    PreparePolygon(view.world.View(), raster, clip, FlatSquare());
    ASSERT_EQ(raster.Visible, 1);
    double maxX = -1e9;
    for (int k = 0; k < clip.Count; ++k) {
        maxX = std::max(maxX, clip.Vertices[k].ScreenX());
        EXPECT_GT(clip.Vertices[k].InvW, 0);
    }
    EXPECT_NEAR(maxX, 160, 1e-9);
}

TEST(PreparePolygon, ANearPlaneCutKeepsEveryVertexInFrontOfTheViewer) {
    // A floor 50 below the eye reaching from depth -100 to 300.
    View view(192, 192, Pose(0, 0, 0));
    RasterPolygon raster{};
    ClipPolygon clip{};
    // Corners behind the viewer have a negative W, and dividing by it would throw them to the
    // opposite side of the screen. The near plane therefore has to cut the polygon before the
    // division.
    PreparePolygon(view.world.View(), raster, clip,
                   Quad({{{-100, -100, -50}}, {{100, -100, -50}}, {{100, 300, -50}}, {{-100, 300, -50}}}, 0x4000));
    ASSERT_NE(raster.Visible, 0);
    for (int k = 0; k < clip.Count; ++k) {
        // The near plane lies at a depth of 1.2071, where W is 0.41421 x 1.2071 = 0.5; the bound
        // sits just below that.
        EXPECT_GT(clip.Vertices[k].W, 0.49) << k;
        EXPECT_LE(std::abs(clip.Vertices[k].ScreenX()), 96 + 1e-6) << k;
        EXPECT_LE(std::abs(clip.Vertices[k].ScreenY()), 96 + 1e-6) << k;
    }
}

// --- Clipping in clip space ---

ClipPolygon ClipSpace(std::initializer_list<std::array<double, 4>> points) {
    ClipPolygon clip{};
    clip.Mask = kClipMaskXYZWUV;
    for (auto p : points) {
        ClipVertex& v = clip.Vertices[clip.Count];
        v = {};
        v.X = p[0];
        v.Y = p[1];
        v.Z = p[2];
        v.W = p[3];
        // u and v grow evenly with the vertex number, so an interpolated value tells where it was
        // cut: u = 7.5 lies three quarters of the way from vertex 0 to vertex 1.
        v.u = 10 * clip.Count;
        v.v = 100 + clip.Count;
        ++clip.Count;
    }
    return clip;
}

// The limits of a square view: X and Y from -W to W, Z from 0 to W.
const double kSquarePlanes[6] = {-1, 1, -1, 1, 0, 1};

TEST(ClipToFrustum, AWhollyInsidePolygonIsUnchanged) {
    // The last vertex lies exactly on the left, lower and near planes. A point on a plane counts
    // as inside, so the polygon still passes as needing no clipping.
    ClipPolygon clip = ClipSpace({{-0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}, {0.5, -0.5, 0.5, 1}, {-1, -1, 0, 1}});
    const ClipPolygon before = clip;
    ClipPolygon scratch{};
    EXPECT_EQ(ClipToFrustum(clip, scratch, kSquarePlanes), 2);
    ASSERT_EQ(clip.Count, 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(clip.Vertices[k].X, before.Vertices[k].X);
        EXPECT_EQ(clip.Vertices[k].u, before.Vertices[k].u);
    }
}

TEST(ClipToFrustum, EveryVertexLeftOfXMinusWClearsThePolygon) {
    // Also outside the top and far planes: only the "all outside one plane" rule decides.
    ClipPolygon clip = ClipSpace({{-2, 5, 0.5, 1}, {-3, 0, 3, 1}, {-1.5, 0, 0.5, 1}});
    ClipPolygon scratch{};
    EXPECT_EQ(ClipToFrustum(clip, scratch, kSquarePlanes), 0);
    EXPECT_EQ(clip.Count, 0);
}

TEST(ClipToFrustum, OnePassEndsInTheCallersBufferWithInterpolatedFields) {
    // A square reaching over X = W: one pass, its result copied back from the scratch buffer.
    ClipPolygon clip = ClipSpace({{-0.5, 0.5, 0.5, 1}, {1.5, 0.5, 0.5, 1}, {1.5, -0.5, 0.5, 1}, {-0.5, -0.5, 0.5, 1}});
    ClipPolygon scratch{};
    EXPECT_EQ(ClipToFrustum(clip, scratch, kSquarePlanes), 1);
    ASSERT_EQ(clip.Count, 4);
    EXPECT_EQ(clip.Mask, kClipMaskXYZWUV);
    // Vertex 0 is kept; the edge 0-1 is cut at X = 1 (t = 0.75): u from 0 to 10 gives 7.5, v 100.75.
    EXPECT_EQ(clip.Vertices[0].X, -0.5);
    EXPECT_EQ(clip.Vertices[1].X, 1.0);
    EXPECT_EQ(clip.Vertices[1].u, 7.5);
    EXPECT_EQ(clip.Vertices[1].v, 100.75);
    EXPECT_EQ(clip.Vertices[2].X, 1.0);
    // Vertices 1 and 2 at X = 1.5 are dropped. The edge from 2 to 3 is cut at X = 1 before vertex
    // 3 itself is added, so the order round the polygon is kept.
    EXPECT_EQ(clip.Vertices[2].Y, -0.5);
    EXPECT_EQ(clip.Vertices[3].X, -0.5);
}

TEST(ClipToFrustum, TwoPassesCutACorner) {
    ClipPolygon clip = ClipSpace({{0, 0, 0.5, 1}, {2, 0, 0.5, 1}, {2, 2, 0.5, 1}, {0, 2, 0.5, 1}});
    ClipPolygon scratch{};
    EXPECT_EQ(ClipToFrustum(clip, scratch, kSquarePlanes), 1);
    ASSERT_EQ(clip.Count, 4);
    // The list starts at (0, 1) because a pass begins with the closing edge, from the last vertex
    // to the first. After the X cut the corners are (0, 0), (1, 0), (1, 2), (0, 2); the Y cut then
    // meets the edge from (0, 2) to (0, 0) first and puts its crossing in front.
    const double expected[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(clip.Vertices[k].X, expected[k][0]) << k;
        EXPECT_EQ(clip.Vertices[k].Y, expected[k][1]) << k;
    }
}

TEST(ClipToFrustum, APolygonOutsideACornerIsClearedByItsPasses) {
    // No single plane has all three corners outside, so the quick rejection does not apply. The X
    // cut leaves (1, 2), (0, 3) and (1, 3), all above Y = 1, and the Y cut then removes
    // everything.
    ClipPolygon clip = ClipSpace({{3, 0, 0.5, 1}, {0, 3, 0.5, 1}, {3, 3, 0.5, 1}});
    ClipPolygon scratch{};
    EXPECT_EQ(ClipToFrustum(clip, scratch, kSquarePlanes), 0);
    EXPECT_EQ(clip.Count, 0);
}

TEST(ClipToPlane, AVertexOnThePlaneStaysAndMakesNoIntersection) {
    // Vertex 0 lies exactly on X = W and the other two inside, so the triangle must come through
    // with three vertices and none doubled.
    ClipPolygon source = ClipSpace({{1, 0, 0.5, 1}, {0, 0.5, 0.5, 1}, {0, -0.5, 0.5, 1}});
    ClipPolygon target{};
    ClipToPlane(source, target, 0, 1, 1);  // X <= W
    ASSERT_EQ(target.Count, 3);
    EXPECT_EQ(target.Vertices[0].X, 1);
    EXPECT_EQ(target.Vertices[0].u, 0);
    // A vertex on the plane next to one outside is kept, and the crossing is made at the vertex itself.
    source = ClipSpace({{0, 0, 0.5, 1}, {1, 0, 0.5, 1}, {2, 1, 0.5, 1}});
    ClipToPlane(source, target, 0, 1, 1);
    ASSERT_EQ(target.Count, 4);
    // The closing edge from (2, 1) to (0, 0) gives (1, 0.5). Then (0, 0) and (1, 0) are kept, and
    // the edge from (1, 0) to (2, 1) is cut at its own start, which adds (1, 0) again. Code that
    // takes the result must cope with such an edge of length zero.
    const double expected[4][2] = {{1, 0.5}, {0, 0}, {1, 0}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(target.Vertices[k].X, expected[k][0]) << k;
        EXPECT_EQ(target.Vertices[k].Y, expected[k][1]) << k;
    }
}

TEST(ClipToPlane, UsesTheWColumnOfItsPlane) {
    // Z <= W with W = 2: the cut of (0..4) lies at Z = 2; the near plane Z >= 0 cuts at 0.
    ClipPolygon source = ClipSpace({{0, 0, -2, 2}, {0, 1, 4, 2}, {0, -1, 4, 2}});
    ClipPolygon target{};
    ClipToPlane(source, target, 2, 1, 1);
    ASSERT_EQ(target.Count, 3);
    for (int k = 0; k < target.Count; ++k) EXPECT_LE(target.Vertices[k].Z, 2 + 1e-12) << k;
    ClipPolygon near{};
    // The arguments are the axis, the sign and the factor of W: a point is kept when sign x
    // coordinate is at most factor x W. With -1 and -0.0 that reads -Z <= 0, which is Z >= 0
    // whatever W is.
    ClipToPlane(target, near, 2, -1, -0.0);
    ASSERT_GT(near.Count, 2);
    for (int k = 0; k < near.Count; ++k) EXPECT_GE(near.Vertices[k].Z, -1e-12) << k;
}

TEST(DivideByW, GivesPixelsFromTheCentreAndTextureValuesOverW) {
    ClipVertex v{};
    v.X = 0.5;
    v.Y = -0.25;
    v.W = 2;
    v.u = 64;
    v.v = 48;
    // Both axes are scaled by the same 96: 0.5 / 2 x 96 = 24 and -0.25 / 2 x 96 = -12. The texture
    // values are divided by W but not scaled.
    DivideByW(v, 96);
    EXPECT_EQ(v.ScreenX(), 24);
    EXPECT_EQ(v.ScreenY(), -12);
    EXPECT_EQ(v.u, 32);
    EXPECT_EQ(v.v, 24);
    EXPECT_EQ(v.InvW, 0.5);
}

}  // namespace
}  // namespace klvr
