// Whole frames of Solid objects through the command entry.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/surface.h"
#include "tests/support/test_scene.h"
#include "photo/texture.h"

namespace klvr {
namespace {

using ObjectTest = testing::SceneTest;

uint8_t SurfaceAt(int column, int row) { return FrameSurface().Pixels[row * FrameSurface().Width + column]; }

TEST_F(ObjectTest, SolidCubeFromTheFrontShowsItsFirstFaceInTheTintRamp) {
    World world("X.BMP", window_, 0, 0);
    ASSERT_EQ(LoadObject(world, 1, 0, 0, 0, 4 * 65536), 1);  // red
    ASSERT_EQ(SetView(world, 192, 192, 0, 0, 0), 1);
    Camera pose{};
    pose.z = 485.0f;
    SetCamera(world, pose, false);
    ASSERT_EQ(Redraw(world), 1);
    // Face 0 lies at depth 385: half its side is 100 / (385 tan 22.5) x 96 = 60.2 pixels.
    for (auto [c, r] : {std::pair{96, 96}, std::pair{40, 40}, std::pair{150, 150}}) EXPECT_EQ(SurfaceAt(c, r), 35);
    for (auto [c, r] : {std::pair{96, 30}, std::pair{30, 96}, std::pair{0, 0}, std::pair{191, 191}})
        EXPECT_EQ(SurfaceAt(c, r), 0);
    // Index 35 is tint entry 25: red 100.
    EXPECT_EQ(platform::Screen().pixels[96 * 640 + 96], 100u << 16);
}

TEST_F(ObjectTest, SolidFlatSeenFromBehindIsStillDrawn) {
    World world("X.BMP", window_, 0, 0);
    ASSERT_EQ(LoadObject(world, 0, 0, 0, 0, 2 * 65536), 1);
    ASSERT_EQ(SetView(world, 192, 192, 0, 0, 0), 1);
    Camera pose{};
    pose.z = 485.0f;
    pose.a2 = 3.14159265f;  // turned round about the vertical axis
    SetCamera(world, pose, false);
    ASSERT_EQ(Redraw(world), 1);
    EXPECT_EQ(SurfaceAt(96, 96), 35);
    EXPECT_EQ(SurfaceAt(2, 2), 0);
}

TEST_F(ObjectTest, CustomObjectDrawsInsideItsSilhouetteOnly) {
    World world("X.BMP", window_, 0, 0);
    ASSERT_EQ(LoadObject(world, 2, 0, 12, 340 * 65536 + 340, 7 * 65536 + 10 * 256 + 10), 1);
    ASSERT_EQ(SetView(world, 192, 192, 0, 0, 0), 1);
    Camera pose{};
    pose.z = 485.0f;
    SetCamera(world, pose, false);
    ASSERT_EQ(Redraw(world), 1);
    EXPECT_NE(SurfaceAt(96, 96), 0);
    EXPECT_EQ(SurfaceAt(0, 0), 0);
    EXPECT_EQ(SurfaceAt(191, 0), 0);
    int drawn = 0;
    for (int i = 0; i < 192 * 192; ++i) drawn += FrameSurface().Pixels[i] != 0;
    // A sphere of radius 170 at distance 485 covers a disc of about 0.85 x 96 pixels in radius.
    const double disc = 3.14159 * std::pow(170.0 / std::sqrt(485.0 * 485.0 - 170.0 * 170.0) / 0.41421356 * 96, 2);
    // The inscribed polyhedron of 10 x 10 facets covers somewhat less than the sphere.
    EXPECT_GT(drawn, disc * 0.75);
    EXPECT_LT(drawn, disc);
}

}  // namespace
}  // namespace klvr
