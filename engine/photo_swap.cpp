#include "engine/photo_swap.h"

#include <utility>

#include "engine/surface.h"
#include "engine/world.h"

namespace klvr {

int16_t SwapInPhoto(World& world, LoadedObject loaded, const std::string& fileName) {
    if (!world.Ready || !world.cameras()) return 0;
    if (!loaded.Load.Build) {
        if (loaded.Load.PhotoRead) world.LastLoadResult = loaded.Load.Code;
        return 0;
    }
    const Camera camera = *world.cameras();
    const int16_t reports = world.ReportErrors;
    world.ReportErrors = 0;
    const int16_t polygons = InstallLoadedObject(world, std::move(loaded));
    world.ReportErrors = reports;
    if (polygons <= 0) return 0;
    *world.cameras() = camera;
    world.FileName = fileName;
    // The surface's colour table and the presentation palette are made from the photo's palette
    // when the surface is built.
    DestroySurface();
    world.Dirty = 1;
    return polygons;
}

}  // namespace klvr
