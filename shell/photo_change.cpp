/*
 * Replaces the shown photo at intervals through Poll, which the caller runs on each pass and which
 * keeps its progress in members. A due change goes from a pick on a thread of its own to a load by
 * loader_ and ends at an object step with a NewPhoto. A photo that fails to load sends it back to
 * the pick until the tries or picks are spent. Either ending sets due_ one interval ahead of that
 * moment, so changes do not overlap.
 */
#include "shell/photo_change.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/runtime/file_open.h"
#include "settings/load_report.h"
#include "platform/ui/framework.h"
#include "platform/runtime/profile.h"
#include "shell/photo_library.h"

namespace klvr {

namespace {

// Whether `now` has reached `moment` on the wrapping millisecond clock.
bool Reached(DWORD now, DWORD moment) { return int32_t(now - moment) >= 0; }

}  // namespace

bool PickLibraryPhoto(std::string& name, bool subfolders, uint64_t* photos) {
    // The directory part as written, and where it lies (relative names live in the settings folder).
    const auto slash = name.find_last_of('/');
    // The slash stays with the directory: "pics/a.jpg" with the pick "b/c.jpg" gives
    // "pics/b/c.jpg". The resolved folder serves only the search, so a relative setting stays
    // relative.
    const std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string searched = platform::ResolvePathIgnoringCase(
        platform::ResolveInWindowsDirectory(directory.empty() ? std::string(".") : directory));
    const std::string chosen = PickNextPhoto(searched, subfolders, photos);
    if (chosen.empty()) return false;
    name = directory + chosen;
    return true;
}

PhotoChanger::PhotoChanger(std::string configured, bool subfolders, const ObjectDescription& object,
                           std::string current, DWORD intervalMs, DWORD now)
    : configured_(std::move(configured)),
      subfolders_(subfolders),
      object_(object),
      current_(std::move(current)),
      interval_(intervalMs),
      due_(now + intervalMs) {}

PhotoChanger::~PhotoChanger() {
    if (picking_.valid()) picking_.wait();
    FinishReports();
}

void PhotoChanger::FinishReports() const {
    if (reporting_.valid()) reporting_.wait();
}

void PhotoChanger::Report(int16_t code) {
    FinishReports();  // one writer at a time, in order
    reporting_ = std::async(std::launch::async, [code] { ReportLoadResult(code); });
}

void PhotoChanger::StartPick() {
    picking_ = std::async(std::launch::async, [configured = configured_, subfolders = subfolders_] {
        Picked picked{configured, 0};
        // A failed pick leaves the configured name in place, which would pass for a photo, so it
        // is cleared.
        if (!PickLibraryPhoto(picked.FileName, subfolders, &picked.Photos)) picked.FileName.clear();
        return picked;
    });
}

std::optional<NewPhoto> PhotoChanger::GiveUp(DWORD now) {
    Pause(now);
    std::optional<NewPhoto> failed = std::move(failed_);
    failed_.reset();
    return failed;
}

std::optional<NewPhoto> PhotoChanger::Poll(DWORD now, bool objectStep) {
    const platform::Backend* backend = platform::CurrentBackend();
    const bool fixed = !backend || !backend->LoadsInBackground();
    if (!Busy()) {
        if (!Reached(now, due_)) return std::nullopt;
        started_ = now;
        triesLeft_ = -1;
        tried_.clear();
        failed_.reset();
        StartPick();
    }
    // Where loads are waited for, every try of this change ends within this call.
    for (;;) {
        if (picking_.valid()) {
            if (!fixed && picking_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
            const Picked picked = picking_.get();
            // The first pick counts the library and sets the budget: 3 photos allow 3 tries and 6
            // picks, 100 photos allow 8 and 16.
            if (triesLeft_ < 0) {
                triesLeft_ = PhotoTriesFor(picked.Photos);
                picksLeft_ = PhotoPicksFor(picked.Photos);
            }
            --picksLeft_;
            // The photo shown, or one this change tried already, is passed over; a library of one
            // photo has nothing new to show.
            const bool passed = picked.FileName == current_ ||
                                std::find(tried_.begin(), tried_.end(), picked.FileName) != tried_.end();
            // A photo not tried before is still loaded when its pick was the last one allowed;
            // here picksLeft_ stops only repeats.
            if (picked.FileName.empty() || triesLeft_ <= 0 || (passed && (picksLeft_ <= 0 || picked.Photos <= 1)))
                return GiveUp(now);
            if (passed) {
                StartPick();
                if (!fixed) return std::nullopt;
                continue;
            }
            --triesLeft_;
            next_ = picked.FileName;
            tried_.push_back(next_);
            loader_.Start(object_, next_, 0);
        }
        if (!objectStep) return std::nullopt;
        std::optional<LoadedObject> loaded;
        if (fixed) {
            // A change begun at 60000 is taken at the first object step from 61000 on. Further
            // tries in this loop find that time reached already.
            if (!Reached(now, started_ + kFixedChangeDelayMs)) return std::nullopt;
            loaded = loader_.Wait();
        } else {
            loaded = loader_.Take();
        }
        if (!loaded) return std::nullopt;
        // A load with neither PhotoRead nor Build is no failed photo: it is handed over without
        // another try, and current_ keeps the old name.
        const bool photoFailed = loaded->Load.PhotoRead && !loaded->Load.Build;
        if (!photoFailed) {
            Pause(now);
            failed_.reset();
            if (loaded->Load.Build) current_ = next_;
            return NewPhoto{next_, std::move(*loaded)};
        }
        failed_ = NewPhoto{next_, std::move(*loaded)};
        if (triesLeft_ <= 0 || picksLeft_ <= 0) return GiveUp(now);
        StartPick();
        if (!fixed) return std::nullopt;
    }
}

}  // namespace klvr
