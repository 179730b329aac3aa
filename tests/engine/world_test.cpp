/*
 * Checks the World through its command entry and through the functions around it: setting the
 * view, loading an object, moving the camera, redrawing and teardown. Objects are described either
 * from packed command arguments or from the saver's settings, and the two descriptions are
 * compared with each other. A redraw needs a successful load and a view first, and it draws again
 * only after the camera has changed. Many tests name a photo that does not exist, which does no
 * harm to solid objects and makes textured ones fail. Platform hooks count live resources and make
 * allocations fail.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/surface.h"
#include "tests/support/test_scene.h"
#include "engine/world.h"
#include "platform/runtime/memory.h"
#include "platform/drawing/palette.h"
#include "platform/runtime/system.h"
#include "platform/drawing/wing.h"
#include "platform/runtime/test_hooks.h"
#include "settings/derived.h"

namespace klvr {
namespace {

using WorldTest = testing::SceneTest;

// Sizes lose their remainder by four, so 194 becomes 192, and the word count is width x height /
// 4: 320 x 240 / 4 = 19200.
TEST_F(WorldTest, SetViewRoundsDownToMultiplesOfFourAndSetsTheClipPlanes) {
    struct Case {
        int32_t a, b;
        int16_t result;
        int32_t width, height, words;
        double p2, p3;
    };
    const Case cases[] = {
        {194, 194, 1, 192, 192, 9216, -1.0, 1.0},
        {320, 240, 1, 320, 240, 19200, -0.75, 0.75},
        {65536 + 64, 64, 1, 64, 64, 1024, -1.0, 1.0},  // only the low 16 bits count
    };
    for (const Case& c : cases) {
        World world("X.BMP", window_, 0, 0);
        EXPECT_EQ(WorldCommand(&world, WC_SETVIEW, c.a, c.b, 0), c.result);
        EXPECT_EQ(world.Width, c.width);
        EXPECT_EQ(world.Height, c.height);
        EXPECT_EQ(world.HalfWidth, c.width / 2);
        EXPECT_EQ(world.SurfaceWords, c.words);
        // The width spans -1 to 1 and the height is scaled by the same factor, so 320 x 240 gives
        // 240 / 320 = 0.75 on either side. These values are exact in binary, so they can be
        // compared with EXPECT_EQ.
        const double planes[6] = {-1.0, 1.0, c.p2, c.p3, 0.0, 1.0};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(world.ClipPlanes[i], planes[i]) << i;
    }
}

TEST_F(WorldTest, SetViewRefusesSizesThatRoundToZeroAndChangesOnlyTheWordCount) {
    // 3 and 2 both round down to 0, once as the width and once as the height.
    for (auto [a, b] : {std::pair{3, 100}, std::pair{100, 2}}) {
        World world("X.BMP", window_, 0, 0);
        // A value other than 0 to start with shows that the refused command still writes the word
        // count, while Width and HalfWidth are left alone.
        world.SurfaceWords = 77;
        EXPECT_EQ(WorldCommand(&world, WC_SETVIEW, a, b, 0), 0);
        EXPECT_EQ(world.SurfaceWords, 0);
        EXPECT_EQ(world.Width, 0);
        EXPECT_EQ(world.HalfWidth, 0);
    }
}

TEST_F(WorldTest, UnknownCodesAnswerOneAndChangeNothing) {
    World world("X.BMP", window_, 0, 0);
    // The low bytes of these codes are 0, 7, 255 and 9, and none of them is a command. The answer
    // 1 therefore does not prove that anything was done.
    for (int code : {0, 7, -1, 0x100 + 9}) {
        EXPECT_EQ(WorldCommand(&world, code, 100, 100, 100), 1) << code;
        EXPECT_EQ(world.Width, 0);
        EXPECT_EQ(world.Ready, 0);
    }
    // Only the low 8 bits select the command: 0x101 is a view command.
    EXPECT_EQ(WorldCommand(&world, 0x101, 64, 64, 0), 1);
    EXPECT_EQ(world.Width, 64);
}

TEST_F(WorldTest, RenderBeforeAnyLoadIsRefused) {
    World world("X.BMP", window_, 0, 0);
    WorldCommand(&world, WC_SETVIEW, 64, 64, 0);
    // The view exists by now, so it is the missing load that makes the render answer 0. Presenting
    // answers 1 all the same, because a World that is not ready is skipped, not refused.
    EXPECT_EQ(WorldCommand(&world, WC_RENDER, 0, 0, 0), 0);
    EXPECT_EQ(WorldCommand(&world, WC_PRESENT, 0, 0, 0), 1);
    EXPECT_EQ(WorldCommand(nullptr, WC_LOADCUBE, 0, 0, 0), 0);
}

// Gives a failed comparison below readable text, since gtest cannot print the fields of an
// ObjectDescription by itself.
std::string Fields(const ObjectDescription& o) {
    return "shape " + std::to_string(int(o.Shape)) + " textured " + std::to_string(o.Textured) + " tint " +
           std::to_string(o.Tint) + " size " + std::to_string(o.SizeX) + "," + std::to_string(o.SizeY) + "," +
           std::to_string(o.SizeZ) + " rings " + std::to_string(o.Rings) + " sides " + std::to_string(o.Sides) +
           " wrap " + std::to_string(o.Wrap) + " mirror " + std::to_string(o.Mirror) + " flags " +
           std::to_string(o.Flags);
}

// In a, the high word holds the flags and the low word tells whether the object is textured. In b,
// the high word is SizeX and SizeY and the low word SizeZ. In c, the high word holds the tint,
// then come a byte of rings and a byte of sides. So 4 * 65536 + 10 * 256 + 5 is tint 4, 10 rings
// and 5 sides. Any low word of a other than 0 means textured, as the 2 in the second case shows.
TEST_F(WorldTest, LoadCommandsUnpackTheirArguments) {
    using enum ObjectShape;
    struct Case {
        const char* what;
        int code;
        int32_t a, b, c;
        ObjectDescription expected;
    };
    const Case cases[] = {
        {"custom", WC_LOADCUSTOM, 12 * 65536 + 1, 250 * 65536 + 340, 4 * 65536 + 10 * 256 + 5,
         {.Shape = Custom, .Textured = true, .Tint = 4, .SizeX = 250, .SizeY = 250, .SizeZ = 340, .Rings = 10,
          .Sides = 5, .Wrap = true, .Mirror = true}},
        // Only Wrap (4) or only Mirror (8); bits beside them and above the low 16 of the arguments count
        // for nothing.
        {"custom, only Wrap", WC_LOADCUSTOM, 4 * 65536 + 0x10000 * 0x10 + 2, 0, 0x7F000000,
         {.Shape = Custom, .Textured = true, .Wrap = true}},
        {"custom, only Mirror", WC_LOADCUSTOM, 8 * 65536 + 0x10000, 0, 0, {.Shape = Custom, .Mirror = true}},
        // Flat and Cube take only Textured and Tint, and have their own sizes.
        {"flat", WC_LOADFLAT, 0, 250 * 65536 + 340, 2 * 65536 + 10 * 256 + 5,
         {.Shape = Flat, .Tint = 2, .SizeX = 200, .SizeY = 0, .SizeZ = 200, .Flags = kTexturedBothSides}},
        {"cube", WC_LOADCUBE, 0x10000 + 1, 0, 7 * 65536,
         {.Shape = Cube, .Textured = true, .Tint = 7, .SizeX = 200, .SizeY = 200, .SizeZ = 200}},
    };
    for (const Case& c : cases) {
        const ObjectDescription got = DescribeLoadCommand(c.code, c.a, c.b, c.c);
        EXPECT_TRUE(got == c.expected) << c.what << ": " << Fields(got) << ", not " << Fields(c.expected);
    }

    // A failed load must leave the World usable: the textured object fails for want of its photo,
    // and the solid flat then loads into the same World.
    World world("MISSING.BMP", window_, 0, 0);
    EXPECT_EQ(WorldCommand(&world, WC_LOADCUSTOM, 12 * 65536 + 1, 250 * 65536 + 340, 4 * 65536 + 10 * 256 + 5), 0);
    EXPECT_EQ(world.Ready, 0);
    EXPECT_EQ(WorldCommand(&world, WC_LOADFLAT, 0, 0, 2 * 65536), 1);
    EXPECT_EQ(world.PolygonCount, 1);
}

TEST_F(WorldTest, LoadFromSettingsDescribesTheObjectsSettings) {
    struct Case {
        // The fields from type to sides go into the settings; those from loaded on are what must
        // come out.
        const char* name;
        int16_t type, solid, wrap, mirror, aspect, color, rings, sides;
        int16_t loaded;
        bool textured, describedWrap, describedMirror;
        int16_t tint, describedRings, describedSides, sizeXY, sizeZ;
    };
    // Each step of Aspect takes 30 off one extent of 340. Positive steps shrink X and Y, so 3
    // gives 340 - 90 = 250; negative ones shrink Z, so -10 gives 340 - 300 = 40. The 300 rings of
    // the first case become 300 & 0xFF = 44.
    const Case cases[] = {
        // Green is tint 2; Aspect 3 is 250 x 340; only the low 8 bits of a count reach the object.
        {"textured custom, photo missing", 2, 0, 1, 0, 3, 1, 300, 6, 0, true, true, false, 2, 44, 6, 250, 340},
        {"solid custom, mirror and wrap", 2, 1, 1, 1, -10, 4, 2, 4, 1, false, true, true, 3, 2, 4, 340, 40},
        {"solid custom, mirror only", 2, 1, 0, 1, 0, 2, 3, 6, 1, false, false, true, 1, 3, 6, 340, 340},
        {"any non-zero flag counts", 2, 1, -3, 7, 1, 5, 2, 2, 1, false, true, true, 7, 2, 2, 310, 340},
    };
    for (const Case& c : cases) {
        World world("MISSING.BMP", window_, 0, 0);
        SaverSettings s{};
        s.Type = c.type;
        s.Solid = c.solid;
        s.Wrap = c.wrap;
        s.Mirror = c.mirror;
        s.Aspect = c.aspect;
        s.Color = c.color;
        s.Rings = c.rings;
        s.Sides = c.sides;
        const std::optional<ObjectDescription> object = DescribeObject(s);
        ASSERT_TRUE(object) << c.name;
        EXPECT_EQ(object->Shape, ObjectShape(c.type)) << c.name;
        EXPECT_EQ(object->Textured, c.textured) << c.name;
        EXPECT_EQ(object->Wrap, c.describedWrap) << c.name;
        EXPECT_EQ(object->Mirror, c.describedMirror) << c.name;
        EXPECT_EQ(object->Tint, c.tint) << c.name;
        EXPECT_EQ(object->Rings, c.describedRings) << c.name;
        EXPECT_EQ(object->Sides, c.describedSides) << c.name;
        EXPECT_EQ(object->SizeX, c.sizeXY) << c.name;
        EXPECT_EQ(object->SizeY, c.sizeXY) << c.name;
        EXPECT_EQ(object->SizeZ, c.sizeZ) << c.name;
        EXPECT_EQ(LoadObjectFromSettings(world, s), c.loaded) << c.name;
        if (c.loaded) {
            // An odd number of sides counts as the even number below it, hence the cleared low
            // bit. 3 rings of 6 sides make 18 polygons.
            EXPECT_EQ(world.PolygonCount, c.describedRings * (c.describedSides & ~1)) << c.name;
        }
    }
    // A solid cube in red: tint 4, six polygons.
    World world("MISSING.BMP", window_, 0, 0);
    SaverSettings cube{};
    cube.Type = 1;
    cube.Solid = 1;
    // Color stays 0 here, which is the red that maps to tint 4.
    const std::optional<ObjectDescription> object = DescribeObject(cube);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->Shape, ObjectShape::Cube);
    EXPECT_EQ(object->Tint, 4);
    ASSERT_EQ(LoadObjectFromSettings(world, cube), 1);
    EXPECT_EQ(world.PolygonCount, 6);
    // A Type no builder has describes nothing and loads nothing.
    cube.Type = 3;
    EXPECT_FALSE(DescribeObject(cube));
    EXPECT_EQ(LoadObjectFromSettings(world, cube), 0);
}

// A description made from the settings and one unpacked from the load command the settings pack into
// are the same object: the command entry is only an adapter.
TEST_F(WorldTest, TheLoadCommandCarriesTheSameObjectTheSettingsDescribe) {
    for (int16_t type : {0, 1, 2})
        for (int16_t aspect : {-10, -3, 0, 4, 10})
            for (int16_t counts : {0, 7, 300}) {
                SaverSettings s{};
                s.Type = type;
                // The settings are derived from the loop variables to mix the flags: 7 makes a
                // solid object, 0 and 300 textured ones, and Wrap is on for Aspect -3 alone.
                s.Solid = int16_t(counts & 1);
                s.Wrap = int16_t(aspect & 1);
                s.Mirror = int16_t(counts > 0);
                s.Aspect = aspect;
                s.Color = int16_t(counts % 6);
                s.Rings = counts;
                s.Sides = int16_t(counts + 3);
                // The optional can be dereferenced unchecked because types 0, 1 and 2 each have a
                // description.
                const ObjectDescription described = *DescribeObject(s);
                const int flags = (s.Wrap ? kCustomWrap : 0) + (s.Mirror ? kCustomMirror : 0);
                const Extents e = ExtentsFromAspect(aspect);
                // The shift is done unsigned, and the low word is the opposite of Solid, since the
                // command carries textured.
                const int32_t a = int32_t((uint32_t(flags) << 16) | uint32_t(s.Solid ? 0 : 1));
                const int32_t b = int32_t(e.A) * 65536 + e.B;
                // Without the mask a large count would spill into the tint: 300 * 256 = 76800 is
                // more than 65536 and would add 1 to it. Masked, 300 rings travel as 44 and 303
                // sides as 47.
                const int32_t c = int32_t(TintFromColor(s.Color)) * 65536 + (s.Rings & 0xFF) * 256 + (s.Sides & 0xFF);
                // Adding the type relies on the codes for flat, cube and custom following each
                // other in that order.
                const ObjectDescription unpacked = DescribeLoadCommand(WC_LOADFLAT + type, a, b, c);
                EXPECT_TRUE(described == unpacked) << type << " " << aspect << " " << counts;
            }
}

TEST_F(WorldTest, SuccessfulLoadCopiesThePendingCameraAndRestoresTheCursor) {
    World world("X.BMP", window_, 0, 0);
    // Taken before the load so that a cursor changed while loading and not put back would be
    // noticed.
    const HCURSOR before = GetCursor();
    ASSERT_EQ(LoadObject(world, 1, 0, 0, 0, 4 * 65536), 1);
    EXPECT_EQ(GetCursor(), before);
    EXPECT_EQ(world.Ready, 1);
    EXPECT_EQ(world.CameraCount, 1);
    EXPECT_EQ(world.PolygonCount, 6);
    const Camera& camera = *world.cameras();
    // No camera has been set, so these are the values the load itself puts in place; the relative
    // steps tested further down start from them.
    EXPECT_EQ(camera.z, 500.0f);
    EXPECT_EQ(camera.a1, -1.5707964f);
    EXPECT_EQ(camera.Placement, PLACE_OBJECT);
    EXPECT_EQ(LoadObject(world, 3, 0, 0, 0, 0), 0);  // no such kind
}

TEST_F(WorldTest, SetViewPlacesTheDestinationAndEvensItsEdges) {
    World world("X.BMP", window_, 0, 0);
    ASSERT_EQ(LoadObject(world, 1, 0, 0, 0, 4 * 65536), 1);
    EXPECT_EQ(SetView(world, 194, 194, 223, 143, 0), 1);
    EXPECT_EQ(world.DestRect.left, 223);
    EXPECT_EQ(world.DestRect.top, 143);
    // The size added is the rounded one: 223 + 192 = 415, not 223 + 194 = 417.
    EXPECT_EQ(world.DestRect.right, 223 + 192 - 0);  // both odd: kept
    EXPECT_EQ(world.DestRect.bottom, 143 + 192);
    EXPECT_EQ(world.ViewWidth, 192);
    EXPECT_EQ(SetView(world, 100, 100, 10, 11, 1), 1);
    EXPECT_EQ(world.DestRect.right, 110);
    EXPECT_EQ(world.DestRect.bottom, 111);  // top and bottom both odd: kept
    EXPECT_EQ(world.ViewHeight, 100);
    EXPECT_EQ(world.Height, 100);
    // A zero size takes the window's client rectangle.
    EXPECT_EQ(SetView(world, 0, 0, 5, 5, 1), 1);
    EXPECT_EQ(world.DestRect.right, 640);
    EXPECT_EQ(world.Width, 640);
}

TEST_F(WorldTest, RedrawDrawsOnlyAfterACameraChangeAndOtherwisePresentsAgain) {
    World world("X.BMP", window_, 0, 0);
    ASSERT_EQ(LoadObject(world, 1, 0, 0, 0, 4 * 65536), 1);
    ASSERT_EQ(SetView(world, 64, 64, 0, 0, 0), 1);
    Camera pose{};
    pose.z = 485.0f;
    SetCamera(world, pose, false);
    ASSERT_EQ(Redraw(world), 1);
    FrameSurface().Pixels[0] = 200;  // a frame drawn again would clear this
    ASSERT_EQ(Redraw(world), 1);
    EXPECT_EQ(FrameSurface().Pixels[0], 200);
    // A relative step of zero leaves the pose as it was and still counts as a change, so the frame
    // is drawn again and the planted pixel is cleared.
    SetCamera(world, Camera{}, true);
    ASSERT_EQ(Redraw(world), 1);
    EXPECT_EQ(FrameSurface().Pixels[0], 0);
}

TEST_F(WorldTest, RelativeCameraStepsAddAndAbsoluteStepsReplace) {
    World world("X.BMP", window_, 0, 0);
    ASSERT_EQ(LoadObject(world, 1, 0, 0, 0, 4 * 65536), 1);
    Camera step{};
    step.z = 25.0f;
    step.a0 = -0.02f;
    step.Placement = PLACE_EYE;
    // Numbers are added, 500 + 25 = 525, and a1 stays as loaded because its step is 0. Placement
    // is not a quantity, so the step's value replaces the old one even here.
    SetCamera(world, step, true);
    EXPECT_EQ(world.cameras()->z, 525.0f);
    EXPECT_EQ(world.cameras()->a0, -0.02f);
    EXPECT_EQ(world.cameras()->a1, -1.5707964f);
    EXPECT_EQ(world.cameras()->Placement, PLACE_EYE);
    EXPECT_EQ(world.Dirty, 1);
    SetCamera(world, step, false);
    EXPECT_EQ(world.cameras()->z, 25.0f);
    // An absolute step also replaces the fields it left at zero, so the loaded a1 is gone.
    EXPECT_EQ(world.cameras()->a1, 0.0f);
}

TEST_F(WorldTest, TeardownFreesEverythingAlsoAfterAFailedLoad) {
    // Counted before either World exists. Each World then ends with its own block, so the checks
    // below compare the state after both teardowns with this one.
    const long blocks = platform::LiveGlobalBlocks(), palettes = platform::LivePalettes();
    const long bitmaps = platform::LiveBitmaps(), dcs = platform::LiveDcs();
    {
        World failed("MISSING.BMP", window_, 0, 0);
        EXPECT_EQ(LoadObject(failed, 1, 1, 0, 0, 0), 0);
        // The failed World gets a view as well, so teardown also runs for one that was given a
        // view without an object.
        SetView(failed, 64, 64, 0, 0, 0);
    }
    {
        World solid("X.BMP", window_, 0, 0);
        ASSERT_EQ(LoadObject(solid, 2, 0, 0, 340 * 65536 + 340, 7 * 65536 + 10 * 256 + 10), 1);
        ASSERT_EQ(SetView(solid, 64, 64, 0, 0, 0), 1);
        SetCamera(solid, Camera{}, true);
        EXPECT_EQ(Redraw(solid), 1);
    }
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
    EXPECT_EQ(platform::LivePalettes(), palettes);
    EXPECT_EQ(platform::LiveBitmaps(), bitmaps);
    EXPECT_EQ(platform::LiveDcs(), dcs);
    // The shared surface must be emptied along with its World, or the next one would find a
    // pointer to freed pixels.
    EXPECT_EQ(FrameSurface().Pixels, nullptr);
}

TEST_F(WorldTest, ALoadThatRunsOutOfMemoryLeavesAWorldThatDrawsSafelyOrNotAtAll) {
    // A cube with 6 polygons replaced by a custom object with 100: a failure part-way must never pair
    // the new polygons with the old, smaller raster records.
    for (long successes = 0; successes < 6; ++successes) {
        // A fresh World for each run, so that the cube is complete before the failure is armed.
        World world("X.BMP", window_, 0, 0);
        ASSERT_EQ(LoadObject(world, 1, 0, 0, 0, 4 * 65536), 1);
        ASSERT_EQ(SetView(world, 64, 64, 0, 0, 0), 1);
        // This many global blocks are still granted and the next request fails, so the loop moves
        // the failure one allocation further each time.
        platform::FailAfter(platform::Resource::GlobalBlock, successes);
        const int16_t result = LoadObject(world, 2, 0, 0, 340 * 65536 + 340, 4 * 65536 + 10 * 256 + 10);
        // Switched off before the redraw, so that only the load has met the failure.
        platform::FailAfter(platform::Resource::GlobalBlock, -1);
        SetCamera(world, Camera{}, true);
        // Either outcome of the load is accepted as long as the two agree: a World that is ready
        // draws and answers 1, one that is not answers 0.
        EXPECT_EQ(Redraw(world), world.Ready) << successes;
        if (result) {
            EXPECT_EQ(world.PolygonCount, 100);
        }
    }
}

}  // namespace
}  // namespace klvr
