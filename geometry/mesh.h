// The three mesh builders: Flat, Cube and Custom (a surface of revolution).
#pragma once

#include <memory>

#include "geometry/records.h"
#include "photo/texture.h"
#include "platform/runtime/memory.h"

namespace klvr {

inline constexpr int kMaxCustomPolygons = 180;

struct ObjectBuild {
    int16_t PolygonCount = 0;
    platform::GlobalBlock Polygons;  // PolygonCount ScenePolygon records
    platform::GlobalBlock Texture;   // the photo's pixel block, empty for a Solid object
};

// What a build paints the object with: the photo `FileName` when textured, and the palette it replaces.
struct ObjectPaint {
    const char* FileName;
    PaletteSlot Palette;
};

// Each returns the build, or null after reporting why nothing was built.
std::unique_ptr<ObjectBuild> BuildFlatMesh(ObjectPaint paint, MeshParams params);
std::unique_ptr<ObjectBuild> BuildCubeMesh(ObjectPaint paint, MeshParams params);
std::unique_ptr<ObjectBuild> BuildCustomMesh(ObjectPaint paint, MeshParams params);

}  // namespace klvr

namespace klvr::detail {

// Rings x sides after the counts are raised to 2 and the sides made even (full product, no wrap).
int CustomPolygonCount(int rings, int sides);

// Fills the Custom object's polygons for a texture of width x height texels (Solid: null, 0, 0).
// `polygons` has room for CustomPolygonCount records; returns that count, or 0 above the limit.
int FillCustomPolygons(ScenePolygon* polygons, MeshParams params, HGLOBAL texture, int16_t width, int16_t height);

}  // namespace klvr::detail
