// "ChangeEvery": a new photo of the library while the saver runs, swapped in at an object step with
// the object's motion kept; a failed load keeps the photo shown.
#include <chrono>
#include <map>
#include <optional>
#include <set>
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
    for (int pass = 0; pass < 3 * 12 * 250 && shown.size() < 3; ++pass) {
        const bool objectStep = window.Animated().State().StepDivider == 0;
        const std::string before = window.TheWorld()->FileName;
        const Camera camera = *window.TheWorld()->cameras();
        const Point16 view = window.Animated().State().ViewPos;
        const DWORD now = GetCurrentTime();
        const bool wasBusy = window.Changer()->Busy();
        Pass();
        if (!wasBusy && window.Changer()->Busy()) {
            changeStarted = pass;
            changeStartedAt = now;
            // Due ten seconds after the start, or after the last change.
            EXPECT_GE(int32_t(now - start), 10000 * int(shown.size()));
        }
        if (window.TheWorld()->FileName == before) continue;
        SCOPED_TRACE(window.TheWorld()->FileName);
        ASSERT_GE(changeStarted, 0);
        // At the first object step a second after the change was due, whatever the load's speed.
        EXPECT_TRUE(objectStep);
        EXPECT_GE(now - changeStartedAt, kFixedChangeDelayMs);
        EXPECT_LT(now - changeStartedAt, kFixedChangeDelayMs + 12 * 4);
        window.Changer()->FinishReports();  // written off the thread that draws
        EXPECT_EQ(ReadSettingText("Message", ""), "Successful Load!");
        WriteSetting("Message", "");
        // The camera turned on from where it was, and the view moved on: the motion went on.
        EXPECT_FLOAT_EQ(window.TheWorld()->cameras()->a0, camera.a0 + window.Animated().Steps().RollStep);
        EXPECT_FLOAT_EQ(window.TheWorld()->cameras()->a2, camera.a2 + window.Animated().Steps().YawStep);
        EXPECT_EQ(std::abs(window.Animated().State().ViewPos.x - view.x), 2);
        // The frame shows the new photo in its own colours, and nothing of the old one.
        ASSERT_TRUE(colourOf.count(window.TheWorld()->FileName));
        EXPECT_TRUE(Shows(window, kColours[colourOf[window.TheWorld()->FileName]]));
        EXPECT_FALSE(Shows(window, kColours[colourOf[before]]));
        EXPECT_EQ(window.Settings().Object, 1);
        shown.push_back(window.TheWorld()->FileName);
    }
    // Every photo of the library once, in three changes' time.
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), 3u);
}

TEST_F(PhotoChangeTest, AFailedLoadKeepsThePhotoShownAndRecordsTheMessage) {
    WritePhoto(lib_ / "good.bmp", kColours[0]);
    std::ofstream(lib_ / "broken.bmp") << "not a bitmap at all";
    Settings("Objects=1 0\nRandomImage=1\nChangeEvery=10\nFileName=" + (lib_ / "x.bmp").string() + "\n");
    TMyScrnSavWindow* window = &Start();
    if (!window->Settings().Object) window = &Start();  // the broken one came first: the next start takes the other
    ASSERT_EQ(window->Settings().Object, 1);
    ASSERT_EQ(window->TheWorld()->FileName, (lib_ / "good.bmp").string());
    for (int pass = 0; pass < 12 * 250; ++pass) Pass();
    window->Changer()->FinishReports();
    EXPECT_EQ(window->TheWorld()->FileName, (lib_ / "good.bmp").string());
    EXPECT_EQ(window->Settings().Object, 1);
    EXPECT_NE(window->TheWorld()->LastLoadResult, IMG_OK);
    EXPECT_EQ(ReadSettingText("Message", ""), LoadResultText(window->TheWorld()->LastLoadResult));
    EXPECT_TRUE(Shows(*window, kColours[0]));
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
    EXPECT_TRUE(Shows(window, kColours[window.TheWorld()->FileName == (lib_ / "a.bmp").string() ? 0 : 1]));
}

}  // namespace
}  // namespace klvr::testing
