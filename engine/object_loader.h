// Loads an object off the thread that handles events: the photo is read and the polygons built on a
// worker thread, and the finished load is installed into the World on the event thread, between
// frames. One load at a time counts: starting another, or Cancel, drops the one before.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/object_setup.h"
#include "platform/drawing/palette.h"

namespace klvr {

struct World;

// A finished load, not yet in the World.
struct LoadedObject {
    ObjectDescription Object;
    ObjectLoad Load;
    platform::Palette Palette;         // what the load put in the palette slot
    bool PaletteReplaced = false;      // whether it did
    bool PaletteIsPresentation = false;
};

class ObjectLoader {
public:
    ObjectLoader() = default;
    ~ObjectLoader();  // cancels; a load still reading its photo ends on its own, its result dropped
    ObjectLoader(const ObjectLoader&) = delete;
    ObjectLoader& operator=(const ObjectLoader&) = delete;

    // Starts loading `object`, with the photo `fileName` when textured. `lastLoadResult`: what a build
    // without a photo reports (World::LastLoadResult).
    void Start(const ObjectDescription& object, const std::string& fileName, int16_t lastLoadResult);
    // Started, and its result not taken yet.
    bool Pending() const;
    // The finished load, once; nothing while it still runs, or when none was started.
    std::optional<LoadedObject> Take();
    // Waits for the load started last and takes it (runs that must stay deterministic).
    std::optional<LoadedObject> Wait();
    // Waits at most `limit` for it: the finished load, or nothing while it still runs.
    std::optional<LoadedObject> Wait(std::chrono::milliseconds limit);
    void Cancel();

    struct Job;

private:
    std::shared_ptr<Job> job_;
};

// Puts a finished load into the World as a load command does: palette, result report, polygons and
// records, and the camera. The polygon count, or 0 when no object was set up.
int16_t InstallLoadedObject(World& world, LoadedObject loaded);

}  // namespace klvr
