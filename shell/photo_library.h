// The random pick over a photo library: a walk over a folder (and, when asked, its subfolders), and
// a shuffle that shows every photo once before any photo comes again, kept between starts in a
// small state file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace klvr {

// True when the name ends in an extension of a photo kind the library reads (any case).
bool HasPhotoExtension(std::string_view name);

// Calls `visit` with the path relative to `folder` ("a.jpg", "2024/Summer/b.png") of every regular
// file with a photo extension. Hidden files and folders are skipped; unreadable folders are passed
// over; a folder reached twice (a symbolic-link loop) is walked once. The order is the file
// system's. Returns false when `folder` itself cannot be read.
bool WalkPhotos(const std::string& folder, bool subfolders, const std::function<void(std::string_view)>& visit);

// Where the shuffle stands. Each cycle has a key; a photo's place in the cycle is a keyed hash of
// its relative path, so the cycle is a random order of the library that needs no list of it: the
// next photo is the one with the smallest place after the last one shown.
struct ShuffleState {
    uint64_t Library = 0;   // which folder, and whether with subfolders
    uint64_t Key = 0;       // this cycle's key
    uint64_t Last = 0;      // place of the photo shown last; 0 before the first of the cycle
    uint64_t LastPhoto = 0;  // hash of that photo's path
    uint64_t Tail = 0;      // hash of the photo that ended the cycle before: last in this one
};

// The fingerprint of a library: its folder and the subfolder choice.
uint64_t LibraryFingerprint(const std::string& folder, bool subfolders);

// The walk and the choice: the next photo of the shuffle, or of a new cycle under `freshKey` when
// this one is over (or the state belongs to another library). Updates `state`; empty when the
// folder holds no photo. `photos` receives the number of photos seen.
std::string ChooseNextPhoto(const std::string& folder, bool subfolders, ShuffleState& state, uint64_t freshKey,
                            uint64_t* photos = nullptr);

// The state file: its text form, strict, so that a damaged file reads as no state.
std::string FormatShuffleState(const ShuffleState& state);
bool ParseShuffleState(std::string_view text, ShuffleState& state);

// The folder of the shuffle state: $XDG_STATE_HOME/klvr, or ~/.local/state/klvr. Tests and tools
// may name another (empty: the usual one).
std::string PickStateFolder();
void SetPickStateFolder(const std::string& folder);

// A new cycle's key from a generator of the pick's own (the sparkles keep theirs).
uint64_t FreshShuffleKey();

// The next photo of the library of `folder`, the state read and written under a lock, so that
// savers started together (one per monitor) take successive photos. Without a usable state folder
// the pick is random all the same. Empty when the folder holds no photo. `photos` receives the
// number of photos seen.
std::string PickNextPhoto(const std::string& folder, bool subfolders, uint64_t* photos = nullptr);

}  // namespace klvr
