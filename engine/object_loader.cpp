/*
 * Runs LoadObjectParts on a worker thread and hands the outcome back through a Job that both
 * threads share. Start launches the worker, which stores its result and sets done under the job's
 * lock; Take or Wait moves the result out and lets the job go. InstallLoadedObject then puts it
 * into the World, on the caller's thread.
 */
#include "engine/object_loader.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/world.h"

namespace klvr {

// The lock guards done and result. The worker handle is used only from the ObjectLoader's side,
// and must be joined or detached before the last reference goes, since destroying a joinable
// std::thread ends the program.
struct ObjectLoader::Job {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::optional<LoadedObject> result;
    std::thread worker;
};

namespace {

// The worker's whole task: it touches nothing but its own copies.
void RunLoad(const std::shared_ptr<ObjectLoader::Job>& job, ObjectDescription object, std::string fileName,
             int16_t lastLoadResult) {
    LoadedObject loaded;
    loaded.Object = object;
    bool untouched = true;  // cleared by the slot's Replace
    loaded.Load = LoadObjectParts(object, ObjectPaint{fileName.c_str(), {loaded.Palette, untouched}}, lastLoadResult);
    loaded.PaletteReplaced = !untouched;
    loaded.PaletteIsPresentation = false;
    // Locked only now, with the load complete, so a Take during the photo read returns without
    // waiting for it.
    std::lock_guard<std::mutex> guard(job->lock);
    job->result = std::move(loaded);
    job->done = true;
    job->finished.notify_all();
}

// Lets go of a job: joined when it is over, else left to end by itself (a photo read cannot be cut
// short); it owns everything it touches.
void Release(std::shared_ptr<ObjectLoader::Job>& job) {
    if (!job) return;
    bool done;
    {
        std::lock_guard<std::mutex> guard(job->lock);
        done = job->done;
    }
    if (done)
        job->worker.join();
    else
        job->worker.detach();
    job.reset();
}

}  // namespace

ObjectLoader::~ObjectLoader() { Cancel(); }

void ObjectLoader::Start(const ObjectDescription& object, const std::string& fileName, int16_t lastLoadResult) {
    Cancel();
    job_ = std::make_shared<Job>();
    job_->worker = std::thread(RunLoad, job_, object, fileName, lastLoadResult);
}

bool ObjectLoader::Pending() const { return job_ != nullptr; }

std::optional<LoadedObject> ObjectLoader::Take() {
    if (!job_) return std::nullopt;
    std::optional<LoadedObject> result;
    {
        std::lock_guard<std::mutex> guard(job_->lock);
        if (!job_->done) return std::nullopt;
        result = std::move(job_->result);
    }
    // Outside the block above, because Release takes the same lock, which is not recursive.
    Release(job_);
    return result;
}

std::optional<LoadedObject> ObjectLoader::Wait() {
    if (!job_) return std::nullopt;
    {
        std::unique_lock<std::mutex> guard(job_->lock);
        job_->finished.wait(guard, [&] { return job_->done; });
    }
    return Take();
}

std::optional<LoadedObject> ObjectLoader::Wait(std::chrono::milliseconds limit) {
    if (!job_) return std::nullopt;
    {
        std::unique_lock<std::mutex> guard(job_->lock);
        // On a timeout the job is kept, so a later Take or Wait can still fetch it.
        if (!job_->finished.wait_for(guard, limit, [&] { return job_->done; })) return std::nullopt;
    }
    return Take();
}

void ObjectLoader::Cancel() { Release(job_); }

int16_t InstallLoadedObject(World& world, LoadedObject loaded) {
    if (loaded.PaletteReplaced) {
        world.Palette = std::move(loaded.Palette);
        world.PaletteIsPresentation = loaded.PaletteIsPresentation;
    }
    const int16_t polygons = InstallObject(world, loaded.Object, std::move(loaded.Load));
    // The camera record may be missing after a failure, so the copy waits for this check.
    if (polygons <= 0) return 0;
    *world.cameras() = world.PendingCamera;
    return polygons;
}

}  // namespace klvr
