#include "engine/object_setup.h"

#include "engine/world.h"
#include "geometry/mesh.h"
#include "settings/derived.h"

namespace klvr {

int16_t SetUpObject(World& world, const LoadRequestBlock& request) {
    // The new list replaces the old one only with the new polygons, so that polygons of an earlier
    // object never point at freed texels.
    std::vector<platform::GlobalBlock> textures;
    world.TextureCount = 0;
    if (request.Textured) {
        textures.resize(1);
        world.TextureCount = 1;
    }

    const ObjectPaint paint = world.Paint();
    MeshParams params{};
    params.Textured = request.Textured;
    params.Tint = request.Tint;
    std::unique_ptr<ObjectBuild> build;
    switch (request.Shape) {
        case 0:
            params.SizeX = 200;
            params.SizeY = 0;
            params.SizeZ = 200;
            params.Flags = int16_t(kTexturedBothSides);
            build = BuildFlatMesh(paint, params);
            break;
        case 1:
            params.SizeX = params.SizeY = params.SizeZ = 200;
            build = BuildCubeMesh(paint, params);
            break;
        case 2:
            params.SizeX = params.SizeY = request.CustomSizeXY;
            params.SizeZ = request.CustomSizeZ;
            params.Rings = request.Rings;
            params.Sides = request.Sides;
            // The bits themselves, not 1: the builder only tests them for zero.
            params.Wrap = int16_t(request.CustomFlags & kCustomWrap);
            params.Mirror = int16_t(request.CustomFlags & kCustomMirror);
            build = BuildCustomMesh(paint, params);
            break;
        default:
            break;
    }
    if (!build) {
        world.TextureCount = 0;
        return 0;
    }

    world.PolygonCount = build->PolygonCount;
    world.Polygons = std::move(build->Polygons);
    if (!textures.empty()) textures[0] = std::move(build->Texture);
    world.Textures = std::move(textures);
    build.reset();

    world.CameraCount = 1;
    // Without its raster or camera records the new object cannot be drawn: it must not count as ready.
    world.Ready = 0;
    world.RasterRecords = platform::GlobalBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                                          DWORD(world.PolygonCount) * sizeof(RasterPolygon));
    if (!world.RasterRecords) return 0;
    world.Cameras = platform::GlobalBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                                    DWORD(world.CameraCount) * sizeof(Camera));
    if (!world.Cameras) return 0;

    world.PendingCamera.x = 0.0f;
    world.PendingCamera.y = 0.0f;
    world.PendingCamera.z = 500.0f;
    world.PendingCamera.a0 = 0.0f;
    world.PendingCamera.a1 = -1.5707964f;
    world.PendingCamera.a2 = 0.0f;
    world.PendingCamera.Placement = PLACE_OBJECT;

    world.Ready = 1;
    world.Background = uint8_t(request.Background);
    return world.PolygonCount;
}

}  // namespace klvr
