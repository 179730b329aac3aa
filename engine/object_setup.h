// Object set-up: the object's description turned into polygons, with its photo (or tint palette)
// loaded on the way and the load's result kept and reported; then the buffers the frame cycle needs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "geometry/mesh.h"
#include "geometry/object.h"
#include "photo/texture.h"
#include "settings/settings.h"

namespace klvr {

struct World;

// The one converter from the settings: Type, Solid, Wrap, Mirror, Aspect, Color, Rings and Sides.
// Nothing for a Type no builder has. The counts keep their low 8 bits, as the load command carries them.
std::optional<ObjectDescription> DescribeObject(const SaverSettings& settings);

// The shape's own sizes and flags (Flat: 200 x 0 x 200, two-sided and textured from behind; Cube:
// 200; Custom: the sizes its caller gives), with the photo or the tint.
ObjectDescription DescribeShape(ObjectShape shape, bool textured, int16_t tint);

// What a build paints the object with: the photo `FileName` when textured, and the palette it replaces.
struct ObjectPaint {
    const char* FileName;
    PaletteSlot Palette;
};

// What one load made: the code to report, whether it is a photo load's, and the build (null when
// nothing was built).
struct ObjectLoad {
    int16_t Code = 0;
    bool PhotoRead = false;
    std::unique_ptr<ObjectBuild> Build;
};

// One load from the description alone, touching nothing but its arguments: the polygon limit, the
// build's records, the photo or the tint palette, then the polygons. A build without a photo reports
// `lastLoadResult`, the code of the last photo load.
ObjectLoad LoadObjectParts(const ObjectDescription& object, ObjectPaint paint, int16_t lastLoadResult);

// LoadObjectParts for the World's photo and palette; the World keeps a photo load's code and reports
// the result while it reports loads. Null when nothing was built.
std::unique_ptr<ObjectBuild> BuildObject(World& world, const ObjectDescription& object);

// Builds the object into the World and makes its raster and camera records: the polygon count, or 0
// when no object was set up.
int16_t SetUpObject(World& world, const ObjectDescription& object);

// The second half of SetUpObject, for a load made elsewhere (ObjectLoader): keeps and reports the
// load's code, then installs its build and makes the records. The polygon count, or 0.
int16_t InstallObject(World& world, const ObjectDescription& object, ObjectLoad load);

}  // namespace klvr
