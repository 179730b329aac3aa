// The three mesh builders: Flat, Cube and Custom (a surface of revolution).
#pragma once

#include <memory>

#include "geometry/records.h"
#include "platform/memory.h"

namespace klvr {

struct World;

inline constexpr int kMaxCustomPolygons = 180;

struct ObjectBuild {
    int16_t PolygonCount = 0;
    platform::GlobalBlock Polygons;  // PolygonCount ScenePolygon records
    platform::GlobalBlock Texture;   // the photo's pixel block, empty for a Solid object
};

// Each returns the build, or null after reporting why nothing was built.
std::unique_ptr<ObjectBuild> BuildFlatMesh(World& world, MeshParams params);
std::unique_ptr<ObjectBuild> BuildCubeMesh(World& world, MeshParams params);
std::unique_ptr<ObjectBuild> BuildCustomMesh(World& world, MeshParams params);

}  // namespace klvr
