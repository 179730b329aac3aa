// A new photo of the library every so often while the saver runs ("ChangeEvery"): the pick walks
// the library on a thread of its own, ObjectLoader loads the photo off the event thread, and the
// loaded photo is handed over at an object step.
#pragma once

#include <future>
#include <optional>
#include <string>

#include "engine/object_loader.h"
#include "platform/runtime/handles.h"

namespace klvr {

// Replaces `name` by the next photo of its folder's shuffle (with the subfolders when asked); false
// (name kept) when the folder holds none. Touches no generator but the pick's own.
bool PickLibraryPhoto(std::string& name, bool subfolders);

// Where the loop cannot go on during a load (a backend that does not load in the background:
// headless runs), the photo is taken at the first object step this long after the change was due,
// waiting there for the pick and the load, so that the run's frames do not hang on their speed.
inline constexpr DWORD kFixedChangeDelayMs = 1000;

struct NewPhoto {
    std::string FileName;
    LoadedObject Loaded;  // a failed load too, which leaves the photo shown as it is
};

class PhotoChanger {
public:
    // The library of `configured` (the "FileName" setting), `current` the photo shown now; the
    // first change is due `intervalMs` after `now`.
    PhotoChanger(std::string configured, bool subfolders, const ObjectDescription& object, std::string current,
                 DWORD intervalMs, DWORD now);
    ~PhotoChanger();  // waits for a pick under way; a load is left to the loader
    PhotoChanger(const PhotoChanger&) = delete;
    PhotoChanger& operator=(const PhotoChanger&) = delete;

    // Called on every pass: starts the next pick when due, then its load; at an object step, hands
    // over what the load made.
    std::optional<NewPhoto> Poll(DWORD now, bool objectStep);
    // A change is under way: picked or loading.
    bool Busy() const { return picking_.valid() || loader_.Pending(); }
    // Writes a load's result under "Message" on a thread of its own, so that no pass waits for the file.
    void Report(int16_t code);
    // Waits until the reports asked for are written.
    void FinishReports() const;

private:
    void Pause(DWORD now) { due_ = now + interval_; }

    std::string configured_;
    bool subfolders_;
    ObjectDescription object_;
    std::string current_;
    std::string next_;
    DWORD interval_;
    DWORD due_;
    DWORD started_ = 0;
    std::future<std::string> picking_;
    std::future<void> reporting_;
    ObjectLoader loader_;
};

}  // namespace klvr
