/*
 * Picks the next photo of a folder in a shuffled order that is computed, not stored. A hash of the
 * photo's relative path and the cycle's key gives it a place, and the next photo is the one with
 * the lowest place above the last one picked; when none is left, a new key begins a new cycle.
 * PickNextPhoto ties this together: it takes the lock, reads the few numbers of ShuffleState from
 * the state file, lets ChooseNextPhoto walk the folder once, and replaces the file before the lock
 * goes.
 */
#include "shell/photo_library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "imagelib/image_names.h"

namespace klvr {

namespace {

// Deeper than any real library; a bound for trees made to be endless.
constexpr int kMaxDepth = 64;

constexpr const char* kStateFile = "shuffle";
constexpr const char* kLockFile = "shuffle.lock";
constexpr const char* kTemporaryPrefix = ".shuffle.tmp-";
constexpr const char* kStateMagic = "klvr-shuffle 1";
constexpr size_t kMaxStateBytes = 256;
// Savers started together wait for each other's pick, never for ever.
constexpr auto kLockPatience = std::chrono::seconds(2);

std::string& StateFolderOverride() {
    static std::string folder;
    return folder;
}

bool IsDotName(const char* name) { return name[0] == '.'; }

// FNV-1a: the photo's identity in the shuffle.
uint64_t PathHash(std::string_view path) {
    // Only the path counts, not the content: a renamed photo is a new one to the shuffle, and two
    // copies are two photos.
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : path) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// The splitmix64 finaliser: every bit of the input moves every bit of the output.
uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

constexpr uint64_t kTailPlace = UINT64_MAX;

// A photo's place in the cycle of `key`: 1 to 2^63, the tail photo after all others.
uint64_t Place(uint64_t key, uint64_t tail, uint64_t photo) {
    if (tail != 0 && photo == tail) return kTailPlace;
    // Never 0, so a Last of 0 lies below every photo, and never as high as kTailPlace, which stays
    // above all ordinary places.
    return (Mix(Mix(photo ^ key) + key) >> 1) + 1;
}

struct Best {
    bool found = false;
    uint64_t place = 0;
    uint64_t photo = 0;
    std::string path;

    void Offer(uint64_t p, uint64_t h, std::string_view relative) {
        if (found && p >= place) return;
        found = true;
        place = p;
        photo = h;
        path.assign(relative);
    }
};

// Makes the folder and, when missing, the folders above it, each for its owner only.
bool EnsureFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !EnsureFolder(folder.substr(0, slash))) return false;
    // EEXIST is success: another saver may have made the folder since the stat.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Holds the pick's lock file while it lives; the kernel lets it go if the process dies.
class StateLock {
public:
    explicit StateLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        const auto until = std::chrono::steady_clock::now() + kLockPatience;
        // A blocking flock has no time limit, so it is tried without blocking, a millisecond
        // apart. After two seconds, or on an error other than a busy lock or a signal, held_ stays
        // false and the caller goes on without it.
        while (!(held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0)) {
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~StateLock() {
        // Closing the descriptor also drops the lock. The file itself stays, because removing it
        // could leave two savers each holding a lock on a different file.
        if (fd_ >= 0) ::close(fd_);
    }
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// The state file's text; empty when it is missing, not a regular file or too long to be ours.
std::string ReadStateText(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name; the check after fstat then
    // turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= off_t(kMaxStateBytes)) {
        // One byte more than allowed, so that a file grown since fstat shows as too long instead
        // of being read cut off.
        char buffer[kMaxStateBytes + 1];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 && size_t(n) <= kMaxStateBytes) text.assign(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

// Temporary files of writers that were killed; only called while the lock is held.
void RemoveLeftTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, kTemporaryPrefix, std::strlen(kTemporaryPrefix)) == 0)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::closedir(dir);
}

// Replaces the state file at once: a temporary file beside it, then a rename.
void WriteStateText(const std::string& folder, const std::string& text) {
    RemoveLeftTemporaries(folder);
    std::string temporary = folder + "/" + kTemporaryPrefix + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    // The close comes first so that it runs in every case; the rename follows only a full write
    // and a successful close. On failure the old state stays and the temporary file goes.
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), (folder + "/" + kStateFile).c_str()) != 0)
        ::unlink(temporary.c_str());
}

}  // namespace

bool HasPhotoExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    // The names the image library reads (lower case there), in any case.
    for (std::string_view known : tylo::kImageExtensions) {
        if (known.size() != extension.size()) continue;
        size_t i = 0;
        while (i < known.size() && (extension[i] >= 'A' && extension[i] <= 'Z' ? char(extension[i] + 32) : extension[i]) == known[i])
            ++i;
        if (i == known.size()) return true;
    }
    return false;
}

bool WalkPhotos(const std::string& folder, bool subfolders, const std::function<void(std::string_view)>& visit) {
    const int root = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return false;
    // Device and inode of each folder entered: a link back up the tree, or a second way to the
    // same folder, does not get it walked twice.
    std::set<std::pair<dev_t, ino_t>> walked;
    struct Pending {
        std::string relative;  // "" or "a/b/"
        int depth;
    };
    // A stack instead of recursion: besides the root only one folder is open at a time, however
    // deep the tree. The order of visits does not matter to the shuffle, which compares places.
    std::vector<Pending> pending{{std::string(), 0}};
    std::string path;
    bool readable = false;
    while (!pending.empty()) {
        Pending current = std::move(pending.back());
        pending.pop_back();
        const int fd = ::openat(root, current.relative.empty() ? "." : current.relative.c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !walked.insert({st.st_dev, st.st_ino}).second) {
            ::close(fd);
            continue;
        }
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        // Only the root decides the result; a subfolder that cannot be opened is skipped.
        if (current.depth == 0) readable = true;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            if (IsDotName(name)) continue;  // hidden, and "." and ".."
            const bool photoName = HasPhotoExtension(name);
            bool file = entry->d_type == DT_REG;
            bool folderEntry = entry->d_type == DT_DIR;
            // Links, and file systems that give no type, need a stat, which follows the link; a
            // dangling one is skipped. The stat is spared when neither a photo nor a folder to
            // enter could come of it.
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
                if (!photoName && !subfolders) continue;
                struct stat target {};
                if (::fstatat(::dirfd(dir), name, &target, 0) != 0) continue;
                file = S_ISREG(target.st_mode);
                folderEntry = S_ISDIR(target.st_mode);
            }
            if (file && photoName) {
                path.assign(current.relative).append(name);
                visit(path);
            } else if (folderEntry && subfolders && current.depth < kMaxDepth) {
                pending.push_back({current.relative + name + "/", current.depth + 1});
            }
        }
        ::closedir(dir);
    }
    ::close(root);
    return readable;
}

uint64_t LibraryFingerprint(const std::string& folder, bool subfolders) {
    char resolved[PATH_MAX];
    // The real path makes other spellings of the folder, and links to it, the same library; with
    // and without subfolders it counts as two.
    const std::string where = ::realpath(folder.empty() ? "." : folder.c_str(), resolved) ? resolved : folder;
    return Mix(PathHash(where) ^ (subfolders ? 0x5bd1e995ull : 0));
}

std::string ChooseNextPhoto(const std::string& folder, bool subfolders, ShuffleState& state, uint64_t freshKey,
                            uint64_t* photos) {
    const uint64_t library = LibraryFingerprint(folder, subfolders);
    // One state is kept, for one library: changing to another folder, and back, starts a new cycle
    // each time.
    if (state.Library != library || state.Key == 0) state = ShuffleState{library, freshKey, 0, 0, 0};
    Best next, first;  // in this cycle, and in a new one
    uint64_t count = 0;
    WalkPhotos(folder, subfolders, [&](std::string_view relative) {
        ++count;
        const uint64_t photo = PathHash(relative);
        const uint64_t place = Place(state.Key, state.Tail, photo);
        // With places 10, 20 and 30 and a Last of 20, the 30 is next; after it nothing is higher
        // and `first` begins a new cycle. A photo added meanwhile joins this cycle if its place is
        // above Last, else the next.
        if (place > state.Last) next.Offer(place, photo, relative);
        // The photo that ends this cycle does not begin the next.
        first.Offer(Place(freshKey, state.LastPhoto, photo), photo, relative);
    });
    if (photos) *photos = count;
    if (next.found) {
        state.Last = next.place;
        state.LastPhoto = next.photo;
        return next.path;
    }
    if (!first.found) return {};
    // Tail takes LastPhoto before that is overwritten, matching the places computed for `first`.
    // In a library of one photo the tail is the only candidate, so it is picked again.
    state.Tail = state.LastPhoto;
    state.Key = freshKey;
    state.Last = first.place;
    state.LastPhoto = first.photo;
    return first.path;
}

std::string FormatShuffleState(const ShuffleState& s) {
    char text[kMaxStateBytes];
    std::snprintf(text, sizeof text, "%s %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n",
                  kStateMagic, s.Library, s.Key, s.Last, s.LastPhoto, s.Tail);
    return text;
}

bool ParseShuffleState(std::string_view text, ShuffleState& state) {
    const std::string_view magic = kStateMagic;
    if (text.substr(0, magic.size()) != magic) return false;
    text.remove_prefix(magic.size());
    uint64_t fields[5] = {};
    for (uint64_t& field : fields) {
        if (text.size() < 17 || text[0] != ' ') return false;
        uint64_t value = 0;
        for (size_t i = 1; i <= 16; ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return false;
            value = value << 4 | uint64_t(digit);
        }
        field = value;
        text.remove_prefix(17);
    }
    // Nothing may follow the newline, and a text cut short fails; state is written only once
    // everything has been read.
    if (text != "\n") return false;
    state = ShuffleState{fields[0], fields[1], fields[2], fields[3], fields[4]};
    return true;
}

std::string PickStateFolder() {
    if (!StateFolderOverride().empty()) return StateFolderOverride();
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // A relative path is ignored and the next choice tried; with no usable folder the empty result
    // makes PickNextPhoto work without a state file.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/klvr";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/klvr";
    return {};
}

void SetPickStateFolder(const std::string& folder) { StateFolderOverride() = folder; }

uint64_t FreshShuffleKey() {
    static std::mutex lock;
    static std::mt19937_64 generator = [] {
        std::vector<uint32_t> seeds;
        try {
            std::random_device device;  // /dev/urandom on Linux
            for (int i = 0; i < 4; ++i) seeds.push_back(device());
        } catch (...) {
            // No device: the clocks and the process id still differ from start to start.
        }
        const auto now = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
        const auto tick = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        for (uint64_t v : {now, tick, uint64_t(::getpid())}) {
            seeds.push_back(uint32_t(v));
            seeds.push_back(uint32_t(v >> 32));
        }
        std::seed_seq sequence(seeds.begin(), seeds.end());
        return std::mt19937_64(sequence);
    }();
    // Picks may run on several threads: the language guards the construction of the static
    // generator, but its later use needs this lock.
    const std::lock_guard<std::mutex> guard(lock);
    uint64_t key = 0;
    while (key == 0) key = generator();  // 0 marks no state
    return key;
}

std::string PickNextPhoto(const std::string& folder, bool subfolders, uint64_t* photos) {
    const std::string stateFolder = PickStateFolder();
    const uint64_t freshKey = FreshShuffleKey();
    ShuffleState state;
    // Without a folder for the state each pick starts from a fresh key, so a photo may repeat
    // before the others were shown.
    if (stateFolder.empty() || !EnsureFolder(stateFolder))
        return ChooseNextPhoto(folder, subfolders, state, freshKey, photos);
    // Taken before the read and kept until after the write, so that two savers holding it in turn
    // do not start from the same state and pick the same photo.
    const StateLock lock(stateFolder + "/" + kLockFile);
    const std::string statePath = stateFolder + "/" + kStateFile;
    if (!ParseShuffleState(ReadStateText(statePath), state)) state = ShuffleState{};
    const std::string chosen = ChooseNextPhoto(folder, subfolders, state, freshKey, photos);
    // Without the lock another saver may be writing: the pick stands, the file stays theirs.
    if (!chosen.empty() && lock.held()) WriteStateText(stateFolder, FormatShuffleState(state));
    return chosen;
}

}  // namespace klvr
