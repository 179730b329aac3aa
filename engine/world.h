// The engine's one scene and its command entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/object_setup.h"
#include "geometry/object.h"
#include "geometry/pipeline.h"
#include "geometry/records.h"
#include "platform/runtime/memory.h"
#include "platform/drawing/palette.h"
#include "settings/settings.h"

namespace klvr {

inline constexpr int WC_SETVIEW = 1;
inline constexpr int WC_RENDER = 2;
inline constexpr int WC_PRESENT = 3;
inline constexpr int WC_LOADFLAT = 4;
inline constexpr int WC_LOADCUBE = 5;
inline constexpr int WC_LOADCUSTOM = 6;

// The photo's colours on the screen at their own brightness (SetBrightness in engine/surface.h).
inline constexpr int16_t kFullBrightness = 256;

struct Rect16 {
    int16_t left, top, right, bottom;
};

struct World {
    World(const char* fileName, HWND window, int16_t x, int16_t y);
    ~World();  // teardown
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    std::string FileName;  // the whole path, as the settings hold it
    uint8_t Ready = 0;
    uint8_t Background = 0;
    int16_t CameraCount = 0;
    int16_t PolygonCount = 0;
    int16_t TextureCount = 0;
    int16_t HalfWidth = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    HWND Window = nullptr;
    platform::Palette Palette;
    bool PaletteIsPresentation = false;  // Palette already holds the merged 256 colours
    Rect16 DestRect = {};
    platform::GlobalBlock Cameras;        // CameraCount Camera records
    platform::GlobalBlock RasterRecords;  // PolygonCount RasterPolygon records
    platform::GlobalBlock Polygons;       // PolygonCount ScenePolygon records
    std::vector<platform::GlobalBlock> Textures;
    double ClipPlanes[6] = {};
    Camera PendingCamera = {};
    int32_t SurfaceWords = 0;
    uint16_t Dirty = 0;
    int32_t ViewWidth = 0;
    int32_t ViewHeight = 0;
    int16_t ViewX = 0;
    int16_t ViewY = 0;
    // The loads' own state, for the World's life: whether results are written under "Message"
    // (ShowErrors), and the code of the last photo load, which a build without a photo reports.
    int16_t ReportErrors = 0;
    int16_t LastLoadResult = 0;
    // How bright the photo's colours show, 0 (black) to kFullBrightness: a change of photo fades
    // them out and in.
    int16_t Brightness = kFullBrightness;

    Camera* cameras() const { return Cameras.as<Camera>(); }
    ScenePolygon* polygons() const { return Polygons.as<ScenePolygon>(); }
    RasterPolygon* rasters() const { return RasterRecords.as<RasterPolygon>(); }

    // What a frame is drawn with, and what a build paints the object with.
    FrameView View() const { return {cameras(), ClipPlanes, HalfWidth}; }
    ObjectPaint Paint() { return {FileName.c_str(), {Palette, PaletteIsPresentation}}; }
};

// The Custom object's flags in the load command.
inline constexpr int kCustomWrap = 4;
inline constexpr int kCustomMirror = 8;

int16_t WorldCommand(World* world, int code, int32_t a, int32_t b, int32_t c);

// What a load command asks for, from its packed arguments (the table of WorldCommand's codes 4 to 6).
ObjectDescription DescribeLoadCommand(int code, int32_t a, int32_t b, int32_t c);

// The command entry's load for callers that pack its arguments: kind 0 Flat, 1 Cube, 2 Custom.
int16_t LoadObject(World& world, int kind, int textured, int customFlags, int32_t sizes, int32_t tintAndCounts);
// Loads and builds the object (wait cursor shown meanwhile) and puts the camera where a load puts it.
int16_t LoadObject(World& world, const ObjectDescription& object);
// The object the settings describe (DescribeObject); 0, with nothing loaded, for an unknown Type.
int16_t LoadObjectFromSettings(World& world, const SaverSettings& settings);
int16_t SetView(World& world, int32_t width, int32_t height, int16_t x, int16_t y, int keepPalette);
void SetCamera(World& world, const Camera& step, bool relative);
int16_t Redraw(World& world);
void SetBackground(World& world, uint8_t index);
void ShowErrors(World& world, int16_t flag);

}  // namespace klvr
