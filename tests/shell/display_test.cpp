// The saver on a real X display (Xvfb): the picture, its motion, and the input that ends it.
// Skipped when no X server can be started or the screenshot tool is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/stored_password.h"
#include "tests/support/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using klvr::testing::Spawn;
using klvr::testing::WaitFor;

constexpr int kWidth = 800, kHeight = 600;

class DisplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        using klvr::testing::OnPath;
        if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("import")) return;
        server_ = std::make_unique<klvr::testing::XvfbSession>(kWidth, kHeight);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (!server_ || !server_->ok()) GTEST_SKIP() << "no X server (Xvfb, xdotool and ImageMagick's import are needed)";
        config_ = klvr::testing::MakeScratchFolder("klvr-display");
        fs::create_directories(config_ / "klvr");
        std::ofstream(config_ / "klvr" / "KLVR.INI") << "[ScreenSaver.Kelvaroon]\nObjects=1 1\n";
        Tool({"xdotool", "mousemove", "400", "300"});
    }
    void TearDown() override {
        if (saver_ > 0 && WaitFor(saver_, 0ms) == -1) {
            kill(saver_, SIGKILL);
            waitpid(saver_, nullptr, 0);
        }
        if (!config_.empty()) fs::remove_all(config_);
    }

    int Tool(const std::vector<std::string>& args) { return server_->Tool(args); }

    void StartSaver() {
        saver_ = Spawn({KLVR_BINARY_DIR "/bin/klvr"}, {"DISPLAY=" + server_->display(), "XDG_CONFIG_HOME=" + config_.string()});
        ASSERT_GT(saver_, 0);
        // Shown when the middle of the screen is no longer black.
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(50ms);
            if (Lit(Shot(), kWidth / 2 - 97, kHeight / 2 - 97, 194, 194) > 500) return;
        }
        FAIL() << "the saver showed nothing";
    }

    std::vector<unsigned char> Shot() { return server_->Shot(config_ / "shot.rgb"); }

    static int Lit(const std::vector<unsigned char>& rgb, int x0, int y0, int w, int h) {
        return server_->Lit(rgb, x0, y0, w, h);
    }

    static inline std::unique_ptr<klvr::testing::XvfbSession> server_;
    fs::path config_;
    pid_t saver_ = -1;
};

TEST_F(DisplayTest, ShowsTheObjectCentredOnBlackWithSparklesAndMovesIt) {
    StartSaver();
    // Sparkles accumulate at the pace of the idle passes; a loaded machine only takes longer.
    std::vector<unsigned char> first;
    int outside = 0;
    for (int attempt = 0; attempt < 50 && outside <= 10; ++attempt) {
        std::this_thread::sleep_for(200ms);
        first = Shot();
        outside = Lit(first, 0, 0, kWidth, 150) + Lit(first, 0, kHeight - 100, kWidth, 100);
    }
    ASSERT_EQ(first.size(), size_t(kWidth) * kHeight * 3);
    // The object fills much of the middle; the rest is black but for scattered dots.
    EXPECT_GT(Lit(first, kWidth / 2 - 97, kHeight / 2 - 97, 194, 194), 5000);
    EXPECT_GT(outside, 10);                  // sparkles
    EXPECT_LT(outside, kWidth * 250 / 100);  // still black: at most a dot in a hundred pixels
    size_t changed = 0;
    for (int attempt = 0; attempt < 25 && changed <= 2000; ++attempt) {
        std::this_thread::sleep_for(200ms);
        const auto second = Shot();
        ASSERT_EQ(second.size(), first.size());
        changed = 0;
        for (int y = kHeight / 2 - 120; y < kHeight / 2 + 120; ++y)
            for (int x = kWidth / 2 - 120; x < kWidth / 2 + 120; ++x) {
                const size_t i = (size_t(y) * kWidth + x) * 3;
                changed += first[i] != second[i] || first[i + 1] != second[i + 1] || first[i + 2] != second[i + 2];
            }
    }
    EXPECT_GT(changed, 2000u);  // moved and turned
    EXPECT_EQ(WaitFor(saver_, 0ms), -1);
}

TEST_F(DisplayTest, FourPixelMoveKeepsItAndFiveEndItWithStatusZero) {
    StartSaver();
    Tool({"xdotool", "mousemove_relative", "--", "4", "0"});
    EXPECT_EQ(WaitFor(saver_, 700ms), -1);
    Tool({"xdotool", "mousemove_relative", "--", "0", "-4"});
    EXPECT_EQ(WaitFor(saver_, 700ms), -1);
    Tool({"xdotool", "mousemove_relative", "--", "5", "0"});
    EXPECT_EQ(WaitFor(saver_, 3000ms), 0);
}

TEST_F(DisplayTest, AKeyEndsIt) {
    StartSaver();
    Tool({"xdotool", "key", "a"});
    EXPECT_EQ(WaitFor(saver_, 3000ms), 0);
}

TEST_F(DisplayTest, AButtonEndsIt) {
    StartSaver();
    Tool({"xdotool", "click", "1"});
    EXPECT_EQ(WaitFor(saver_, 3000ms), 0);
}

// A photo that takes seconds to load holds up no X event: a key ends the saver while it still loads
// (its result, written when the load ends, is not there yet).
TEST_F(DisplayTest, AKeyDuringALongLoadEndsItAtOnce) {
    const fs::path photo = config_ / "klvr" / "SLOW.PNG";
    // 20000 x 20000 grey levels in 3 MB, made in about a second: seconds of decoding.
    const char* script =
        "import struct, sys, zlib\n"
        "w = h = 20000\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "c = zlib.compressobj(1)\n"
        "row = b'\\0' + bytes(range(256)) * (w // 256) + bytes(w % 256)\n"
        "data = b''.join(c.compress(row) for _ in range(h)) + c.flush()\n"
        "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))"
        " + chunk(b'IDAT', data) + chunk(b'IEND', b''))\n";
    const pid_t maker = Spawn({"python3", "-c", script, photo.string()}, {});
    ASSERT_EQ(WaitFor(maker, 60000ms), 0);
    std::ofstream(config_ / "klvr" / "KLVR.INI") << "[ScreenSaver.Kelvaroon]\nObjects=1 0\nFileName=SLOW.PNG\n";
    const auto started = std::chrono::steady_clock::now();
    saver_ = Spawn({KLVR_BINARY_DIR "/bin/klvr"}, {"DISPLAY=" + server_->display(), "XDG_CONFIG_HOME=" + config_.string()});
    ASSERT_GT(saver_, 0);
    std::this_thread::sleep_for(700ms);  // the cover is up, the photo still loading
    Tool({"xdotool", "key", "a"});
    EXPECT_EQ(WaitFor(saver_, 1500ms), 0);
    const auto took = std::chrono::steady_clock::now() - started;
    std::ifstream in(config_ / "klvr" / "KLVR.INI");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("Message="), std::string::npos) << "the load ended first, after "
                                                         << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                                         << " ms";
}

}  // namespace

// Dialog grey: the colour of a prompt's face.
int Grey(const std::vector<unsigned char>& rgb) {
    int grey = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) grey += rgb[i] == 192 && rgb[i + 1] == 192 && rgb[i + 2] == 192;
    return grey;
}

TEST_F(DisplayTest, AProtectedSaverAsksOnlyAfterInputAndTheStoredPasswordEndsIt) {
    std::ofstream(config_ / "klvr" / "KLVR.INI") << "[ScreenSaver.Kelvaroon]\nObjects=1 1\nUsePW=1\nSight="
                                                 << klvr::testing::kTestSight << "\n";
    StartSaver();
    // Taking the keyboard and pointer moves the focus; that alone must not ask for the password.
    std::this_thread::sleep_for(2500ms);
    EXPECT_LT(Grey(Shot()), 50);
    EXPECT_EQ(WaitFor(saver_, 0ms), -1);
    Tool({"xdotool", "mousemove_relative", "--", "10", "0"});
    int grey = 0;
    for (int attempt = 0; attempt < 25 && grey < 1000; ++attempt) {
        std::this_thread::sleep_for(200ms);
        grey = Grey(Shot());
    }
    EXPECT_GE(grey, 1000);  // the prompt
    Tool({"xdotool", "type", klvr::testing::kTestPassword});
    Tool({"xdotool", "key", "Return"});
    EXPECT_EQ(WaitFor(saver_, 3000ms), 0);
}

// Protection on and no password stored (a failed write, a hand-edited file): no password can open
// it, so none is asked for; the cover says so in one line, and a signal from elsewhere ends it.
TEST_F(DisplayTest, AProtectedSaverWithNoStoredPasswordStaysLockedAndSaysWhy) {
    std::ofstream(config_ / "klvr" / "KLVR.INI") << "[ScreenSaver.Kelvaroon]\nObjects=1 1\nUsePW=1\n";
    saver_ = Spawn({KLVR_BINARY_DIR "/bin/klvr"}, {"DISPLAY=" + server_->display(), "XDG_CONFIG_HOME=" + config_.string()});
    ASSERT_GT(saver_, 0);
    // One line of text in the middle, and nothing else: no photo, no sparkles.
    const auto said = [&] {
        const auto rgb = Shot();
        int lit = 0, outside = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            if (!(rgb[i] | rgb[i + 1] | rgb[i + 2])) continue;
            const int y = int(i / 3) / kWidth;
            ++(std::abs(y - kHeight / 2) < 12 ? lit : outside);
        }
        return lit > 50 && outside == 0;
    };
    int attempt = 0;
    while (attempt++ < 50 && !said()) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(said());
    for (const char* key : {"a", "Return"}) Tool({"xdotool", "key", key});
    Tool({"xdotool", "mousemove_relative", "--", "40", "40"});
    Tool({"xdotool", "click", "1"});
    std::this_thread::sleep_for(800ms);
    EXPECT_LT(Grey(Shot()), 50);  // no prompt
    EXPECT_EQ(WaitFor(saver_, 0ms), -1);
    kill(saver_, SIGTERM);
    EXPECT_EQ(WaitFor(saver_, 3000ms), 0);
}
