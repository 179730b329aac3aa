// The photo library: the walk over a folder tree, the shuffle and its state file, on temporary trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "imagelib/tylo.h"
#include "shell/photo_library.h"
#include "tests/support/scratch_folder.h"

namespace klvr::testing {
namespace {

namespace fs = std::filesystem;

// Checks the photo library on real folder trees built for each test. Photos lie in lib and the
// shuffle state in state beside it, so the state file is outside the walked tree. Touch writes
// one-byte files, since picks here depend on names and file kinds, not on image data. Walk gathers
// what WalkPhotos reports, and Starts carries a ShuffleState through ChooseNextPhoto; later tests
// call PickNextPhoto, where the state passes between calls through its file. SetUp names the state
// folder before a pick can run, and TearDown clears it before the tree goes.
class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeScratchFolder("klvr-library");
        SetPickStateFolder((root_ / "state").string());
    }
    void TearDown() override {
        SetPickStateFolder("");
        std::error_code error;
        // An ordinary user cannot list a folder without permissions, so remove_all would leave it
        // and its content behind. The error code keeps a failure from throwing out of the
        // teardown.
        for (const fs::path& p : locked_) fs::permissions(p, fs::perms::owner_all, error);
        fs::remove_all(root_, error);
    }

    fs::path Touch(const fs::path& relative) {
        const fs::path p = root_ / "lib" / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p;
    }
    std::string Library() const { return (root_ / "lib").string(); }

    std::set<std::string> Walk(bool subfolders) {
        std::set<std::string> seen;
        EXPECT_TRUE(WalkPhotos(Library(), subfolders, [&](std::string_view p) {
            // A set alone would hide a photo reported twice, so the insert itself has to succeed.
            // The view is copied because the set outlives the callback that receives it.
            EXPECT_TRUE(seen.insert(std::string(p)).second) << "twice: " << p;
        }));
        return seen;
    }

    // Every pick of `count` starts, the state going through its file form between them.
    std::vector<std::string> Starts(int count, ShuffleState& state, std::mt19937_64& keys, bool subfolders = true) {
        std::vector<std::string> picks;
        for (int i = 0; i < count; ++i) {
            // Parsing into a fresh object and copying it back afterwards means that only what the
            // text form carries can reach the next pick.
            ShuffleState read;
            EXPECT_TRUE(ParseShuffleState(FormatShuffleState(state), read));
            // Setting the lowest bit makes the key odd, so it cannot be zero whatever the
            // generator returns.
            picks.push_back(ChooseNextPhoto(Library(), subfolders, read, keys() | 1));
            state = read;
        }
        return picks;
    }

    fs::path root_;
    std::vector<fs::path> locked_;
};

TEST_F(PhotoLibraryTest, TheWalkTakesPhotosByNameAndSkipsWhatIsHiddenLoopedOrUnreadable) {
    for (const char* p : {"a.jpg", "B.JPEG", "c.Png", "d.bmp", "e.pcx", "f.jpe", "2024/Summer/g.jpg",
                          "2024/h.PNG", "deep/1/2/3/4/5/6/i.bmp", "notes.txt", "j.jpg.txt", "gif.gif", ".hidden.jpg",
                          ".thumbnails/k.jpg", "2024/.cache/l.png", "noext", "jpg"})
        Touch(p);
    fs::create_directories(root_ / "lib" / "folder.jpg");                         // a folder is no photo
    fs::create_symlink(root_ / "lib", root_ / "lib" / "2024" / "loop");           // a loop back to the top
    fs::create_symlink(root_ / "lib" / "a.jpg", root_ / "lib" / "link.jpg");      // a linked photo counts
    fs::create_symlink(root_ / "nowhere", root_ / "lib" / "dangling.jpg");        // a broken link does not
    fs::create_symlink(root_ / "nowhere", root_ / "lib" / "dangling-folder");
    // Opening a FIFO for reading waits for a writer, and there is none here: a walk that opened
    // pipe.jpg would hang.
    ASSERT_EQ(::mkfifo((root_ / "lib" / "pipe.jpg").c_str(), 0600), 0);         // nor a FIFO, never opened
    Touch("closed/m.jpg");
    fs::permissions(root_ / "lib" / "closed", fs::perms::none);
    // Noted right away, so TearDown restores the access even when a check below fails.
    locked_.push_back(root_ / "lib" / "closed");
    const bool closedReadable = ::access((root_ / "lib" / "closed").c_str(), R_OK) == 0;  // root reads all

    const std::set<std::string> top = {"a.jpg", "B.JPEG", "c.Png", "d.bmp", "e.pcx", "f.jpe", "link.jpg"};
    EXPECT_EQ(Walk(false), top);

    std::set<std::string> all = top;
    all.insert({"2024/Summer/g.jpg", "2024/h.PNG", "deep/1/2/3/4/5/6/i.bmp"});
    if (closedReadable) all.insert("closed/m.jpg");
    // Following the loop would give new names such as 2024/loop/a.jpg, which the duplicate check
    // in Walk lets through. Comparing the whole set catches them.
    EXPECT_EQ(Walk(true), all);  // the loop adds nothing: the top folder is walked once

    EXPECT_FALSE(WalkPhotos((root_ / "missing").string(), true, [](std::string_view) { FAIL(); }));
}

TEST(PhotoExtensions, ThePickTakesEveryNameTheChoosersFilterOffers) {
    // The filter of every kind the library reads: its first pattern list names them all.
    TYLO_INITIALIZE(TYLO_FILTER_FORM_ALL);
    // The array is one longer than the size constant and starts zeroed, so a filter text that
    // fills the whole size still ends in a zero.
    char filter[TYLO_FILTER_ALL_BUFFER_SIZE + 1] = {};
    GETIMAGEFILTER(filter, 0, 0);
    // Called again before the first assertion, so it runs even when one of those below ends the
    // test early.
    TYLO_INITIALIZE(1);
    const std::string text = filter;
    // Without any bar, npos + 1 wraps to 0 and the second search finds nothing either, so the
    // assertion below covers both a missing first and a missing second bar.
    const size_t from = text.find('|') + 1, to = text.find('|', from);
    ASSERT_NE(to, std::string::npos) << text;
    std::vector<std::string> offered;
    // Given "All|*.jpg;*.bmp|", from is 4 and to is 15. The first round ends at the semicolon at 9
    // and yields "*.jpg"; the second starts at 10, ends at 15 and yields "*.bmp"; at then becomes
    // 16 and the loop stops.
    for (size_t at = from; at < to;) {
        // The last pattern has no semicolon before the bar: the search returns npos or a place in
        // a later list, and the minimum cuts it at to.
        const size_t end = std::min(text.find(';', at), to);
        const std::string pattern = text.substr(at, end - at);  // "*.jpg"
        ASSERT_EQ(pattern.rfind("*.", 0), 0u) << pattern;
        offered.push_back(pattern.substr(2));
        at = end + 1;
    }
    ASSERT_FALSE(offered.empty());
    for (std::string extension : offered) {
        // A kind the chooser offers that the pick leaves out: tylo::kImageExtensions (imagelib/image_names.h).
        EXPECT_TRUE(HasPhotoExtension("photo." + extension)) << extension;
        // The cast matters because toupper is undefined for negative values other than EOF, which
        // a signed char can hold.
        for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(HasPhotoExtension("PHOTO." + extension)) << extension;
    }
    // Near misses: another kind, a photo extension that is not the last one, no dot at all,
    // nothing before the dot, nothing after it, and a mere beginning of an extension.
    for (const char* other : {"anim.gif", "notes.txt", "photo.jpg.part", "jpg", ".png", "photo.", "photo.jp"})
        EXPECT_FALSE(HasPhotoExtension(other)) << other;
}

TEST_F(PhotoLibraryTest, EveryStartShowsAPhotoNotShownBeforeUntilAllWereShown) {
    constexpr int kPhotos = 61;
    for (int i = 0; i < kPhotos; ++i) Touch("y" + std::to_string(i % 4) + "/p" + std::to_string(i) + ".jpg");
    for (uint64_t seed : {1u, 2u, 3u}) {
        std::mt19937_64 keys(seed);
        ShuffleState state;
        const std::vector<std::string> picks = Starts(3 * kPhotos, state, keys);
        for (int cycle = 0; cycle < 3; ++cycle) {
            // Cycle 1 covers picks 61 to 121. With only 61 photos in the tree, 61 different names
            // and no empty one mean that each was shown exactly once.
            const std::set<std::string> one(picks.begin() + cycle * kPhotos, picks.begin() + (cycle + 1) * kPhotos);
            EXPECT_EQ(one.size(), size_t(kPhotos)) << "seed " << seed << " cycle " << cycle;
            EXPECT_FALSE(one.count(""));
        }
        // No photo twice in a row where one cycle ends and the next begins, and the cycles differ.
        for (size_t i = 1; i < picks.size(); ++i) EXPECT_NE(picks[i], picks[i - 1]) << i;
        // Vectors are compared because the order is the point; as sets, the two cycles are equal.
        EXPECT_NE(std::vector<std::string>(picks.begin(), picks.begin() + kPhotos),
                  std::vector<std::string>(picks.begin() + kPhotos, picks.begin() + 2 * kPhotos));
    }
}

TEST_F(PhotoLibraryTest, EachPhotoIsEquallyLikelyToComeFirst) {
    constexpr int kPhotos = 8, kTrials = 4000;
    for (int i = 0; i < kPhotos; ++i) Touch("f" + std::to_string(i) + ".png");
    std::mt19937_64 keys(7);
    std::map<std::string, int> firsts;
    for (int t = 0; t < kTrials; ++t) {
        // A new state for each trial makes every pick the first of its own shuffle.
        ShuffleState fresh;
        firsts[ChooseNextPhoto(Library(), false, fresh, keys() | 1)]++;
    }
    // Needed before the sum: a photo that never came first has no entry in the map, so its large
    // share would be missing from chi.
    ASSERT_EQ(firsts.size(), size_t(kPhotos));
    double chi = 0;
    const double expected = double(kTrials) / kPhotos;
    // The expected count is 4000 / 8 = 500. Two photos at 550 and 450 with the rest at 500 would
    // add 2500 / 500 = 5 each, giving 10, well under the limit.
    for (const auto& [name, n] : firsts) chi += (n - expected) * (n - expected) / expected;
    EXPECT_LT(chi, 30.0);  // 7 degrees of freedom: 30 is far beyond chance (p < 0.0001)
}

TEST_F(PhotoLibraryTest, PhotosRemovedOrAddedDuringACycleCauseNoRepeat) {
    for (int i = 0; i < 30; ++i) Touch("p" + std::to_string(i) + ".bmp");
    std::mt19937_64 keys(11);
    ShuffleState state;
    std::vector<std::string> picks = Starts(10, state, keys, false);
    for (int i = 0; i < 5; ++i) fs::remove(root_ / "lib" / picks[size_t(i)]);  // shown ones go
    for (int i = 10; i < 20; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        // Only photos not shown yet are removed here, so the cycle loses members still to come as
        // well as the five shown ones removed above.
        if (std::find(picks.begin(), picks.end(), name) == picks.end()) fs::remove(root_ / "lib" / name);
    }
    for (int i = 0; i < 10; ++i) Touch("new" + std::to_string(i) + ".bmp");
    // Until the cycle ends, nothing already shown comes again.
    std::set<std::string> shown(picks.begin(), picks.end());
    // At most 20 old photos and the 10 new ones are still unshown, so 40 starts are enough to run
    // past the end of the cycle.
    for (int i = 0; i < 40; ++i) {
        const ShuffleState before = state;
        const std::string next = Starts(1, state, keys, false)[0];
        // A changed key marks the new cycle, where photos in shown may rightly come again, so the
        // loop leaves before the checks.
        if (state.Key != before.Key) break;  // a new cycle
        EXPECT_TRUE(shown.insert(next).second) << next;
        EXPECT_TRUE(fs::exists(root_ / "lib" / next)) << next;
    }
}

TEST_F(PhotoLibraryTest, AnotherFolderOrTheSubfolderChoiceStartsItsOwnShuffle) {
    Touch("a.jpg");
    Touch("sub/b.jpg");
    std::mt19937_64 keys(5);
    ShuffleState state;
    EXPECT_EQ(Starts(1, state, keys, false)[0], "a.jpg");
    // Kept now, because the next call overwrites the state.
    const uint64_t flat = state.Library;
    const std::vector<std::string> deep = Starts(2, state, keys, true);
    EXPECT_NE(state.Library, flat);
    // Two picks give both photos although a.jpg was just shown in the flat shuffle: what was shown
    // there does not count here.
    EXPECT_EQ(std::set<std::string>(deep.begin(), deep.end()), (std::set<std::string>{"a.jpg", "sub/b.jpg"}));
    ShuffleState empty;
    fs::create_directories(root_ / "none");
    EXPECT_EQ(ChooseNextPhoto((root_ / "none").string(), true, empty, 99), "");
}

TEST_F(PhotoLibraryTest, TheStateTextIsReadBackExactlyAndAnythingElseIsNoState) {
    const ShuffleState s{0x0123456789abcdefull, 0xfedcba9876543210ull, 1, UINT64_MAX, 42};
    ShuffleState back;
    ASSERT_TRUE(ParseShuffleState(FormatShuffleState(s), back));
    EXPECT_EQ(FormatShuffleState(back), FormatShuffleState(s));
    const std::string good = FormatShuffleState(s);
    // "klvr-shuffle 1" is 14 characters long, so position 14 is the blank after the version and
    // position 20 lies in the text behind it. Each entry differs from the good text in a single
    // respect, except for the empty and the all-k ones.
    const std::string bad[] = {
        "",
        good.substr(0, good.size() - 1),                   // no line end
        good.substr(0, 40),                                // cut short
        good + "x",                                        // more after it
        "klvr-shuffle 2" + good.substr(14),                // another version
        std::string(good).replace(20, 1, "g"),             // not hex
        std::string(good).replace(20, 1, "A"),             // not our case
        std::string(good).replace(14, 1, "  "),            // two blanks
        std::string(300, 'k'),
    };
    for (const std::string& text : bad) {
        // Recognisable values: Key must still be 2 after the failed parse, which shows that a
        // rejected text does not overwrite it.
        ShuffleState state{1, 2, 3, 4, 5};
        EXPECT_FALSE(ParseShuffleState(text, state)) << text;
        EXPECT_EQ(state.Key, 2u);
    }
}

TEST_F(PhotoLibraryTest, TheStateFileCarriesTheShuffleFromStartToStartAndDamageIsHarmless) {
    for (int i = 0; i < 12; ++i) Touch("s/p" + std::to_string(i) + ".jpg");
    std::set<std::string> shown;
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(shown.insert(PickNextPhoto(Library(), true)).second);
    EXPECT_EQ(shown.size(), 12u);
    const fs::path stateFile = root_ / "state" / "shuffle";
    ASSERT_TRUE(fs::is_regular_file(stateFile));
    EXPECT_LT(fs::file_size(stateFile), 128u);
    // Masking with perms::all leaves out bits such as set-group-ID, which a folder can inherit
    // from its parent.
    EXPECT_EQ(fs::status(root_ / "state").permissions() & fs::perms::all, fs::perms::owner_all);

    // A damaged, oversized or foreign state file: the pick goes on, and the next write mends it.
    const std::string damage[] = {"garbage", std::string(100000, 'x'), ""};
    for (const std::string& text : damage) {
        // The temporary stream closes at the end of the statement, so the damage is on disk before
        // the pick reads the file. Each round damages the file that the previous round mended.
        std::ofstream(stateFile, std::ios::trunc) << text;
        EXPECT_FALSE(PickNextPhoto(Library(), true).empty());
        std::ifstream in(stateFile);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line.rfind("klvr-shuffle 1 ", 0), 0u) << line;
    }
    // A state folder that cannot be made: random all the same.
    SetPickStateFolder((stateFile / "below-a-file").string());
    // The parent of the state folder is a regular file here, so creating the folder fails even for
    // root.
    EXPECT_FALSE(PickNextPhoto(Library(), true).empty());
    // Temporaries left by a killed writer are swept.
    SetPickStateFolder((root_ / "state").string());
    std::ofstream(root_ / "state" / ".shuffle.tmp-dead01") << "x";
    PickNextPhoto(Library(), true);
    EXPECT_FALSE(fs::exists(root_ / "state" / ".shuffle.tmp-dead01"));
}

TEST_F(PhotoLibraryTest, SaversStartedTogetherPickDifferentPhotos) {
    for (int i = 0; i < 40; ++i) Touch("p" + std::to_string(i) + ".png");
    // Five rounds of four take 20 of the 40 photos, so no cycle ends within a round and a repeat
    // cannot be excused by a new shuffle.
    for (int round = 0; round < 5; ++round) {
        constexpr int kSavers = 4;  // one per monitor
        std::vector<std::string> picks(kSavers);
        std::vector<std::thread> savers;
        // The vector has its full size beforehand and each thread writes only its own element, so
        // no lock is needed; k is captured by value because the loop goes on changing it. The
        // joins come before the picks are read.
        for (int k = 0; k < kSavers; ++k)
            savers.emplace_back([&, k] { picks[size_t(k)] = PickNextPhoto(Library(), false); });
        for (std::thread& t : savers) t.join();
        EXPECT_EQ(std::set<std::string>(picks.begin(), picks.end()).size(), size_t(kSavers)) << round;
    }
}

}  // namespace
}  // namespace klvr::testing
