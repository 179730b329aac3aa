/*
 * Turns numbered commands into work on one World: sizing the view, loading an object and drawing a
 * frame. SetView gives the World its size and clip planes and a load gives it its records; a
 * render then clears the process-wide surface, prepares, edges and fills each polygon in turn, and
 * presents the result. Packed and direct loads meet in the LoadObject that takes an
 * ObjectDescription. SetCamera sets Dirty, by which Redraw chooses between a new render and
 * showing the surface again.
 */
#include "engine/world.h"

#include <cstring>

#include "engine/object_setup.h"
#include "engine/surface.h"
#include "geometry/edges.h"
#include "geometry/pipeline.h"
#include "geometry/spans.h"
#include "platform/drawing/gdi.h"
#include "platform/runtime/system.h"

namespace klvr {

namespace {

// Reused by every polygon of every frame, so the frame cycle allocates nothing.
ClipPolygon frameClip;

// Both sizes keep their low 16 bits and drop to a multiple of four, so a row fills whole 32-bit
// words: 1022 by 767 becomes 1020 by 764, and SurfaceWords 255 * 764 = 194820. A zero size returns
// 0 with the former Width, Height and planes kept.
int16_t SetViewCommand(World& world, int32_t a, int32_t b) {
    const int32_t w = a & 0xFFFC;
    const int32_t h = b & 0xFFFC;
    world.SurfaceWords = (w / 4) * h;
    if (w == 0 || h == 0) return 0;
    world.HalfWidth = int16_t(w / 2);
    world.Width = w;
    world.Height = h;
    EnsureSurface(world);
    world.ClipPlanes[0] = -1.0;
    world.ClipPlanes[1] = 1.0;
    // The horizontal limits are fixed at -1 and 1, and the vertical ones follow the view's shape:
    // 640 by 480 gives -0.75 and 0.75.
    world.ClipPlanes[2] = h * (-1.0) / w;
    world.ClipPlanes[3] = h * 1.0 / w;
    world.ClipPlanes[4] = 0.0;
    world.ClipPlanes[5] = 1.0;
    return 1;
}

int16_t RenderCommand(World& world) {
    if (!world.Ready) return 0;
    EnsureSurface(world);
    UpdateCameraTrig(world.cameras(), world.CameraCount);
    const FrameSurfaceRecord& surface = FrameSurface();
    if (!surface.Pixels) return 0;
    ClearFrame(surface, world.Background);
    ScenePolygon* polygons = world.polygons();
    RasterPolygon* rasters = world.rasters();
    const FrameView view = world.View();
    for (int i = 0; i < world.PolygonCount; ++i) {
        // The order is binding: PreparePolygon fills frameClip, which the next polygon overwrites,
        // and SetupEdges turns it into the edges that DrawPolygon takes from rasters[i].
        PreparePolygon(view, rasters[i], frameClip, polygons[i]);
        SetupEdges(rasters[i], frameClip);
        DrawPolygon(surface, rasters[i]);
    }
    PresentFrame(world);
    return 1;
}

}  // namespace

World::World(const char* fileName, HWND window, int16_t x, int16_t y) : Window(window), ViewX(x), ViewY(y) {
    if (fileName) FileName = fileName;
}

World::~World() {
    Ready = 0;
    DestroySurface();
    Palette.reset();
    Polygons.reset();
    RasterRecords.reset();
    Cameras.reset();
    Textures.clear();
}

// Only the low byte of `code` selects the command. Without a World, views, renders and loads
// return 0, but WC_PRESENT and unknown codes still return 1.
int16_t WorldCommand(World* world, int code, int32_t a, int32_t b, int32_t c) {
    const int8_t command = int8_t(code & 0xFF);
    switch (command) {
        case WC_SETVIEW:
            return world ? SetViewCommand(*world, a, b) : 0;
        case WC_RENDER:
            return world ? RenderCommand(*world) : 0;
        case WC_PRESENT:
            if (world) {
                EnsureSurface(*world);
                PresentFrame(*world);
            }
            return 1;
        case WC_LOADFLAT:
        case WC_LOADCUBE:
        case WC_LOADCUSTOM:
            return world ? LoadObject(*world, DescribeLoadCommand(command, a, b, c)) : 0;
        default:
            return 1;
    }
}

int16_t LoadObject(World& world, int kind, int textured, int customFlags, int32_t sizes, int32_t tintAndCounts) {
    switch (kind) {
        case 0: return WorldCommand(&world, WC_LOADFLAT, textured, 0, tintAndCounts);
        case 1: return WorldCommand(&world, WC_LOADCUBE, textured, 0, tintAndCounts);
        case 2:
            return WorldCommand(&world, WC_LOADCUSTOM,
                                int32_t((uint32_t(customFlags) << 16) | (uint32_t(textured) & 0xFFFF)), sizes,
                                tintAndCounts);
        default: return 0;
    }
}

ObjectDescription DescribeLoadCommand(int code, int32_t a, int32_t b, int32_t c) {
    // The load codes must stay in ObjectShape's order, as the difference is the shape. For Custom,
    // c = 0x00200C18 means tint 32, 12 rings and 24 sides, and b = 0x00640032 means 100 for SizeX
    // and SizeY and 50 for SizeZ.
    ObjectDescription object =
        DescribeShape(ObjectShape(code - WC_LOADFLAT), (a & 0xFFFF) != 0, int16_t((c >> 16) & 0xFF));
    if (object.Shape == ObjectShape::Custom) {
        const int flags = int((uint32_t(a) >> 16) & 0xFFFF);
        object.Wrap = (flags & kCustomWrap) != 0;
        object.Mirror = (flags & kCustomMirror) != 0;
        object.Rings = int16_t((c >> 8) & 0xFF);
        object.Sides = int16_t(c & 0xFF);
        object.SizeX = object.SizeY = int16_t((uint32_t(b) >> 16) & 0xFFFF);
        object.SizeZ = int16_t(b & 0xFFFF);
    }
    return object;
}

int16_t LoadObject(World& world, const ObjectDescription& object) {
    const HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const int16_t polygons = SetUpObject(world, object);
    SetCursor(previous);
    // A count of zero or less is a failed load, which does not apply PendingCamera. The cursor is
    // restored before this test so that both outcomes get it back.
    if (polygons <= 0) return 0;
    *world.cameras() = world.PendingCamera;
    return 1;
}

int16_t LoadObjectFromSettings(World& world, const SaverSettings& settings) {
    const std::optional<ObjectDescription> object = DescribeObject(settings);
    return object ? LoadObject(world, *object) : 0;
}

int16_t SetView(World& world, int32_t width, int32_t height, int16_t x, int16_t y, int keepPalette) {
    SetActiveWindow(world.Window);
    width &= ~3;
    height &= ~3;
    Rect16& r = world.DestRect;
    if (width != 0 && height != 0) {
        world.ViewX = x;
        world.ViewY = y;
        r = {x, y, int16_t(x + width), int16_t(y + height)};
    } else {
        RECT client{};
        GetClientRect(world.Window, &client);
        r = {int16_t(client.left), int16_t(client.top), int16_t(client.right), int16_t(client.bottom)};
    }
    // The far edge is made even unless both edges are odd, when their distance is even already: 0
    // to 1023 becomes 0 to 1022. ViewWidth keeps that 1022, while WC_SETVIEW cuts the surface to
    // 1020.
    if (!((r.left & 1) && (r.right & 1))) r.right = int16_t(r.right & ~1);
    if (!((r.top & 1) && (r.bottom & 1))) r.bottom = int16_t(r.bottom & ~1);
    world.ViewWidth = r.right - r.left;
    world.ViewHeight = r.bottom - r.top;
    if (!keepPalette) RealizeWorldPalette(world);
    return WorldCommand(&world, WC_SETVIEW, world.ViewWidth, world.ViewHeight, 0);
}

void SetCamera(World& world, const Camera& step, bool relative) {
    if (Camera* camera = world.cameras()) {
        if (relative) {
            camera->x += step.x;
            camera->y += step.y;
            camera->z += step.z;
            camera->a0 += step.a0;
            camera->a1 += step.a1;
            camera->a2 += step.a2;
        } else {
            camera->x = step.x;
            camera->y = step.y;
            camera->z = step.z;
            camera->a0 = step.a0;
            camera->a1 = step.a1;
            camera->a2 = step.a2;
        }
        // Placement is replaced even when the step is relative.
        camera->Placement = step.Placement;
    }
    world.Dirty = 1;
}

int16_t Redraw(World& world) {
    if (world.Dirty) {
        world.Dirty = 0;
        return WorldCommand(&world, WC_RENDER, 0, 0, 0);
    }
    return PresentFrame(world);
}

// Dirty is left alone here, so the new index shows only once something else causes a render.
void SetBackground(World& world, uint8_t index) { world.Background = index; }

void ShowErrors(World& world, int16_t flag) { world.ReportErrors = flag; }

}  // namespace klvr
