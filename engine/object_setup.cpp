#include "engine/object_setup.h"

#include <utility>
#include <vector>

#include "engine/world.h"
#include "imagelib/tylo.h"
#include "settings/derived.h"
#include "settings/load_report.h"

namespace klvr {

namespace {

// The photo, or the tint palette for a Solid object. False when the photo failed to load.
bool PaintObject(const ObjectDescription& object, ObjectPaint paint, ObjectLoad& load, MeshTexture& texture) {
    if (!object.Textured) {
        paint.Palette.Replace(MakeTintPalette(object.Tint));
        return true;
    }
    PhotoTexture photo;
    load.Code = LoadTexture(paint.FileName, paint.Palette, photo);
    load.PhotoRead = true;
    if (!photo.Pixels) return false;
    load.Build->Texture.reset(photo.Pixels);
    texture = {photo.Pixels, photo.Width, photo.Height};
    return true;
}

// The texture list of a textured object, made before the build so that the old one is replaced only
// with the new polygons (whose texels it holds).
std::vector<platform::GlobalBlock> TextureListFor(World& world, const ObjectDescription& object) {
    std::vector<platform::GlobalBlock> textures;
    world.TextureCount = 0;
    if (object.Textured) {
        textures.resize(1);
        world.TextureCount = 1;
    }
    return textures;
}

// The built polygons and texture move into the World.
void InstallBuild(World& world, ObjectBuild& build, std::vector<platform::GlobalBlock>& textures) {
    world.PolygonCount = build.PolygonCount;
    world.Polygons = std::move(build.Polygons);
    if (!textures.empty()) textures[0] = std::move(build.Texture);
    world.Textures = std::move(textures);
}

// A raster record per polygon and the one camera. False when either cannot be had.
bool AllocateFrameRecords(World& world) {
    world.CameraCount = 1;
    world.RasterRecords = platform::GlobalBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                                          DWORD(world.PolygonCount) * sizeof(RasterPolygon));
    if (!world.RasterRecords) return false;
    world.Cameras = platform::GlobalBlock::Allocate(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                                    DWORD(world.CameraCount) * sizeof(Camera));
    return bool(world.Cameras);
}

// Where every load puts the camera: 500 in front of the object, pitched by a quarter turn.
void SetPendingCamera(World& world) {
    Camera& camera = world.PendingCamera;
    camera.x = 0.0f;
    camera.y = 0.0f;
    camera.z = 500.0f;
    camera.a0 = 0.0f;
    camera.a1 = -1.5707964f;
    camera.a2 = 0.0f;
    camera.Placement = PLACE_OBJECT;
}

}  // namespace

ObjectDescription DescribeShape(ObjectShape shape, bool textured, int16_t tint) {
    ObjectDescription object;
    object.Shape = shape;
    object.Textured = textured;
    object.Tint = tint;
    switch (shape) {
        case ObjectShape::Flat:
            object.SizeX = 200;
            object.SizeY = 0;
            object.SizeZ = 200;
            object.Flags = kTexturedBothSides;
            break;
        case ObjectShape::Cube:
            object.SizeX = object.SizeY = object.SizeZ = 200;
            break;
        case ObjectShape::Custom:
            break;
    }
    return object;
}

std::optional<ObjectDescription> DescribeObject(const SaverSettings& settings) {
    if (settings.Type < 0 || settings.Type > 2) return std::nullopt;
    ObjectDescription object =
        DescribeShape(ObjectShape(settings.Type), settings.Solid == 0, TintFromColor(settings.Color));
    if (object.Shape == ObjectShape::Custom) {
        const Extents extents = ExtentsFromAspect(settings.Aspect);
        object.SizeX = object.SizeY = extents.A;
        object.SizeZ = extents.B;
        object.Rings = int16_t(settings.Rings & 0xFF);
        object.Sides = int16_t(settings.Sides & 0xFF);
        object.Wrap = settings.Wrap != 0;
        object.Mirror = settings.Mirror != 0;
    }
    return object;
}

ObjectLoad LoadObjectParts(const ObjectDescription& object, ObjectPaint paint, int16_t lastLoadResult) {
    ObjectLoad load;
    if (!WithinPolygonLimit(object)) {
        load.Code = IMG_TOO_MANY_POLYS;
        return load;
    }
    load.Build = AllocateObjectBuild(int16_t(PolygonCountOf(object)));
    if (!load.Build) {
        load.Code = IMG_NO_MEMORY;
        return load;
    }
    load.Code = lastLoadResult;
    MeshTexture texture;
    if (!PaintObject(object, paint, load, texture)) {
        load.Build.reset();
        return load;
    }
    BuildMesh(load.Build->Polygons.as<ScenePolygon>(), object, texture);
    return load;
}

namespace {

std::unique_ptr<ObjectBuild> KeepResult(World& world, ObjectLoad& load) {
    if (load.PhotoRead) world.LastLoadResult = load.Code;
    if (world.ReportErrors) ReportLoadResult(load.Code);
    return std::move(load.Build);
}

}  // namespace

std::unique_ptr<ObjectBuild> BuildObject(World& world, const ObjectDescription& object) {
    ObjectLoad load = LoadObjectParts(object, world.Paint(), world.LastLoadResult);
    return KeepResult(world, load);
}

int16_t SetUpObject(World& world, const ObjectDescription& object) {
    // The World's texture count is settled before the load, as the command entry always did.
    TextureListFor(world, object);
    return InstallObject(world, object, LoadObjectParts(object, world.Paint(), world.LastLoadResult));
}

int16_t InstallObject(World& world, const ObjectDescription& object, ObjectLoad load) {
    std::vector<platform::GlobalBlock> textures = TextureListFor(world, object);
    std::unique_ptr<ObjectBuild> build = KeepResult(world, load);
    if (!build) {
        world.TextureCount = 0;
        return 0;
    }
    InstallBuild(world, *build, textures);
    build.reset();

    // Without its raster or camera records the new object cannot be drawn: it must not count as ready.
    world.Ready = 0;
    if (!AllocateFrameRecords(world)) return 0;
    SetPendingCamera(world);
    world.Ready = 1;
    world.Background = 0;  // a load always clears to index 0
    return world.PolygonCount;
}

}  // namespace klvr
