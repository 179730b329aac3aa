// The saver's pace while "ChangeEvery" brings new photos, on a real X display: the saver runs full
// screen (the FLTK backend, its loads on the loader's thread) over a library of 20 000 photos of
// 12 megapixels and mixed kinds, a new one every 10 s, and every idle pass is timed. A frame of
// the animation is an object step (one pass in twelve, due every 50 ms at 240 passes a second); it
// is late when it comes more than a display frame (1/60 s) after its pace. Without DISPLAY the
// bench starts its own Xvfb. Run by hand:
//
//     build/bin/bench_change_pace [--benchmark_filter=...]    (about 65 s a case)
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "platform/backend/fltk/fltk_backend.h"
#include "shell/saver_app.h"
#include "shell/saver_window.h"
#include "tests/support/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kPaceMs = 50.0;                     // 12 passes at 240 a second
constexpr double kLateMs = kPaceMs + 1000.0 / 60.0;  // a display frame of latitude
constexpr int kSeconds = 65;

// Photos as a camera and a phone write them: a JPEG of 4000 x 3000, a PNG of 4000 x 3000 saved as
// .jpg, and a JPEG saved as .png; 20 000 hard links to them in 200 folders.
class PaceLibrary : public bench::MadeOnce<PaceLibrary> {
    friend MadeOnce;

public:
    bench::RootFolder root{"klvr-bench-pace"};
    std::string folder = (root.path() / "Pictures").string();

private:
    PaceLibrary() {
        constexpr int w = 4000, h = 3000;
        auto rgb = [](int x, int y) {
            return uint32_t((x * 255 / w) << 16 | (y * 255 / h) << 8 | ((x * 7 ^ y * 13) & 0xFF));
        };
        const fixtures::Bytes kinds[] = {bench::JpegPhoto(w, h, rgb), bench::PngPhoto(w, h, rgb)};
        const char* names[] = {"IMG_%05d.jpg", "download_%05d.jpg", "shared_%05d.png"};
        const int kindOf[] = {0, 1, 0};
        std::vector<fs::path> originals;
        for (int k = 0; k < 2; ++k) {
            originals.push_back(root.path() / ("original" + std::to_string(k)));
            bench::WriteFile(originals.back(), kinds[k]);
        }
        bench::TwentyYears(
            folder, [](int album) { return std::to_string(album); },
            [&](int n, const fs::path& where) {
                char name[64];
                std::snprintf(name, sizeof name, names[n % 3], n);
                fs::create_hard_link(originals[size_t(kindOf[n % 3])], where / name);
            });
    }
};

// The saver's application with every idle pass timed, closed after the run's time.
class TimedApp : public klvr::TMyScrnSavApp {
public:
    using TMyScrnSavApp::TMyScrnSavApp;

    bool IdleAction(long idleCount) override {
        auto* window = dynamic_cast<klvr::TMyScrnSavWindow*>(SaverWindow);
        const Clock::time_point start = Clock::now();
        if (begun_ == Clock::time_point()) begun_ = start;
        const bool drawing = window && !window->Loading() && window->Settings().Object;
        const bool objectStep = drawing && window->Animated().State().StepDivider == 0;
        const bool changing = window && window->Changer() && (window->Changer()->Busy() || window->Fading());
        const std::string before = window && window->TheWorld() ? window->TheWorld()->FileName : std::string();
        const bool more = TMyScrnSavApp::IdleAction(idleCount);
        const Clock::time_point end = Clock::now();
        longestPassMs = std::max(longestPassMs, Ms(end - start));
        if (objectStep) {
            if (lastStep_ != Clock::time_point()) {
                const double gap = Ms(start - lastStep_);
                gaps.push_back(gap);
                if (changing || changingBefore_) changeGaps.push_back(gap);
            }
            lastStep_ = start;
            changingBefore_ = changing;
        }
        if (window && window->TheWorld() && window->TheWorld()->FileName != before) ++changes;
        if (!closing_ && end - begun_ > std::chrono::seconds(kSeconds)) {
            closing_ = true;
            if (window) PostMessage(window->GetHandle(), WM_CLOSE, 0, 0);
        }
        return more;
    }

    std::vector<double> gaps, changeGaps;  // between object steps: all, and those during a change
    double longestPassMs = 0;
    int changes = 0;

private:
    static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
    Clock::time_point begun_{}, lastStep_{};
    bool changingBefore_ = false;
    bool closing_ = false;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void BM_ChangePace(benchmark::State& state, int width, int height) {
    const PaceLibrary& library = PaceLibrary::Get();
    std::unique_ptr<klvr::testing::XvfbSession> server;
    if (!std::getenv("DISPLAY")) {
        server = std::make_unique<klvr::testing::XvfbSession>(width, height);
        if (!server->ok()) {
            state.SkipWithError("no DISPLAY and no Xvfb");
            return;
        }
        ::setenv("DISPLAY", server->display().c_str(), 1);
    }
    const bench::SaverSettings settings(
        "klvr-bench-pace-settings",
        "[ScreenSaver.Kelvaroon]\nRandomImage=1\nSubfolders=1\nChangeEvery=10\nFileName=" + library.folder + "/x.jpg\n");
    for (auto _ : state) {
        std::string error;
        if (!platform::fltk::Install({}, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        std::vector<double> gaps, changeGaps;
        double longest = 0;
        int changes = 0;
        {
            TimedApp app(klvr::kAppName, "");
            app.Run();
            gaps = app.gaps;
            changeGaps = app.changeGaps;
            longest = app.longestPassMs;
            changes = app.changes;
        }
        platform::fltk::Uninstall();
        auto late = [](const std::vector<double>& v) {
            return double(std::count_if(v.begin(), v.end(), [](double g) { return g > kLateMs; }));
        };
        state.counters["frames"] = double(gaps.size());
        state.counters["changes"] = double(changes);
        state.counters["late"] = late(gaps);
        state.counters["late_in_changes"] = late(changeGaps);
        state.counters["frames_in_changes"] = double(changeGaps.size());
        state.counters["gap_p50_ms"] = Percentile(gaps, 0.5);
        state.counters["gap_p99_ms"] = Percentile(gaps, 0.99);
        state.counters["gap_max_ms"] = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
        state.counters["change_gap_max_ms"] =
            changeGaps.empty() ? 0 : *std::max_element(changeGaps.begin(), changeGaps.end());
        state.counters["longest_pass_ms"] = longest;
    }
    if (server) ::unsetenv("DISPLAY");
}

BENCHMARK_CAPTURE(BM_ChangePace, screen_1920x1080, 1920, 1080)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
