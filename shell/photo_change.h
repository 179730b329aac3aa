// A new photo of the library every so often while the saver runs ("ChangeEvery"): the pick walks
// the library on a thread of its own, ObjectLoader loads the photo off the event thread, and the
// loaded photo is handed over at an object step.
#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "engine/object_loader.h"
#include "platform/runtime/handles.h"

namespace klvr {

// Replaces `name` by the next photo of its folder's shuffle (with the subfolders when asked); false
// (name kept) when the folder holds none. Touches no generator but the pick's own. `photos`
// receives the number of photos in the library.
bool PickLibraryPhoto(std::string& name, bool subfolders, uint64_t* photos = nullptr);

// A photo of the library that does not load (damaged, of a kind the library does not read) gives
// way to the next of the shuffle: at most this many photos are tried for one start or one change,
// and never more than the library holds, so a library of nothing but broken files costs a few loads.
inline constexpr int kPhotoTries = 8;

// How many photos to try in a library of `photos`, and how many picks that may take: a round that
// ends during the tries begins another, which passes the photos tried already (and the one shown)
// again, so twice as many picks always reach every photo of a library within the tries.
inline int PhotoTriesFor(uint64_t photos) { return photos < uint64_t(kPhotoTries) ? int(photos) : kPhotoTries; }
inline int PhotoPicksFor(uint64_t photos) { return 2 * PhotoTriesFor(photos); }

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
    // over what the load made. A photo that does not load is followed by the next of the shuffle
    // (kPhotoTries at most); when none loads, the last failure is handed over, at any pass.
    std::optional<NewPhoto> Poll(DWORD now, bool objectStep);
    // A change is under way: picked or loading.
    bool Busy() const { return picking_.valid() || loader_.Pending(); }
    // The photos this change (or the last) tried to load, in order.
    const std::vector<std::string>& Tried() const { return tried_; }
    // Writes a load's result under "Message" on a thread of its own, so that no pass waits for the file.
    void Report(int16_t code);
    // Waits until the reports asked for are written.
    void FinishReports() const;

private:
    struct Picked {
        std::string FileName;  // empty: the library holds no photo
        uint64_t Photos = 0;
    };

    void Pause(DWORD now) { due_ = now + interval_; }
    void StartPick();
    // The change is over without a new photo: what the last try left, if it failed.
    std::optional<NewPhoto> GiveUp(DWORD now);

    std::string configured_;
    bool subfolders_;
    ObjectDescription object_;
    std::string current_;
    std::string next_;
    DWORD interval_;
    DWORD due_;
    DWORD started_ = 0;
    int triesLeft_ = -1;              // of this change; -1 until the first pick counted the library
    int picksLeft_ = 0;
    std::vector<std::string> tried_;  // this change's photos
    std::optional<NewPhoto> failed_;  // this change's last try, which did not load
    std::future<Picked> picking_;
    std::future<void> reporting_;
    ObjectLoader loader_;
};

}  // namespace klvr
