// The protected saver (the lock, klvr-lock) on a real X display (Xvfb), tried as another client
// would: it covers and grabs before it reads the photo, no other client takes keyboard or pointer
// from it, a window opened over it stays under its cover (also one that keeps raising itself), a
// destroyed cover comes back, and its boxes say what they are.
// Skipped when Xvfb, xdotool, xwininfo, xmessage, ImageMagick or python3 are missing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/jpeg_frame.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/stored_password.h"
#include "tests/support/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using klvr::testing::kTestPassword;

// "Sight" holding kTestPassword: a protected saver with nothing stored accepts nothing.
std::string Sight() { return std::string("Sight=") + klvr::testing::kTestSight + "\n"; }
using klvr::testing::ReadFile;
using klvr::testing::Spawn;
using klvr::testing::WaitFor;

constexpr int kWidth = 800, kHeight = 600;
const std::string kProbe = KLVR_SOURCE_DIR "/tests/shell/x_probe.py";

class LockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "xmessage", "import", "convert", "python3"})
            if (!klvr::testing::OnPath(tool)) return;
        x_ = std::make_unique<klvr::testing::XvfbSession>(kWidth, kHeight);
    }
    static void TearDownTestSuite() { x_.reset(); }

    void SetUp() override {
        if (!x_ || !x_->ok()) GTEST_SKIP() << "no X server or a tool is missing";
        config_ = klvr::testing::MakeScratchFolder("klvr-lock");
        fs::create_directories(config_ / "klvr");
        x_->Tool({"xdotool", "mousemove", "400", "300"});
    }
    void TearDown() override {
        for (pid_t pid : {saver_, helper_})
            if (pid > 0 && WaitFor(pid, 0ms) == -1) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        if (!config_.empty()) fs::remove_all(config_);
    }

    fs::path Ini() const { return config_ / "klvr" / "KLVR.INI"; }
    void Settings(const std::string& lines) { std::ofstream(Ini()) << "[ScreenSaver.Kelvaroon]\n" << lines; }

    void Start(const std::vector<std::string>& extraEnv = {}, const std::vector<std::string>& args = {}) {
        std::vector<std::string> env = {"DISPLAY=" + x_->display(), "XDG_CONFIG_HOME=" + config_.string()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        const int err = ::open((config_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> command = {KLVR_BINARY_DIR "/bin/klvr"};
        command.insert(command.end(), args.begin(), args.end());
        saver_ = Spawn(command, env, -1, -1, err);
        ::close(err);
        ASSERT_GT(saver_, 0);
    }

    // The id of a window named `name`, inside the lock's cover or anywhere else; empty when none.
    std::string Find(const std::string& name) {
        std::string out;
        x_->Tool({"python3", kProbe, "find", name}, &out);
        return out.substr(0, out.find('\n'));
    }

    // The lock's cover (or the unprotected saver's full-screen window), once it is there: its id,
    // empty when none came within 10 s (the sanitised build on a loaded machine is slow to start).
    std::string SaverWindow() {
        const auto end = std::chrono::steady_clock::now() + 10s;
        do {
            if (std::string cover = Find("klvr-lock"); !cover.empty()) return cover;
            for (const std::string& w : x_->TopLevelWindows())
                if (w.find("800x600+0+0") != std::string::npos && w.find("xmessage") == std::string::npos)
                    return w.substr(0, w.find(' '));
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }

    // Where in the stacking order (0: top) the window whose line holds `text` is; -1 when absent.
    int StackPlace(const std::string& text) {
        const auto windows = x_->TopLevelWindows();
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i].find(text) != std::string::npos) return int(i);
        return -1;
    }

    // What another client gets when it tries to grab: "keyboard K pointer P" (1: held by someone else).
    std::string TryGrab() {
        std::string out;
        x_->Tool({"python3", kProbe, "grab"}, &out);
        return out.substr(0, out.find('\n'));
    }

    std::vector<unsigned char> Shot() { return x_->Shot(config_ / "shot.rgb"); }

    // Dialog grey: the face of a prompt or a message box.
    int Grey() { return x_->Count(Shot(), 192, 192, 192); }

    bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return done();
    }

    static inline std::unique_ptr<klvr::testing::XvfbSession> x_;
    fs::path config_;
    pid_t saver_ = -1, helper_ = -1;
};

constexpr const char* kLocked = "keyboard 1 pointer 1";

// A photo that takes a while to load, and a hostile one (1 KB declaring 32764 x 32766 pixels):
// the lock is there before the load ends (its result is written to the settings when it does).
TEST_F(LockTest, CoversAndGrabsBeforeItReadsThePhoto) {
    const struct {
        const char* what;
        std::vector<std::string> make;  // ImageMagick's arguments
        bool hostile;                   // the frame header then declares the huge size
    } cases[] = {
        {"a large photo", {"-size", "4000x3000", "gradient:red-blue"}, false},
        {"a huge declared size", {"-size", "16x16", "xc:red"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path photo = config_ / "klvr" / "PHOTO.JPG";  // relative names are taken in the settings folder
        std::vector<std::string> convert = {"convert"};
        convert.insert(convert.end(), c.make.begin(), c.make.end());
        convert.push_back(photo.string());
        ASSERT_EQ(x_->Tool(convert), 0);
        if (c.hostile) {
            std::string bytes = ReadFile(photo);
            ASSERT_TRUE(fixtures::DeclareJpegSize(bytes, 32764, 32766));
            std::ofstream(photo, std::ios::binary) << bytes.substr(0, 1024);
        }
        Settings("Objects=1 0\nUsePW=1\n" + Sight() + "FileName=PHOTO.JPG\n");
        const fs::path seen = config_ / "probe.out";
        const int out = ::open(seen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        helper_ = Spawn({"python3", kProbe, "first-grab", Ini().string()}, {"DISPLAY=" + x_->display()}, -1, out);
        ::close(out);
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(seen) == "watching\n"; }, 10000ms));  // the probe is up
        Start();
        EXPECT_EQ(WaitFor(helper_, 10000ms), 0);
        EXPECT_EQ(ReadFile(seen), "watching\ncovered before-load locked before-load\n");
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(Ini()).find("Message=") != std::string::npos; }, 10000ms));
        EXPECT_TRUE(WaitUntil([&] { return x_->Lit(Shot(), 0, 0, kWidth, kHeight) > 5000; }))  // the object
            << ReadFile(Ini());
        EXPECT_EQ(TryGrab(), kLocked);
        x_->Tool({"xdotool", "key", "a"});
        EXPECT_TRUE(WaitUntil([&] { return Grey() > 1000; }));  // the prompt
        x_->Tool({"xdotool", "type", kTestPassword});
        x_->Tool({"xdotool", "key", "Return"});
        EXPECT_EQ(WaitFor(saver_, 3000ms), 0);
    }
}

// A FIFO as the photo never stalls the saver: covered, grabbed, the load refused at once.
TEST_F(LockTest, AFifoAsThePhotoStallsNothing) {
    const fs::path fifo = config_ / "klvr" / "PHOTO.BMP";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Settings("Objects=1 0\nUsePW=1\n" + Sight() + "FileName=PHOTO.BMP\n");
    Start();
    ASSERT_FALSE(SaverWindow().empty());
    EXPECT_TRUE(WaitUntil([&] { return TryGrab() == kLocked; }, 2000ms));
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(Ini()).find("Message=Image load error!") != std::string::npos; }));
    EXPECT_EQ(x_->Lit(Shot(), 0, 0, kWidth, kHeight), 0);  // all black: no object, no sparkles
    x_->Tool({"xdotool", "key", "a"});
    EXPECT_TRUE(WaitUntil([&] { return Grey() > 1000; }));
    x_->Tool({"xdotool", "type", kTestPassword});
    x_->Tool({"xdotool", "key", "Return"});
    EXPECT_EQ(WaitFor(saver_, 3000ms), 0);
    fs::file_status status = fs::status(fifo);
    EXPECT_TRUE(fs::is_fifo(status));
}

// A FIFO as the settings file neither: it cannot say whether a password was asked, so the saver
// does not start (at once, never waiting for a writer), saying why; nothing is written into it.
TEST_F(LockTest, AFifoAsTheSettingsFileStallsNothing) {
    ASSERT_EQ(::mkfifo(Ini().c_str(), 0600), 0);
    Start();
    EXPECT_EQ(WaitFor(saver_, 3000ms), 1);
    EXPECT_EQ(ReadFile(config_ / "stderr"), "klvr: " + Ini().string() +
                                                " is not a regular file: not read, so no password could be checked; "
                                                "not starting\n");
    EXPECT_TRUE(SaverWindow().empty());
    EXPECT_TRUE(fs::is_fifo(Ini()));
    EXPECT_EQ(std::distance(fs::directory_iterator(config_ / "klvr"), fs::directory_iterator()), 1);
}

// Another client holding the grab at the start only delays it: the saver takes it once it is free.
TEST_F(LockTest, AGrabHeldByAnotherClientAtTheStartIsTakenWhenFree) {
    Settings("Objects=1 0\nUsePW=1\n" + Sight());
    const fs::path held = config_ / "hold.out";
    const int out = ::open(held.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    helper_ = Spawn({"python3", kProbe, "hold", "1.5"}, {"DISPLAY=" + x_->display()}, -1, out);
    ::close(out);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(held) == "held\n"; }));
    Start();
    ASSERT_FALSE(SaverWindow().empty());
    EXPECT_EQ(WaitFor(helper_, 5000ms), 0);
    EXPECT_TRUE(WaitUntil([&] { return TryGrab() == kLocked; }, 2000ms));
    EXPECT_EQ(WaitFor(saver_, 0ms), -1);
}

// A window mapped over the saver, or raised over it later, stays under the cover.
TEST_F(LockTest, AWindowMappedOrRaisedOverItIsCoveredAgain) {
    Settings("Objects=1 0\nUsePW=1\n" + Sight());
    Start();
    ASSERT_FALSE(SaverWindow().empty());
    const int quiet = ::open("/dev/null", O_WRONLY);
    helper_ = Spawn({"xmessage", "-geometry", "+0+0", "-bg", "white", "-fg", "white", "OVER THE SAVER"},
                    {"DISPLAY=" + x_->display()}, -1, -1, quiet);
    ::close(quiet);
    ASSERT_TRUE(WaitUntil([&] { return StackPlace("\"xmessage\"") >= 0; }));
    const auto covered = [&] {
        return !SaverWindow().empty() && StackPlace("\"xmessage\"") >= 0 && x_->Lit(Shot(), 0, 0, 100, 40) == 0;
    };
    EXPECT_TRUE(WaitUntil(covered, 2000ms));
    std::string id;
    x_->Tool({"xdotool", "search", "--name", "xmessage"}, &id);
    ASSERT_FALSE(id.empty());
    for (int i = 0; i < 3; ++i) {
        x_->Tool({"xdotool", "windowraise", id.substr(0, id.find('\n'))});
        EXPECT_TRUE(WaitUntil(covered, 2000ms)) << "raise " << i;
    }
    EXPECT_EQ(TryGrab(), kLocked);
    EXPECT_EQ(WaitFor(saver_, 0ms), -1);
}

// Another always-on-top client, raising itself each time it is covered, never shows over the
// cover (it stands in the Composite overlay window, above every top-level window), and the two do
// not raise each other as fast as they can (thousands of times in two seconds); the lock holds.
TEST_F(LockTest, AClientThatKeepsRaisingItselfIsCoveredAtAPace) {
    Settings("Objects=1 0\nUsePW=1\n" + Sight());
    Start();
    ASSERT_FALSE(SaverWindow().empty());
    const fs::path seen = config_ / "raises.out";
    const int out = ::open(seen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    helper_ = Spawn({"python3", kProbe, "keep-on-top", "2"}, {"DISPLAY=" + x_->display()}, -1, out);
    ::close(out);
    // Its white corner never shows while it fights.
    int shots = 0, shown = 0;
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end) {
        ++shots;
        shown += x_->Lit(Shot(), 0, 0, 100, 40) > 0;
    }
    EXPECT_GT(shots, 2);
    EXPECT_EQ(shown, 0) << "of " << shots;
    EXPECT_EQ(WaitFor(helper_, 5000ms), 0);
    const std::string said = ReadFile(seen);
    ASSERT_EQ(said.rfind("raises ", 0), 0u) << said;
    const int raises = std::stoi(said.substr(7));
    EXPECT_GE(raises, 1) << "it was never covered";
    EXPECT_LE(raises, 40);
    EXPECT_EQ(TryGrab(), kLocked);
    EXPECT_EQ(WaitFor(saver_, 0ms), -1);
}

// Another client destroying (or unmapping) the cover neither ends nor opens the lock: the cover
// comes back (a prompt open meanwhile goes with a destroyed cover, and the next key brings a new
// one), grabbing throughout, and only the password ends it.
TEST_F(LockTest, ADestroyedWindowComesBackCoveringAndGrabbing) {
    Settings("Objects=1 1\nUsePW=1\n" + Sight());
    Start();
    std::string window = SaverWindow();
    ASSERT_FALSE(window.empty());
    const struct {
        const char* action;
        bool prompt;  // the prompt is open meanwhile
    } cases[] = {{"windowclose", false}, {"windowunmap", false}, {"windowclose", false},
                 {"windowclose", true},  {"windowunmap", true},  {"windowclose", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.prompt ? " with the prompt" : ""));
        if (c.prompt && Grey() < 1000) {
            x_->Tool({"xdotool", "key", "a"});
            ASSERT_TRUE(WaitUntil([&] { return Grey() > 1000; }));
        }
        x_->Tool({"xdotool", c.action, window});
        ASSERT_TRUE(WaitUntil([&] {
            const std::string now = SaverWindow();
            return !now.empty() && x_->Lit(Shot(), 0, 0, kWidth, kHeight) > 2000;
        }));
        window = SaverWindow();
        EXPECT_EQ(WaitFor(saver_, 0ms), -1) << ReadFile(config_ / "stderr");
        EXPECT_TRUE(WaitUntil([&] { return TryGrab() == kLocked; }, 2000ms));
        if (c.prompt && std::string(c.action) == "windowunmap") {
            EXPECT_TRUE(WaitUntil([&] { return Grey() > 1000; }));  // still there, inside the cover
        }
    }
    // A wrong entry is refused; the box that says so goes with a destroyed cover; the right one
    // ends it, with status 0.
    if (Grey() < 1000) x_->Tool({"xdotool", "key", "a"});
    ASSERT_TRUE(WaitUntil([&] { return Grey() > 1000; }));
    x_->Tool({"xdotool", "type", "wrong"});
    x_->Tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(WaitUntil([&] { return !Find("Incorrect Password").empty() && Grey() > 1000; }));
    x_->Tool({"xdotool", "windowclose", window});
    EXPECT_TRUE(WaitUntil([&] { return SaverWindow() != window && TryGrab() == kLocked; }));
    EXPECT_TRUE(WaitUntil([&] { return Find("Incorrect Password").empty(); }));
    EXPECT_EQ(WaitFor(saver_, 300ms), -1);
    // A wrong password costs a second before the next prompt.
    std::this_thread::sleep_for(1100ms);
    x_->Tool({"xdotool", "key", "a"});
    ASSERT_TRUE(WaitUntil([&] { return Grey() > 1000; }));
    x_->Tool({"xdotool", "type", kTestPassword});
    x_->Tool({"xdotool", "key", "Return"});
    EXPECT_EQ(WaitFor(saver_, 3000ms), 0);
    EXPECT_EQ(ReadFile(config_ / "stderr").find("X Error"), std::string::npos) << ReadFile(config_ / "stderr");
}

// The prompt and its message box, unmapped by another client, come back inside the cover as they
// were: what is typed still reaches them. Destroyed, they end with their prompt, the lock holds, and
// the next key brings a new prompt.
TEST_F(LockTest, APromptOrMessageBoxTakenAwayByAnotherClientComesBack) {
    Settings("Objects=1 0\nUsePW=1\n" + Sight());
    Start();
    ASSERT_FALSE(SaverWindow().empty());
    // Shown, in a window other than `before`.
    const auto back = [&](const std::string& name, const std::string& before) {
        const std::string id = Find(name);
        return !id.empty() && (before.empty() || id != before) && Grey() > 1000;
    };
    x_->Tool({"xdotool", "key", "a"});
    ASSERT_TRUE(WaitUntil([&] { return back("Enter Password", ""); }));
    const struct {
        const char* action;
        const char* box;
    } cases[] = {{"windowunmap", "Enter Password"}, {"windowclose", "Enter Password"},
                 {"windowunmap", "Incorrect Password"}, {"windowclose", "Incorrect Password"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.box);
        if (std::string(c.box) == "Incorrect Password" && Find(c.box).empty()) {
            if (Find("Enter Password").empty()) {
                std::this_thread::sleep_for(1100ms);  // the wait after a wrong password
                x_->Tool({"xdotool", "key", "a"});
            }
            ASSERT_TRUE(WaitUntil([&] { return back("Enter Password", ""); }));
            x_->Tool({"xdotool", "type", "ab"});
            x_->Tool({"xdotool", "key", "Return"});
            ASSERT_TRUE(WaitUntil([&] { return back("Incorrect Password", ""); }));
        }
        const std::string before = Find(c.box);
        x_->Tool({"xdotool", c.action, before});
        if (std::string(c.action) == "windowunmap") {
            EXPECT_TRUE(WaitUntil([&] { return back(c.box, ""); }));
        } else {
            EXPECT_TRUE(WaitUntil([&] { return Find(c.box).empty() && Grey() < 1000; }));
            EXPECT_EQ(TryGrab(), kLocked);
            if (std::string(c.box) == "Enter Password") {
                // A new prompt (its window may reuse the id of the one that went, a new client's ids
                // starting where the old one's did).
                x_->Tool({"xdotool", "key", "a"});
                EXPECT_TRUE(WaitUntil([&] { return back(c.box, ""); }));
            }
        }
        EXPECT_EQ(TryGrab(), kLocked);
        EXPECT_EQ(WaitFor(saver_, 0ms), -1);
    }
    std::this_thread::sleep_for(2100ms);  // the wait after a second wrong password
    if (Find("Enter Password").empty()) x_->Tool({"xdotool", "key", "a"});
    ASSERT_TRUE(WaitUntil([&] { return back("Enter Password", ""); }));
    x_->Tool({"xdotool", "type", kTestPassword});
    x_->Tool({"xdotool", "key", "Return"});
    EXPECT_EQ(WaitFor(saver_, 3000ms), 0);
}

// No window manager frames the boxes inside the cover: each draws its own title bar (navy, with
// its caption in white).
TEST_F(LockTest, ThePromptAndItsMessageBoxShowTheirCaptions) {
    Settings("Objects=1 0\nUsePW=1\n" + Sight());
    Start();
    ASSERT_FALSE(SaverWindow().empty());
    // The bar: at least 10 rows where navy spans `minWidth` pixels or more (a third of them navy at
    // least), with light (text) pixels between a row's first and last navy pixel.
    const auto bar = [&](int minWidth) {
        const auto rgb = Shot();
        if (rgb.size() != size_t(kWidth) * kHeight * 3) return false;
        int rows = 0, text = 0;
        for (int y = 0; y < kHeight; ++y) {
            const unsigned char* row = &rgb[size_t(y) * kWidth * 3];
            const auto navy = [&](int x) { return row[x * 3] == 0 && row[x * 3 + 1] == 0 && row[x * 3 + 2] == 128; };
            int count = 0, first = -1, last = -1;
            for (int x = 0; x < kWidth; ++x)
                if (navy(x)) {
                    ++count;
                    if (first < 0) first = x;
                    last = x;
                }
            if (last - first < minWidth || count * 3 < last - first) continue;
            ++rows;
            for (int x = first; x < last; ++x) text += row[x * 3] > 128 && row[x * 3 + 1] > 128 && row[x * 3 + 2] > 128;
        }
        return rows >= 10 && text > 50;
    };
    x_->Tool({"xdotool", "key", "a"});
    EXPECT_TRUE(WaitUntil([&] { return Grey() > 1000 && bar(150); }));
    x_->Tool({"xdotool", "type", "x"});
    x_->Tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(WaitUntil([&] { return !Find("Incorrect Password").empty() && bar(150); }));
    x_->Tool({"xdotool", "key", "Return"});
    EXPECT_TRUE(WaitUntil([&] { return Find("Incorrect Password").empty(); }));
}

// An embed window id that names no window is our own one-line message, status 1, whichever way it
// came.
TEST_F(LockTest, AnEmbedWindowThatIsNotThereIsOurOwnMessage) {
    Settings("Objects=1 0\n");
    const struct {
        std::vector<std::string> env, args;
        const char* message;
    } cases[] = {
        {{"XSCREENSAVER_WINDOW=0x7ffffff0"}, {}, "klvr: XSCREENSAVER_WINDOW names no window: 0x7ffffff0\n"},
        {{}, {"--window-id", "0x7ffffff1"}, "klvr: --window-id names no window: 0x7ffffff1\n"},
        {{"XSCREENSAVER_WINDOW=0x7ffffff0"}, {"-window-id", "123456789"}, "klvr: -window-id names no window: 0x75bcd15\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Start(c.env, c.args);
        EXPECT_EQ(WaitFor(saver_, 5000ms), 1);
        EXPECT_EQ(ReadFile(config_ / "stderr"), c.message);
    }
}

}  // namespace
