// "ChangeEvery": a new photo of the library while the saver runs, swapped in at an object step with
// the object's motion kept; a failed load keeps the photo shown.
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <string_view>
#include <thread>

#include "saver_fixture.h"
#include "imagelib/tylo.h"
#include "settings/load_report.h"
#include "shell/photo_change.h"

namespace klvr::testing {
namespace {

struct Rgb {
    uint8_t r, g, b;
};

// An 8 x 8 8-bit BMP of one colour (table entry 1; entry 0 black).
void WritePhoto(const std::filesystem::path& path, Rgb c) {
    std::string bmp = std::string("BM") + std::string(12, '\0');
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
    };
    const uint32_t offset = 14 + 40 + 256 * 4;
    put32(bmp, 2, offset + 64);
    put32(bmp, 10, offset);
    std::string info(40, '\0');
    put32(info, 0, 40);
    put32(info, 4, 8);
    put32(info, 8, 8);
    info[12] = 1;
    info[14] = 8;
    put32(info, 20, 64);
    std::string table(256 * 4, '\0');
    table[4] = char(c.b);
    table[5] = char(c.g);
    table[6] = char(c.r);
    std::ofstream(path, std::ios::binary) << bmp << info << table << std::string(64, '\1');
}

uint32_t Packed(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

class PhotoChangeTest : public SaverTest {
protected:
    void SetUp() override {
        SaverTest::SetUp();
        lib_ = folder_ / "Pictures";
        std::filesystem::create_directories(lib_);
    }

    // One idle pass of the application, then the clock moves on as the saver's pace has it.
    void Pass() {
        app_->PumpWaitingMessages();
        app_->IdlePass();
        platform::headless::AdvanceMillis(4);
    }

    // Whether the screen inside the view shows this colour somewhere.
    bool Shows(const TMyScrnSavWindow& w, Rgb colour) {
        const Point16 at = w.Animated().State().ViewPos;
        for (int y = std::max<int>(at.y, 0); y < std::min<int>(at.y + w.ObjectHeight(), 480); ++y)
            for (int x = std::max<int>(at.x, 0); x < std::min<int>(at.x + w.ObjectWidth(), 640); ++x)
                if ((Pixel(x, y) & 0xFFFFFF) == Packed(colour)) return true;
        return false;
    }

    // The colours of the view other than black.
    std::set<uint32_t> ViewColours(const TMyScrnSavWindow& w) {
        std::set<uint32_t> colours;
        const Point16 at = w.Animated().State().ViewPos;
        for (int y = std::max<int>(at.y, 0); y < std::min<int>(at.y + w.ObjectHeight(), 480); ++y)
            for (int x = std::max<int>(at.x, 0); x < std::min<int>(at.x + w.ObjectWidth(), 640); ++x)
                if (const uint32_t c = Pixel(x, y) & 0xFFFFFF; c != 0) colours.insert(c);
        return colours;
    }

    std::filesystem::path lib_;
};

const Rgb kColours[] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}};

TEST_F(PhotoChangeTest, TheNextPhotoComesAtAFixedPassWhileTheObjectKeepsItsMotion) {
    std::map<std::string, int> colourOf;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "p" + std::to_string(i) + ".bmp";
        WritePhoto(lib_ / name, kColours[i]);
        colourOf[(lib_ / name).string()] = i;
    }
    Settings("Objects=1 0\nRandomImage=1\nChangeEvery=10\nMovement=1 1 0\nAttitude=1 1 1 0\nFileName=" +
             (lib_ / "x.bmp").string() + "\n");
    TMyScrnSavWindow& window = Start();
    ASSERT_TRUE(window.Changer());
    WriteSetting("Message", "");  // so that each change's report shows
    const DWORD start = GetCurrentTime();
    std::vector<std::string> shown = {window.TheWorld()->FileName};
    int changeStarted = -1;
    DWORD changeStartedAt = 0;
    int stepsSinceTaken = -1;  // object steps since the load was taken; -1 outside a change
    for (int pass = 0; pass < 3 * 12 * 250 && (shown.size() < 3 || window.Fading()); ++pass) {
        const bool objectStep = window.Animated().State().StepDivider == 0;
        const std::string before = window.TheWorld()->FileName;
        const Camera camera = *window.TheWorld()->cameras();
        const Point16 view = window.Animated().State().ViewPos;
        const DWORD now = GetCurrentTime();
        const bool wasBusy = window.Changer()->Busy();
        const bool wasFading = window.Fading();
        Pass();
        if (!wasBusy && window.Changer()->Busy()) {
            changeStarted = pass;
            changeStartedAt = now;
            // Due ten seconds after the start, or after the last change.
            EXPECT_GE(int32_t(now - start), 10000 * int(shown.size()));
        }
        if (stepsSinceTaken >= 0 && objectStep) ++stepsSinceTaken;
        if (wasBusy && !window.Changer()->Busy()) {
            // At the first object step a second after the change was due, whatever the load's speed,
            // the photo starts on its way through black.
            ASSERT_GE(changeStarted, 0);
            EXPECT_TRUE(objectStep);
            EXPECT_GE(now - changeStartedAt, kFixedChangeDelayMs);
            EXPECT_LT(now - changeStartedAt, kFixedChangeDelayMs + 12 * 4);
            EXPECT_TRUE(window.Fading());
            stepsSinceTaken = 0;
        }
        if (wasFading && !window.Fading()) {
            // Faded in: the new photo in its own colours, and nothing of the old one.
            SCOPED_TRACE(window.TheWorld()->FileName);
            EXPECT_EQ(stepsSinceTaken, 2 * kFadeSteps - 1);
            ASSERT_GE(shown.size(), 2u);
            EXPECT_TRUE(Shows(window, kColours[colourOf[window.TheWorld()->FileName]]));
            EXPECT_FALSE(Shows(window, kColours[colourOf[shown[shown.size() - 2]]]));
            stepsSinceTaken = -1;
        }
        if (window.TheWorld()->FileName == before) continue;
        SCOPED_TRACE(window.TheWorld()->FileName);
        // The new photo goes in at black, at an object step, once the fade out (begun at the take)
        // is over.
        EXPECT_TRUE(objectStep);
        EXPECT_EQ(stepsSinceTaken, kFadeSteps - 1);
        window.Changer()->FinishReports();  // written off the thread that draws
        EXPECT_EQ(ReadSettingText("Message", ""), "Successful Load!");
        WriteSetting("Message", "");
        // The camera turned on from where it was, and the view moved on: the motion went on.
        EXPECT_FLOAT_EQ(window.TheWorld()->cameras()->a0, camera.a0 + window.Animated().Steps().RollStep);
        EXPECT_FLOAT_EQ(window.TheWorld()->cameras()->a2, camera.a2 + window.Animated().Steps().YawStep);
        EXPECT_EQ(std::abs(window.Animated().State().ViewPos.x - view.x), 2);
        ASSERT_TRUE(colourOf.count(window.TheWorld()->FileName));
        EXPECT_FALSE(Shows(window, kColours[colourOf[window.TheWorld()->FileName]]));
        EXPECT_FALSE(Shows(window, kColours[colourOf[before]]));
        EXPECT_EQ(window.Settings().Object, 1);
        shown.push_back(window.TheWorld()->FileName);
    }
    EXPECT_FALSE(window.Fading());
    // Every photo of the library once, in three changes' time.
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), 3u);
}

TEST_F(PhotoChangeTest, AChangeFadesThePhotoOutToBlackAndTheNewOneInWithTheStaticColoursKept) {
    WritePhoto(lib_ / "a.bmp", kColours[0]);
    WritePhoto(lib_ / "b.bmp", kColours[1]);
    Settings("Objects=1 0\nRandomImage=1\nChangeEvery=10\nMovement=1 1 0\nAttitude=1 1 1 0\nFileName=" +
             (lib_ / "x.bmp").string() + "\n");
    TMyScrnSavWindow& window = Start();
    ASSERT_TRUE(window.Changer());
    const Rgb oldColour = kColours[window.TheWorld()->FileName == (lib_ / "a.bmp").string() ? 0 : 1];
    const Rgb newColour = kColours[window.TheWorld()->FileName == (lib_ / "a.bmp").string() ? 1 : 0];
    PALETTEENTRY statics[20];
    auto readStatics = [&](PALETTEENTRY (&out)[20]) {
        GetPaletteEntries(window.TheWorld()->Palette.get(), 0, 10, out);
        GetPaletteEntries(window.TheWorld()->Palette.get(), 246, 10, out + 10);
    };
    readStatics(statics);
    // The colours the view shows at each object step from the start of the change until it is over.
    std::vector<std::set<uint32_t>> frames;
    bool swapped = false;
    size_t swapFrame = 0;
    for (int pass = 0; pass < 12 * 300 && !(swapped && !window.Fading()); ++pass) {
        const bool objectStep = window.Animated().State().StepDivider == 0;
        const std::string before = window.TheWorld()->FileName;
        Pass();
        if (!objectStep || (!window.Fading() && frames.empty())) continue;
        frames.push_back(ViewColours(window));
        if (window.TheWorld()->FileName != before) {
            swapped = true;
            swapFrame = frames.size() - 1;
        }
        if (window.TheWorld()->Palette) {
            PALETTEENTRY now[20];
            readStatics(now);
            for (int i = 0; i < 20; ++i)  // entry 0 black and the static colours, untouched
                EXPECT_EQ(std::memcmp(&now[i], &statics[i], sizeof now[i]), 0) << i;
        }
    }
    ASSERT_TRUE(swapped);
    EXPECT_FALSE(window.Fading());
    // Out over the steps before the swap, black at the swap, in over the steps after it.
    EXPECT_EQ(swapFrame, size_t(kFadeSteps - 1));
    ASSERT_EQ(frames.size(), size_t(2 * kFadeSteps));
    EXPECT_TRUE(frames[swapFrame].empty());
    EXPECT_EQ(frames.back(), std::set<uint32_t>{Packed(newColour)});
    auto channels = [](uint32_t c) { return std::array<uint32_t, 3>{c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF}; };
    uint32_t previous = Packed(oldColour);
    for (size_t f = 0; f < swapFrame; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(frames[f].size(), 1u);  // the old photo, dimmed as a whole
        const uint32_t c = *frames[f].begin();
        for (int k = 0; k < 3; ++k) EXPECT_LE(channels(c)[size_t(k)], channels(previous)[size_t(k)]);
        EXPECT_LT(channels(c)[0] + channels(c)[1] + channels(c)[2],
                  channels(previous)[0] + channels(previous)[1] + channels(previous)[2]);
        previous = c;
    }
    previous = 0;
    for (size_t f = swapFrame + 1; f < frames.size(); ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(frames[f].size(), 1u);  // the new photo, brightening as a whole
        const uint32_t c = *frames[f].begin();
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(channels(c)[size_t(k)], channels(previous)[size_t(k)]);
            EXPECT_LE(channels(c)[size_t(k)], channels(Packed(newColour))[size_t(k)]);
        }
        EXPECT_GT(channels(c)[0] + channels(c)[1] + channels(c)[2],
                  channels(previous)[0] + channels(previous)[1] + channels(previous)[2]);
        previous = c;
    }
    // The next steps are plain frames of the new photo again.
    for (int pass = 0; pass < 12 * 3; ++pass) Pass();
    EXPECT_EQ(ViewColours(window), std::set<uint32_t>{Packed(newColour)});
}

TEST_F(PhotoChangeTest, WithoutAChangeEveryFrameIsTheSameAsWithoutChangeEvery) {
    // A library of one photo never changes: its frames are those of a saver that never would.
    WritePhoto(lib_ / "only.bmp", kColours[2]);
    std::vector<size_t> screens[2];  // a digest of the whole screen at each object step
    for (int run = 0; run < 2; ++run) {
        Settings(std::string("Objects=1 0\nRandomImage=1\nChangeEvery=") + (run ? "10" : "0") +
                 "\nMovement=1 1 0\nAttitude=1 1 1 1\nFileName=" + (lib_ / "x.bmp").string() + "\n");
        TMyScrnSavWindow& window = Start();
        EXPECT_EQ(bool(window.Changer()), run == 1);
        // Past the first change's time, when the pick finds nothing new.
        for (int pass = 0; pass < 12 * 300; ++pass) {
            const bool objectStep = window.Animated().State().StepDivider == 0;
            Pass();
            EXPECT_FALSE(window.Fading());
            const std::vector<uint32_t>& pixels = platform::Screen().pixels;
            if (objectStep)
                screens[run].push_back(std::hash<std::string_view>{}(std::string_view(
                    reinterpret_cast<const char*>(pixels.data()), pixels.size() * sizeof pixels[0])));
        }
    }
    ASSERT_EQ(screens[0].size(), screens[1].size());
    for (size_t i = 0; i < screens[0].size(); ++i) ASSERT_EQ(screens[0][i], screens[1][i]) << "object step " << i;
}

TEST_F(PhotoChangeTest, AFailedLoadKeepsThePhotoShownAndRecordsTheMessage) {
    WritePhoto(lib_ / "good.bmp", kColours[0]);
    std::ofstream(lib_ / "broken.bmp") << "not a bitmap at all";
    Settings("Objects=1 0\nRandomImage=1\nChangeEvery=10\nFileName=" + (lib_ / "x.bmp").string() + "\n");
    TMyScrnSavWindow* window = &Start();
    ASSERT_EQ(window->Settings().Object, 1);  // a broken one picked first gives way to the other
    ASSERT_EQ(window->TheWorld()->FileName, (lib_ / "good.bmp").string());
    for (int pass = 0; pass < 12 * 250; ++pass) Pass();
    window->Changer()->FinishReports();
    EXPECT_EQ(window->TheWorld()->FileName, (lib_ / "good.bmp").string());
    EXPECT_EQ(window->Settings().Object, 1);
    EXPECT_NE(window->TheWorld()->LastLoadResult, IMG_OK);
    EXPECT_EQ(ReadSettingText("Message", ""), LoadResultText(window->TheWorld()->LastLoadResult));
    EXPECT_TRUE(Shows(*window, kColours[0]));
}

// Files with photo names that do not load, each in its own way.
using namespace std::string_view_literals;
const std::pair<const char*, std::string_view> kBroken[] = {
    {"damaged.bmp", "BM\x36\0\0\0\0\0\0\0\x36\0\0\0garbage"sv},
    {"notes.jpg", "not a photo at all"sv},
    {"cut.png", "\x89PNG\r\n\x1a\n\0\0\0\0"sv},
    {"empty.pcx", ""sv},
    {"moving.JPG", "GIF89a\x08\0\x08\0\0\0\0\0"sv},
    {"Broken.Jpeg", "\xff\xd8\xff\xe0\0\x10JFIF\0\0\0\0\0"sv},
    {"nothing.bmp", "BM"sv},
    {"half.pcx", "\x0a\x05\x01\x08\0\0\0\0"sv},
    {"zeros.png", "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv},
    {"x.jpg", "\xff\xd8"sv},
    {"y.bmp", "\0"sv},
    {"z.pcx", "PCX"sv},
};

void WriteBroken(const std::filesystem::path& folder, size_t count) {
    for (size_t i = 0; i < count; ++i) std::ofstream(folder / kBroken[i].first, std::ios::binary) << kBroken[i].second;
}

bool IsBroken(const std::string& path) {
    for (const auto& [name, bytes] : kBroken)
        if (std::filesystem::path(path).filename() == name) return true;
    return false;
}

TEST_F(PhotoChangeTest, AStartPassesOverPhotosThatDoNotLoadToOneThatDoes) {
    WriteBroken(lib_, 6);
    WritePhoto(lib_ / "good.bmp", kColours[1]);
    Settings("Objects=1 0\nRandomImage=1\nFileName=" + (lib_ / "x.bmp").string() + "\n");
    // Start after start, through rounds of the shuffle, the one photo that loads is shown.
    size_t passedOver = 0;
    for (int start = 0; start < 10; ++start) {
        SCOPED_TRACE(start);
        WriteSetting("Message", "");
        TMyScrnSavWindow& window = Start();
        ASSERT_EQ(window.Settings().Object, 1);
        EXPECT_EQ(window.TheWorld()->FileName, (lib_ / "good.bmp").string());
        EXPECT_EQ(ReadSettingText("Message", ""), "Successful Load!");  // nothing of the failures
        const std::vector<std::string>& tried = window.PhotosTried();
        ASSERT_FALSE(tried.empty());
        EXPECT_EQ(tried.back(), window.TheWorld()->FileName);
        EXPECT_EQ(std::set<std::string>(tried.begin(), tried.end()).size(), tried.size());  // none twice
        for (size_t i = 0; i + 1 < tried.size(); ++i) EXPECT_TRUE(IsBroken(tried[i])) << tried[i];
        passedOver += tried.size() - 1;
        for (int pass = 0; pass < 12 * 2; ++pass) Pass();
        EXPECT_TRUE(Shows(window, kColours[1]));
    }
    // Ten starts go round the library more than once: every broken file came up and was passed over.
    EXPECT_GE(passedOver, 6u);
}

TEST_F(PhotoChangeTest, WhereLoadsRunOnBetweenFramesTheStartsTriesDoToo) {
    platform::headless::SetBackgroundLoads(true);  // as the real saver loads
    WriteBroken(lib_, 5);
    WritePhoto(lib_ / "good.bmp", kColours[2]);
    Settings("Objects=1 0\nRandomImage=1\nFileName=" + (lib_ / "x.bmp").string() + "\n");
    for (int start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        WriteSetting("Message", "");
        TMyScrnSavWindow& window = Start();
        for (int i = 0; i < 5000 && window.Loading(); ++i) {
            Pass();
            if (window.Loading()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(window.Loading());
        ASSERT_EQ(window.Settings().Object, 1);
        EXPECT_EQ(window.TheWorld()->FileName, (lib_ / "good.bmp").string());
        EXPECT_EQ(window.PhotosTried().back(), window.TheWorld()->FileName);
        for (size_t i = 0; i + 1 < window.PhotosTried().size(); ++i) EXPECT_TRUE(IsBroken(window.PhotosTried()[i]));
        EXPECT_EQ(ReadSettingText("Message", ""), "Successful Load!");
        for (int pass = 0; pass < 12 * 2; ++pass) Pass();
        EXPECT_TRUE(Shows(window, kColours[2]));
    }
}

TEST_F(PhotoChangeTest, AStartTriesTheWholeOfASmallLibraryAndAFewOfALargeOneThenShowsTheMessage) {
    struct Case {
        size_t broken;
        size_t tries;
    };
    for (const Case c : {Case{1, 1}, Case{3, 3}, Case{size_t(kPhotoTries), size_t(kPhotoTries)},
                         Case{std::size(kBroken), size_t(kPhotoTries)}}) {
        SCOPED_TRACE(c.broken);
        std::filesystem::remove_all(lib_);
        std::filesystem::create_directories(lib_);
        WriteBroken(lib_, c.broken);
        Settings("Objects=1 1\nRandomImage=1\nFileName=" + (lib_ / "x.bmp").string() + "\n");
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            WriteSetting("Message", "");
            TMyScrnSavWindow& window = Start();
            EXPECT_EQ(window.Settings().Object, 0);
            const std::vector<std::string>& tried = window.PhotosTried();
            EXPECT_EQ(tried.size(), c.tries);
            EXPECT_EQ(std::set<std::string>(tried.begin(), tried.end()).size(), tried.size());
            ASSERT_FALSE(tried.empty());
            EXPECT_EQ(window.TheWorld()->FileName, tried.back());
            // The message of the last try, now that none loads.
            EXPECT_NE(window.TheWorld()->LastLoadResult, IMG_OK);
            EXPECT_EQ(ReadSettingText("Message", ""), LoadResultText(window.TheWorld()->LastLoadResult));
            for (int pass = 0; pass < 12 * 2; ++pass) Pass();  // the sparkles go on alone
            EXPECT_EQ(window.Settings().Object, 0);
        }
    }
}

TEST_F(PhotoChangeTest, AChangeWhosePhotoDoesNotLoadTriesTheNextAtOnce) {
    WriteBroken(lib_, 3);
    WritePhoto(lib_ / "a.bmp", kColours[0]);
    WritePhoto(lib_ / "b.bmp", kColours[1]);
    Settings("Objects=1 0\nRandomImage=1\nChangeEvery=10\nFileName=" + (lib_ / "x.bmp").string() + "\n");
    TMyScrnSavWindow& window = Start();
    ASSERT_EQ(window.Settings().Object, 1);
    ASSERT_TRUE(window.Changer());
    size_t passedOver = 0;
    for (int change = 0; change < 6; ++change) {
        SCOPED_TRACE(change);
        const std::string before = window.TheWorld()->FileName;
        int pass = 0;
        while (pass < 12 * 300 && !window.Changer()->Busy()) Pass(), ++pass;
        while (pass < 12 * 300 && (window.Changer()->Busy() || window.Fading())) Pass(), ++pass;
        // The other photo that loads, however many broken ones came before it in the shuffle; a
        // change that came to the photo shown would have kept it.
        const std::string expected = (lib_ / (before == (lib_ / "a.bmp").string() ? "b.bmp" : "a.bmp")).string();
        EXPECT_EQ(window.TheWorld()->FileName, expected);
        const std::vector<std::string>& tried = window.Changer()->Tried();
        ASSERT_FALSE(tried.empty());
        EXPECT_EQ(tried.back(), expected);
        EXPECT_LE(tried.size(), size_t(kPhotoTries));
        EXPECT_EQ(std::set<std::string>(tried.begin(), tried.end()).size(), tried.size());
        for (size_t i = 0; i + 1 < tried.size(); ++i) EXPECT_TRUE(IsBroken(tried[i])) << tried[i];
        passedOver += tried.size() - 1;
        window.Changer()->FinishReports();
        EXPECT_EQ(ReadSettingText("Message", ""), "Successful Load!");
        EXPECT_TRUE(Shows(window, kColours[expected == (lib_ / "a.bmp").string() ? 0 : 1]));
    }
    // Six changes went round the library more than once, so the broken files came up in them.
    EXPECT_GE(passedOver, 3u);
}

TEST_F(PhotoChangeTest, OnlyARandomTexturedPhotoWithAnIntervalChanges) {
    WritePhoto(lib_ / "a.bmp", kColours[0]);
    WritePhoto(lib_ / "b.bmp", kColours[1]);
    struct Case {
        const char* lines;
        bool changes;
    };
    const Case cases[] = {
        {"RandomImage=1\nChangeEvery=10\n", true},
        {"RandomImage=1\nChangeEvery=3\n", true},  // taken as 10
        {"RandomImage=1\nChangeEvery=0\n", false},
        {"RandomImage=1\nChangeEvery=-5\n", false},
        {"RandomImage=0\nChangeEvery=10\n", false},
        {"RandomImage=1\nChangeEvery=10\nMovement=1 1 1\n", false},  // Solid: no photo to change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Settings(std::string("Objects=1 0\n") + c.lines + "FileName=" + (lib_ / "a.bmp").string() + "\n");
        TMyScrnSavWindow& window = Start();
        EXPECT_EQ(bool(window.Changer()), c.changes);
    }
}

TEST_F(PhotoChangeTest, WithoutFixedPassesThePhotoComesOnceLoadedAndNoPassWaitsForIt) {
    platform::headless::SetBackgroundLoads(true);  // as the real saver loads
    WritePhoto(lib_ / "a.bmp", kColours[0]);
    WritePhoto(lib_ / "b.bmp", kColours[1]);
    Settings("Objects=1 0\nRandomImage=1\nChangeEvery=10\nFileName=" + (lib_ / "x.bmp").string() + "\n");
    TMyScrnSavWindow& window = Start();
    for (int i = 0; i < 5000 && window.Loading(); ++i) {
        Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(window.Loading());
    ASSERT_TRUE(window.Changer());
    const std::string first = window.TheWorld()->FileName;
    for (int pass = 0; pass < 12 * 250 && !window.Changer()->Busy(); ++pass) Pass();
    ASSERT_TRUE(window.Changer()->Busy());
    for (int i = 0; i < 5000 && window.TheWorld()->FileName == first; ++i) {
        Pass();
        if (window.TheWorld()->FileName == first) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(window.TheWorld()->FileName, first);
    for (int pass = 0; pass < 12 * 3 * kFadeSteps && window.Fading(); ++pass) Pass();
    EXPECT_FALSE(window.Fading());
    EXPECT_TRUE(Shows(window, kColours[window.TheWorld()->FileName == (lib_ / "a.bmp").string() ? 0 : 1]));
}

}  // namespace
}  // namespace klvr::testing
