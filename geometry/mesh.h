// The three mesh builders, Flat, Cube and Custom (a surface of revolution): from an object's
// description and its loaded texture to polygons. They read no file and report nothing: the engine
// loads the photo and says how the load went.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/object.h"
#include "geometry/records.h"
#include "platform/runtime/memory.h"

namespace klvr {

struct ObjectBuild {
    int16_t PolygonCount = 0;
    platform::GlobalBlock Polygons;  // PolygonCount ScenePolygon records
    platform::GlobalBlock Texture;   // the photo's pixel block, empty for a Solid object
};

// The texture the polygons carry: the photo's block and size, or none for a Solid object (its colours
// come from the tint palette).
struct MeshTexture {
    HGLOBAL Texture = nullptr;
    int16_t Width = 0;
    int16_t Height = 0;
};

// A build of `polygons` zeroed polygon records; null when the record or its block cannot be had.
std::unique_ptr<ObjectBuild> AllocateObjectBuild(int16_t polygons);

// Each fills PolygonCountOf(object) records at `polygons`.
void BuildFlatMesh(ScenePolygon* polygons, const ObjectDescription& object, const MeshTexture& texture);
void BuildCubeMesh(ScenePolygon* polygons, const ObjectDescription& object, const MeshTexture& texture);
void BuildCustomMesh(ScenePolygon* polygons, const ObjectDescription& object, const MeshTexture& texture);

// The builder of the object's shape: returns the polygons filled, 0 (nothing filled) above the limit.
int BuildMesh(ScenePolygon* polygons, const ObjectDescription& object, const MeshTexture& texture);

}  // namespace klvr
