// The object loader: a load made on a worker thread and installed on this one leaves the World as the
// command entry's own load does, byte for byte; a load runs without holding up its caller.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/object_loader.h"
#include "engine/surface.h"
#include "engine/world.h"
#include "imagelib/tylo.h"
#include "platform/drawing/palette.h"
#include "platform/runtime/memory.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/test_scene.h"

namespace klvr {
namespace {

using LoaderTest = testing::SceneTest;

// A 24-bit photo of `width` x `height` in the settings folder: its path.
std::string WritePhoto(const std::filesystem::path& folder, const char* name, int width, int height) {
    fixtures::BmpRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bits = 24;
    // Each channel wraps at 256, so pixel (40, 60) holds 280 & 0xFF = 24 in the top byte, 300 &
    // 0xFF = 44 in the middle one and 0x40 in the low one: 0x182C40. Neighbouring pixels differ in
    // both directions.
    recipe.pixel = [](int x, int y) { return uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | 0x40; };
    const fixtures::Bytes bytes = fixtures::Bmp(recipe);
    const std::string path = (folder / name).string();
    // The stream is a temporary that ends with this statement, so the file is flushed and closed
    // before a loader opens the path. Binary mode keeps the bytes from being changed as line ends.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// What a load leaves: the frame drawn from the load's camera, the palette, the report.
struct Result {
    int16_t loaded = 0;
    // Stays empty when the load, the view or the redraw fails, so two loads that fail alike still
    // compare equal.
    std::vector<uint8_t> frame;
    std::vector<PALETTEENTRY> palette;
    int16_t textures = 0, lastLoadResult = 0;
    std::string message;
};

// The load's own results are read before SetView and Redraw run, and the palette after them, since
// building the surface replaces it. The message comes from the caller, who reads it before any
// drawing.
Result Finish(World& world, int16_t loaded, const std::string& message) {
    Result r;
    r.loaded = loaded;
    r.textures = world.TextureCount;
    r.lastLoadResult = world.LastLoadResult;
    r.message = message;
    if (loaded > 0 && SetView(world, 192, 192, 0, 0, 0) == 1 && Redraw(world) == 1)
        r.frame.assign(FrameSurface().Pixels, FrameSurface().Pixels + FrameSurface().Width * FrameSurface().Height);
    if (world.Palette) {
        // The first resize makes room for 256 entries; the second trims to the number copied, so a
        // 236-entry palette gives 236 and no zero padding is compared.
        r.palette.resize(256);
        r.palette.resize(GetPaletteEntries(world.Palette.get(), 0, 256, r.palette.data()));
    }
    return r;
}

// The sizes must match before the loop, which indexes b by a's length. PALETTEENTRY has no
// operator==, but it is four plain bytes, so memcmp compares the flags along with the colours.
bool Same(const Result& a, const Result& b) {
    if (a.palette.size() != b.palette.size()) return false;
    for (size_t i = 0; i < a.palette.size(); ++i)
        if (std::memcmp(&a.palette[i], &b.palette[i], sizeof(PALETTEENTRY)) != 0) return false;
    return a.loaded == b.loaded && a.frame == b.frame && a.textures == b.textures &&
           a.lastLoadResult == b.lastLoadResult && a.message == b.message;
}

TEST_F(LoaderTest, ALoadOnTheWorkerLeavesTheWorldAsTheCommandEntrysLoad) {
    TYLO_INITIALIZE(1);
    const std::string photo = WritePhoto(folder_, "PHOTO.BMP", 64, 48);
    // Rings times sides gives the polygon count: 10 rings of 10 sides make 100, and the 19 rings
    // of the last case make 190.
    const auto custom = [](bool textured, int16_t rings) {
        ObjectDescription o = DescribeShape(ObjectShape::Custom, textured, 4);
        o.SizeX = o.SizeY = 250;
        o.SizeZ = 340;
        o.Rings = rings;
        o.Sides = 10;
        o.Wrap = o.Mirror = true;
        return o;
    };
    const struct {
        const char* what;
        ObjectDescription object;
        std::string file;
    } cases[] = {
        {"a textured cube", DescribeShape(ObjectShape::Cube, true, 4), photo},
        {"a textured custom object", custom(true, 10), photo},
        {"a solid flat", DescribeShape(ObjectShape::Flat, false, 2), photo},
        {"a missing photo", DescribeShape(ObjectShape::Cube, true, 4), (folder_ / "NONE.BMP").string()},
        {"too many polygons", custom(true, 19), photo},
    };
    // Counted before the first World exists, so a block kept by either way of loading shows up in
    // the case that kept it.
    const long blocks = platform::LiveGlobalBlocks();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the two blocks below, so both Worlds and the loader are gone when the
        // results are compared and the blocks counted.
        Result direct, loaded;
        {
            WritePrivateProfileString(kSection, "Message", "-", SettingsFile());
            World world(c.file.c_str(), window_, 0, 0);
            ShowErrors(world, 1);
            const int16_t done = LoadObject(world, c.object);
            direct = Finish(world, done, Message());
        }
        {
            // The key is set back to "-" before each load; otherwise the report of the direct load
            // could pass for one made by the worker's load.
            WritePrivateProfileString(kSection, "Message", "-", SettingsFile());
            World world(c.file.c_str(), window_, 0, 0);
            ShowErrors(world, 1);
            ObjectLoader loader;
            // The loader gets the description, the path and the last result, not the World itself;
            // the World changes when InstallLoadedObject is called on this thread.
            loader.Start(c.object, c.file, world.LastLoadResult);
            std::optional<LoadedObject> done = loader.Wait();
            // An ASSERT, because the optional is dereferenced below and that is undefined when it
            // is empty.
            ASSERT_TRUE(done);
            EXPECT_FALSE(loader.Pending());
            // This returns a polygon count while LoadObject answers 1, so Finish gets any positive
            // count as 1: a cube's 6 becomes 1.
            const int16_t polygons = InstallLoadedObject(world, std::move(*done));
            const std::string message = Message();
            loaded = Finish(world, polygons > 0 ? 1 : 0, message);
        }
        EXPECT_TRUE(Same(direct, loaded)) << direct.message << " / " << loaded.message;
        EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
    }
}

// The caller goes on while a large photo is read; the result is there once, when it is done.
TEST_F(LoaderTest, StartReturnsAtOnceAndTheResultIsTakenOnce) {
    TYLO_INITIALIZE(1);
    const std::string photo = WritePhoto(folder_, "BIG.BMP", 2000, 1500);  // 9 MB to read and quantise
    ObjectLoader loader;
    EXPECT_FALSE(loader.Take());
    loader.Start(DescribeShape(ObjectShape::Cube, true, 4), photo, 0);
    // The photo is this large so that the worker is still busy when these two lines run.
    EXPECT_TRUE(loader.Pending());
    EXPECT_FALSE(loader.Take());  // still reading
    std::optional<LoadedObject> done;
    // The limit turns a load that never ends into a failed assertion instead of a test that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(done = loader.Take()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->Load.Code, IMG_OK);
    EXPECT_TRUE(done->PaletteReplaced);
    EXPECT_FALSE(loader.Pending());
    EXPECT_FALSE(loader.Take());
}

// A load replaced by another, or cancelled, is dropped, and what it made is freed when it ends.
TEST_F(LoaderTest, AReplacedOrCancelledLoadIsDroppedAndFreesWhatItMade) {
    TYLO_INITIALIZE(1);
    const std::string big = WritePhoto(folder_, "BIG.BMP", 2000, 1500);
    const std::string small = WritePhoto(folder_, "SMALL.BMP", 8, 8);
    const long blocks = platform::LiveGlobalBlocks(), palettes = platform::LivePalettes();
    {
        ObjectLoader loader;
        loader.Start(DescribeShape(ObjectShape::Cube, true, 4), big, 0);
        // The second Start replaces the first while the big photo is being read. The two shapes
        // differ, so a Flat from Wait proves which load was delivered.
        loader.Start(DescribeShape(ObjectShape::Flat, true, 4), small, 0);
        std::optional<LoadedObject> done = loader.Wait();
        ASSERT_TRUE(done);
        EXPECT_EQ(done->Object.Shape, ObjectShape::Flat);
        loader.Start(DescribeShape(ObjectShape::Cube, true, 4), big, 0);
        loader.Cancel();
        EXPECT_FALSE(loader.Pending());
        // After Cancel there is nothing to wait for, so Wait comes back empty instead of blocking
        // until the big photo is read.
        EXPECT_FALSE(loader.Wait());
    }
    // A dropped load may still be running after the loader is destroyed and frees its memory and
    // palette when it ends, so the counts are polled before they are checked.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((platform::LiveGlobalBlocks() != blocks || platform::LivePalettes() != palettes) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(platform::LiveGlobalBlocks(), blocks);
    EXPECT_EQ(platform::LivePalettes(), palettes);
}

}  // namespace
}  // namespace klvr
