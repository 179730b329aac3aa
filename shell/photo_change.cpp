#include "shell/photo_change.h"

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

bool PickLibraryPhoto(std::string& name, bool subfolders) {
    // The directory part as written, and where it lies (relative names live in the settings folder).
    const auto slash = name.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string searched = platform::ResolvePathIgnoringCase(
        platform::ResolveInWindowsDirectory(directory.empty() ? std::string(".") : directory));
    const std::string chosen = PickNextPhoto(searched, subfolders);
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

std::optional<NewPhoto> PhotoChanger::Poll(DWORD now, bool objectStep) {
    const platform::Backend* backend = platform::CurrentBackend();
    const bool fixed = !backend || !backend->LoadsInBackground();
    if (!Busy()) {
        if (!Reached(now, due_)) return std::nullopt;
        started_ = now;
        picking_ = std::async(std::launch::async, [configured = configured_, subfolders = subfolders_] {
            std::string next = configured;
            return PickLibraryPhoto(next, subfolders) ? next : std::string();
        });
    }
    if (picking_.valid()) {
        if (!fixed && picking_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
        next_ = picking_.get();
        // A library of one photo has nothing new to show.
        if (next_.empty() || next_ == current_) {
            Pause(now);
            return std::nullopt;
        }
        loader_.Start(object_, next_, 0);
    }
    if (!objectStep) return std::nullopt;
    std::optional<LoadedObject> loaded;
    if (fixed) {
        if (!Reached(now, started_ + kFixedChangeDelayMs)) return std::nullopt;
        loaded = loader_.Wait();
    } else {
        loaded = loader_.Take();
    }
    if (!loaded) return std::nullopt;
    Pause(now);
    if (loaded->Load.Build) current_ = next_;
    return NewPhoto{next_, std::move(*loaded)};
}

}  // namespace klvr
