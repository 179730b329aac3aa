// Many camera poses and surface sizes: the rasteriser never writes outside the surface nor reads
// outside the texture. Meaningful under AddressSanitizer too: the surface and the texture are heap
// blocks, and both carry guard bytes of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/surface.h"
#include "engine/world.h"
#include "geometry/edges.h"
#include "geometry/mesh.h"
#include "geometry/pipeline.h"
#include "geometry/spans.h"
#include "helpers.h"
#include "tests/support/test_scene.h"

namespace klvr {
namespace {

using testing::GuardedSurface;

constexpr uint8_t kBeyond = 1;  // the texture block's spare row; no texel or colour has this value

// Values run from 10 to 245: the remainder is at most 235, so the sum fits a byte. No texel is 0,
// the cleared background, or 1, kBeyond, and the tests can tell all three apart by value alone.
// Texel (47, 35) gives 329 + 455 = 784, remainder 76, value 86.
uint8_t Photo(int u, int v) { return uint8_t(10 + (u * 7 + v * 13) % 236); }

struct Size {
    int width, height;
};
// The shapes range from 8 x 200 to 1000 x 8, so the height to width ratio in the clip planes goes
// from 25 down to 0.008.
const Size kSizes[] = {{4, 4}, {8, 200}, {192, 192}, {320, 240}, {1000, 8}, {64, 64}};

// One object: its polygons, drawn the way the frame cycle draws them.
struct Object {
    std::string name;
    std::vector<ScenePolygon> polygons;
};

// Sets four vertices, so the polygon must have four corners. The far corners get W and H rather
// than W - 1 and H - 1, which puts the edges of the polygon right at the limit of the texture.
void SetWholePhoto(ScenePolygon& p, HGLOBAL texture, int16_t W, int16_t H, int16_t mode, uint16_t flags) {
    const double uv[4][2] = {{0, 0}, {double(W), 0}, {double(W), double(H)}, {0, double(H)}};
    p.Mode = mode;
    p.Flags = flags;
    p.Texture = texture;
    p.TextureWidth = W;
    p.TextureHeight = H;
    for (int k = 0; k < 4; ++k) {
        p.Vertices[k].u = uv[k][0];
        p.Vertices[k].v = uv[k][1];
    }
}

// One face of a cube of side 200 about the origin. The corners of all six faces run in the same
// sense, clockwise from outside in right-handed axes. A new face must keep that order, because a
// polygon seen from behind shows the opposite order on screen.
ScenePolygon Box(int face) {
    static constexpr int kFaces[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}, {{1, -1, 1}, {1, 1, 1}, {1, 1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}},     {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}},
    };
    ScenePolygon p{};
    p.VertexCount = 4;
    // Gives 35, 37 and so on up to 45, clear of both 0 and kBeyond, so a solid face counts as
    // drawn and not as a bad read.
    p.Colour = int16_t(35 + 2 * face);
    for (int k = 0; k < 4; ++k)
        p.Vertices[k] = {100.0 * kFaces[face][k][0], 100.0 * kFaces[face][k][1], 100.0 * kFaces[face][k][2], 0, 0};
    return p;
}

std::vector<Object> Objects(HGLOBAL texture, int16_t W, int16_t H) {
    std::vector<Object> objects;
    struct Variant {
        const char* name;
        int16_t mode;
        uint16_t flags;
    };
    // The fills' every branch: flat, opaque, transparent, stencil from behind, flat from behind, tiled.
    for (Variant v : {Variant{"flat solid", MODE_FLAT, 0x6000}, Variant{"flat textured", MODE_TEXTURED, 0x6000},
                      Variant{"flat stencil", MODE_TEXTURED, 0x5800}, Variant{"flat two-sided", MODE_TEXTURED, 0x4000},
                      Variant{"flat tiled", MODE_TILED, 0x6035}}) {
        Object o{v.name, {Box(0)}};
        // Moves the y = -100 face to y = 0, so the square passes through the object's origin and
        // the poses can see it from either side.
        o.polygons[0].Vertices[0].y = o.polygons[0].Vertices[1].y = o.polygons[0].Vertices[2].y =
            o.polygons[0].Vertices[3].y = 0;
        SetWholePhoto(o.polygons[0], v.mode == MODE_FLAT ? nullptr : texture, W, H, v.mode, v.flags);
        objects.push_back(o);
    }
    // The low byte of 0x08F7 holds the tiling exponents: F masks u with 0x7FFF and 7 masks v with
    // 127. Both masks are wider than the 48 x 36 photo, so masking alone cannot keep the texel
    // index inside it. The 0x35 of the flat tiled variant gives masks 7 and 31, which do fit.
    for (Variant v : {Variant{"cube solid", MODE_FLAT, 0}, Variant{"cube textured", MODE_TEXTURED, 0},
                      Variant{"cube transparent tiled", MODE_TILED, 0x08F7}}) {
        Object o{v.name, {}};
        for (int f = 0; f < 6; ++f) {
            o.polygons.push_back(Box(f));
            SetWholePhoto(o.polygons.back(), v.mode == MODE_FLAT ? nullptr : texture, W, H, v.mode, v.flags);
        }
        objects.push_back(o);
    }
    struct Custom {
        const char* name;
        int rings, sides, wrap, mirror, textured;
        int16_t width, height;
    };
    for (Custom c : {Custom{"custom 10x18 wrapped mirrored", 10, 18, 4, 8, 1, 340, 340},
                     Custom{"custom 2x2", 2, 2, 4, 0, 1, 340, 40}, Custom{"custom 6x6 unwrapped", 6, 6, 0, 0, 1, 40, 340},
                     Custom{"custom 9x20 solid", 9, 20, 4, 8, 0, 340, 340}}) {
        ObjectDescription p;
        p.Shape = ObjectShape::Custom;
        p.SizeX = p.SizeY = c.width;
        p.SizeZ = c.height;
        p.Rings = int16_t(c.rings);
        p.Sides = int16_t(c.sides);
        p.Wrap = c.wrap != 0;
        p.Mirror = c.mirror != 0;
        p.Textured = c.textured != 0;
        // The number of polygons is known once BuildMesh returns, so the vector starts at the
        // maximum and is cut to n afterwards. Without the cut DrawFrame would go through the
        // unused entries too.
        Object o{c.name, std::vector<ScenePolygon>(kMaxCustomPolygons)};
        const int n = c.textured ? BuildMesh(o.polygons.data(), p, MeshTexture{texture, W, H})
                                 : BuildMesh(o.polygons.data(), p, MeshTexture{});
        o.polygons.resize(size_t(n));
        objects.push_back(o);
    }
    return objects;
}

// Poses of every kind: ordinary views, the near plane crossing the object, the object behind the
// viewer, the viewer inside the object, far away, and values no animation produces.
std::vector<Camera> Poses(int count) {
    // The fixed seed makes the pose number in a failure message stand for the same pose on the
    // next run. The draws for one pose do not depend on count, so Poses(400) equals the first 400
    // of Poses(800).
    std::mt19937 random(20240613);
    auto uniform = [&](double lo, double hi) { return float(std::uniform_real_distribution<double>(lo, hi)(random)); };
    std::vector<Camera> poses;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < count; ++i) {
        Camera c{};
        const int kind = i % 8;
        c.a0 = uniform(-7, 7);
        c.a1 = uniform(-7, 7);
        c.a2 = uniform(-7, 7);
        // The placement changes every eight poses, after a full round of kinds, so each kind meets
        // both placements. Pose 17 is kind 1 with 17 / 8 = 2, hence PLACE_EYE; pose 9 is also kind
        // 1, with PLACE_OBJECT.
        c.Placement = (i / 8) % 3 == 2 ? PLACE_EYE : PLACE_OBJECT;
        switch (kind) {
            case 0:  // ordinary
                c.x = uniform(-300, 300), c.y = uniform(-300, 300), c.z = uniform(150, 1500);
                break;
            // The cube reaches 100 units from its centre along an axis and about 173 to a corner,
            // so these distances lie around the point where its nearest part meets the viewer.
            case 1:  // a face near the near plane
                c.x = uniform(-150, 150), c.y = uniform(-150, 150), c.z = uniform(95, 215);
                break;
            case 2:  // behind
                c.x = uniform(-500, 500), c.y = uniform(-500, 500), c.z = uniform(-1500, 0);
                break;
            // At most 60 on each axis keeps the viewer clear of the cube's faces at 100, whatever
            // the rotation.
            case 3:  // inside
                c.x = uniform(-60, 60), c.y = uniform(-60, 60), c.z = uniform(-60, 60);
                break;
            // Angles are rounded to the nearest quarter turn: 2.0 / 1.5708 is 1.27, which becomes
            // 1 and gives 1.5708. With x and y within 2 units, the side faces then shrink to
            // slivers on screen.
            case 4:  // grazing, edge-on faces
                c.x = uniform(-2, 2), c.y = uniform(-2, 2), c.z = uniform(100, 600);
                c.a0 = float(std::round(c.a0 / 1.5707964f) * 1.5707964f);
                c.a1 = float(std::round(c.a1 / 1.5707964f) * 1.5707964f);
                c.a2 = float(std::round(c.a2 / 1.5707964f) * 1.5707964f);
                break;
            case 5:  // beyond the far plane and at the edge of the view
                c.x = uniform(-1e6, 1e6), c.y = uniform(-1e6, 1e6), c.z = uniform(5e5, 2e6);
                break;
            // With no rotation the faces stay square to the axes, and the range of 101 goes just
            // past the faces at 100, so the viewer can be almost on a face, on either side of it.
            case 6:  // very close to the eye: huge screen coordinates
                c.x = uniform(-101, 101), c.y = uniform(-101, 101), c.z = uniform(-101, 101);
                c.a0 = c.a1 = c.a2 = 0;
                break;
            default: {  // values no animation produces
                // 3.4e38 is just under the largest float, so doubling it in float arithmetic gives
                // infinity, while 1e-30 squared drops to zero. 2.0e9 still fits a signed 32-bit
                // integer, but twice that does not.
                const float extremes[] = {1e30f, -1e30f, 3.4e38f, -3.4e38f, inf, -inf, nan, 1e-30f, 0.0f, 2.0e9f};
                c.x = extremes[random() % 10];
                c.y = extremes[random() % 10];
                c.z = extremes[random() % 10];
                if (random() % 2) c.a0 = extremes[random() % 10];
                if (random() % 4 == 0) c.a2 = extremes[random() % 10];
                break;
            }
        }
        poses.push_back(c);
    }
    return poses;
}

// A world with one camera and its view set by hand, without a window or a call to SetView, so
// DrawFrame can aim the same view at a surface of another size.
struct ViewWorld {
    ViewWorld(Size size) : world("X.BMP", nullptr, 0, 0) {
        world.Cameras = platform::GlobalBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(Camera));
        world.CameraCount = 1;
        world.Width = size.width;
        world.Height = size.height;
        world.HalfWidth = int16_t(size.width / 2);
        const double w = size.width, h = size.height;
        // The first pair stays at -1 and 1 and the second is scaled by height over width: 0.75 for
        // 320 x 240, 25 for 8 x 200. w and h are doubles because integer division would turn 240 /
        // 320 into 0.
        const double planes[6] = {-1.0, 1.0, h * (-1.0) / w, h * 1.0 / w, 0.0, 1.0};
        for (int i = 0; i < 6; ++i) world.ClipPlanes[i] = planes[i];
    }
    World world;
};

// Draws one object for one pose into `surface`.
void DrawFrame(const FrameSurfaceRecord& surface, ViewWorld& view, const Object& object,
               std::vector<RasterPolygon>& rasters, ClipPolygon& clip) {
    // Callers write the pose straight into the camera block, so the values derived from its angles
    // must be renewed here, before the first polygon is prepared.
    UpdateCameraTrig(view.world.cameras(), view.world.CameraCount);
    for (size_t i = 0; i < object.polygons.size(); ++i) {
        // clip is scratch space shared by all polygons: PreparePolygon fills it and SetupEdges
        // reads it, so the three calls must finish for one polygon before the next begins. rasters
        // needs at least as many entries as the object has polygons.
        PreparePolygon(view.world.View(), rasters[i], clip, object.polygons[i]);
        SetupEdges(rasters[i], clip);
        DrawPolygon(surface, rasters[i]);
    }
}

// Each pose is drawn twice, on a surface of the view's size and on a larger one. Guard bytes
// reveal stray writes, kBeyond pixels reveal reads past the texture, and comparing the two images
// reveals pixels that the surface's edge changed.
TEST(RasterSweep, NoPoseAndNoSurfaceSizeWritesOutsideTheSurfaceOrReadsOutsideTheTexture) {
    const int16_t W = 48, H = 36;
    const platform::GlobalBlock texture = testing::MakeTexture(W, H, Photo, kBeyond);
    const std::vector<Object> objects = Objects(texture.get(), W, H);
    const std::vector<Camera> poses = Poses(800);
    ClipPolygon clip{};
    // Even if every pixel were drawn, the total would be 127376 pixels over all sizes x 12 objects
    // x 800 poses, about 1.22 billion, which still fits a 32-bit long.
    long drawnPixels = 0;
    constexpr int kMargin = 64;
    for (Size size : kSizes) {
        ViewWorld view(size);
        // The same view drawn into a surface with a margin all round, where nothing needs cutting off:
        // the pixels inside the view must be the same as in the surface of the view's own size.
        GuardedSurface wide(size.width + 2 * kMargin, size.height + 2 * kMargin);
        GuardedSurface surface(size.width, size.height);
        for (const Object& object : objects) {
            // Kept from pose to pose, so anything left over from an earlier pose that affected a
            // later one would also be put to the test.
            std::vector<RasterPolygon> rasters(object.polygons.size());
            for (size_t pose = 0; pose < poses.size(); ++pose) {
                *view.world.cameras() = poses[pose];
                // Clearing to 0, which no texel or box colour uses, lets Count(0) below stand for
                // the pixels left undrawn.
                surface.Clear(0);
                DrawFrame(surface, view, object, rasters, clip);
                ASSERT_TRUE(surface.GuardsIntact())
                    << object.name << " on " << size.width << "x" << size.height << ", pose " << pose;
                ASSERT_EQ(surface.Count(kBeyond), 0)
                    << object.name << " read past its texture on " << size.width << "x" << size.height << ", pose " << pose;
                wide.Clear(0);
                DrawFrame(wide, view, object, rasters, clip);
                ASSERT_TRUE(wide.GuardsIntact());
                for (int row = 0; row < size.height; ++row)
                    for (int col = 0; col < size.width; ++col)
                        ASSERT_EQ(surface.At(col, row), wide.At(col + kMargin, row + kMargin))
                            << object.name << " on " << size.width << "x" << size.height << ", pose " << pose
                            << " at " << col << "," << row;
                drawnPixels += size.width * size.height - surface.Count(0);
            }
        }
    }
    // The sweep draws a good deal: it is not passing by drawing nothing.
    EXPECT_GT(drawnPixels, 1000000);
}

// The same through the engine's own frame cycle and its own surface.
using FrameCycleSweep = testing::SceneTest;

// Runs LoadObject, SetView, SetCamera and Redraw in that order and inspects the pixels of
// FrameSurface after each redraw.
TEST_F(FrameCycleSweep, RealFramesStayInsideTheSurfaceForEveryPose) {
    const int16_t W = 40, H = 30;
    const std::vector<Camera> poses = Poses(400);
    // sizes holds the width in its upper 16 bits and the height in the lower; counts holds the
    // rings above the low byte and the sides in it. 10 * 256 + 18 is 10 rings of 18 sides. In
    // customFlags 4 is wrap and 8 is mirror, so 12 sets both.
    struct Load {
        int kind, customFlags;
        int32_t sizes, counts;
    };
    long drawnPixels = 0;
    for (Size size : kSizes) {
        for (Load load : {Load{0, 0, 0, 0}, Load{1, 0, 0, 0}, Load{2, 12, 340 * 65536 + 340, 10 * 256 + 18},
                          Load{2, 4, 100 * 65536 + 340, 4 * 256 + 7}}) {
            for (bool textured : {false, true}) {
                // A new world for each combination keeps the photo of one run from reaching the
                // next.
                World world("X.BMP", window_, 0, 0);
                ASSERT_EQ(LoadObject(world, load.kind, 0, load.customFlags, load.sizes, 4 * 65536 + load.counts), 1);
                if (textured) {
                    // A synthetic photo in place of the tint: the same polygons with texel coordinates.
                    world.Textures.clear();
                    world.Textures.push_back(testing::MakeTexture(W, H, Photo, kBeyond));
                    world.TextureCount = 1;
                    // The polygons hold just this handle, and the block stays with world.Textures,
                    // so the entry must remain there as long as frames are drawn.
                    HGLOBAL texture = world.Textures[0].get();
                    if (load.kind == 2) {
                        ObjectDescription p;
                        p.Shape = ObjectShape::Custom;
                        p.SizeX = p.SizeY = int16_t(load.sizes >> 16);
                        p.SizeZ = int16_t(load.sizes & 0xFFFF);
                        p.Rings = int16_t(load.counts >> 8);
                        p.Sides = int16_t(load.counts & 0xFF);
                        p.Wrap = (load.customFlags & 4) != 0;
                        p.Mirror = (load.customFlags & 8) != 0;
                        p.Textured = true;
                        // The new polygons overwrite the loaded ones in place and PolygonCount is
                        // not updated, so the rebuilt mesh must have exactly as many polygons as
                        // LoadObject made.
                        ASSERT_EQ(BuildMesh(world.polygons(), p, MeshTexture{texture, W, H}), world.PolygonCount);
                    } else {
                        // Each polygon keeps the flags it was loaded with; the mode, texture and
                        // texel coordinates change.
                        for (int i = 0; i < world.PolygonCount; ++i)
                            SetWholePhoto(world.polygons()[i], texture, W, H, MODE_TEXTURED, world.polygons()[i].Flags);
                    }
                }
                ASSERT_EQ(SetView(world, size.width, size.height, 0, 0, 0), 1);
                ASSERT_EQ(FrameSurface().Width, size.width);
                for (size_t pose = 0; pose < poses.size(); ++pose) {
                    SetCamera(world, poses[pose], false);
                    ASSERT_EQ(Redraw(world), 1);
                    int beyond = 0, background = 0;
                    // Goes through the surface as width x height bytes with no gap between rows,
                    // which is why the size is checked after SetView.
                    for (int i = 0; i < size.width * size.height; ++i) {
                        beyond += FrameSurface().Pixels[i] == kBeyond;
                        background += FrameSurface().Pixels[i] == 0;
                    }
                    ASSERT_EQ(beyond, 0) << "kind " << load.kind << " pose " << pose;
                    drawnPixels += size.width * size.height - background;
                }
            }
        }
    }
    // At most about 408 million pixels could be drawn here, so the limit is low: it catches a
    // sweep that draws next to nothing.
    EXPECT_GT(drawnPixels, 300000);
}

}  // namespace
}  // namespace klvr
