// The random pick over a photo library: the walk and the choice over 100 000 files in nested
// folders beside a folder of one photo, with the heap the pick takes at its peak.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/object_loader.h"
#include "engine/object_setup.h"
#include "engine/photo_swap.h"
#include "engine/world.h"
#include "imagelib/tylo.h"
#include "platform/drawing/gdi.h"
#include "platform/runtime/profile.h"
#include "settings/settings.h"
#include "shell/photo_library.h"
#include "shell/saver_app.h"
#include "shell/saver_window.h"
#include "library_fixture.h"
#include "tests/support/headless_run.h"
#include "tests/support/photo_fixtures.h"

namespace {

namespace fs = std::filesystem;

// The heap in use and its peak, counted by the global allocation functions below.
std::atomic<long long> heapNow{0}, heapPeak{0};

void CountAllocation(long long bytes) {
    const long long now = heapNow.fetch_add(bytes) + bytes;
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

// A library as a camera roll makes it: years, months and days, 100 000 photos of mixed kinds and
// names, a few other files among them. Made once, removed at exit.
class Library : public bench::MadeOnce<Library> {
    friend MadeOnce;

public:
    bench::RootFolder root{"klvr-bench-library"};
    std::string big, one;
    long long photos = 0;

private:
    Library() {
        const fs::path& top = root.path();
        big = (top / "big").string();
        one = (top / "one").string();
        const char* kinds[] = {".jpg", ".JPG", ".jpeg", ".png", ".bmp", ".pcx"};
        for (int year = 0; year < 10; ++year)
            for (int month = 0; month < 10; ++month)
                for (int day = 0; day < 10; ++day) {
                    const fs::path folder = top / "big" / std::to_string(2016 + year) / std::to_string(month + 1) /
                                            std::to_string(day + 1);
                    fs::create_directories(folder);
                    for (int n = 0; n < 100; ++n) {
                        const std::string stem = "IMG_" + std::to_string(((year * 10 + month) * 10 + day) * 100 + n);
                        std::ofstream(folder / (stem + kinds[n % 6]));
                        ++photos;
                    }
                    std::ofstream(folder / "notes.txt");
                }
        fs::create_directories(top / "one");
        std::ofstream(top / "one" / "face.jpg");
    }
};

void Report(benchmark::State& state, long long photos) {
    state.counters["photos"] = double(photos);
    state.counters["peak_heap_KiB"] = double(heapPeak.load()) / 1024.0;
}

void BM_Walk(benchmark::State& state, bool big) {
    const Library& library = Library::Get();
    long long photos = 0;
    heapPeak = heapNow.load();
    const long long before = heapNow.load();
    for (auto _ : state) {
        photos = 0;
        klvr::WalkPhotos(big ? library.big : library.one, true, [&](std::string_view) { ++photos; });
    }
    heapPeak = heapPeak.load() - before;
    Report(state, photos);
}

// The whole pick as a start makes it: lock, state file, walk, choice, write.
void BM_Pick(benchmark::State& state, bool big) {
    const Library& library = Library::Get();
    klvr::SetPickStateFolder((fs::temp_directory_path() / ("klvr-bench-state-" + std::to_string(::getpid()))).string());
    klvr::PickNextPhoto(big ? library.big : library.one, true);
    const long long before = heapNow.load();
    heapPeak = before;
    for (auto _ : state) benchmark::DoNotOptimize(klvr::PickNextPhoto(big ? library.big : library.one, true));
    heapPeak = heapPeak.load() - before;
    Report(state, big ? library.photos : 1);
    std::error_code error;
    fs::remove_all(klvr::PickStateFolder(), error);
    klvr::SetPickStateFolder("");
}

// An 8-bit BMP of width x height, a gradient in a 236-colour table.
void WritePhoto(const std::string& path, int width, int height, int seed) {
    std::string out = std::string("BM") + std::string(52, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char(v >> (8 * i));
    };
    const uint32_t row = (uint32_t(width) + 3) & ~3u, offset = 14 + 40 + 1024;
    put32(2, offset + row * uint32_t(height));
    put32(10, offset);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    out[26] = 1;
    out[28] = 8;
    for (int i = 0; i < 256; ++i) out += {char(i), char((i * 3 + seed) & 255), char(255 - i), '\0'};
    for (int y = 0; y < height; ++y)
        for (uint32_t x = 0; x < row; ++x) out += char(1 + (x + uint32_t(y) + uint32_t(seed)) % 235);
    std::ofstream(path, std::ios::binary) << out;
}

// What the event thread does when a new photo comes ("ChangeEvery"): the swap, the view with the
// palette realised, and the frame drawn afresh on a surface built again. The load (on the loader's
// thread) and the report under "Message" (on a thread of its own) are not timed.
void BM_SwapInPhoto(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("klvr-bench-swap-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    platform::SetWindowsDirectory(folder.string());
    const std::string photos[] = {(folder / "a.bmp").string(), (folder / "b.bmp").string()};
    WritePhoto(photos[0], 640, 480, 0);
    WritePhoto(photos[1], 640, 480, 77);
    TYLO_INITIALIZE(1);
    platform::SetScreenSize(640, 480);
    HWND window = CreatePlatformWindow(0, 0, 640, 480);
    {
        klvr::World world(photos[0].c_str(), window, 0, 0);
        klvr::ShowErrors(world, 1);
        const klvr::ObjectDescription cube = klvr::DescribeShape(klvr::ObjectShape::Cube, true, 4);
        klvr::LoadObject(world, cube);
        klvr::SetView(world, 194, 194, 223, 143, 0);
        klvr::Redraw(world);
        klvr::ObjectLoader loader;
        int next = 1;
        for (auto _ : state) {
            state.PauseTiming();
            loader.Start(cube, photos[next], 0);
            std::optional<klvr::LoadedObject> loaded = loader.Wait();
            state.ResumeTiming();
            klvr::SwapInPhoto(world, std::move(*loaded), photos[next]);
            klvr::SetView(world, 194, 194, 223, 143, 0);
            klvr::Redraw(world);
            next ^= 1;
        }
    }
    platform::SetWindowsDirectory("");
    std::error_code error;
    fs::remove_all(folder, error);
}

// Real photos of the kinds a library holds, some under another kind's name as browsers save them:
// (file name pattern, bytes). 640 x 480, a gradient with detail.
std::vector<std::pair<std::string, fixtures::Bytes>> PhotoKinds() {
    constexpr int w = 640, h = 480;
    auto rgb = [](int x, int y) {
        return uint32_t((x * 255 / w) << 16 | (y * 255 / h) << 8 | ((x ^ y) & 0xFF));
    };
    fixtures::BmpRecipe bmp;
    bmp.width = w;
    bmp.height = h;
    bmp.bits = 24;
    bmp.pixel = rgb;
    fixtures::PcxRecipe pcx;
    pcx.width = w;
    pcx.height = h;
    pcx.planes = 3;
    pcx.pixel = rgb;
    const fixtures::Bytes j = bench::JpegPhoto(w, h, rgb), p = bench::PngPhoto(w, h, rgb), b = fixtures::Bmp(bmp),
                          x = fixtures::Pcx(pcx);
    return {{"IMG_%d.jpg", j}, {"IMG_%d.JPG", j}, {"Screenshot_%d.png", p}, {"scan_%d.bmp", b},
            {"scan_%d.pcx", x}, {"download_%d.jpg", p}, {"shared_%d.png", j}, {"old_%d.jpeg", b}};
}

// 20 000 photos in 200 folders (twenty years of ten albums), hard links to one file of each kind,
// beside one folder per kind holding one photo of it. Made once, removed at exit.
class StartLibrary : public bench::MadeOnce<StartLibrary> {
    friend MadeOnce;

public:
    bench::RootFolder root{"klvr-bench-start"};
    std::string big;
    std::vector<std::string> ones;
    int photos = 0;

private:
    StartLibrary() {
        const fs::path& top = root.path();
        const auto kinds = PhotoKinds();
        fs::create_directories(top / "kinds");
        std::vector<fs::path> originals;
        for (size_t k = 0; k < kinds.size(); ++k) {
            originals.push_back(top / "kinds" / std::to_string(k));
            bench::WriteFile(originals.back(), kinds[k].second);
            const fs::path one = top / ("one" + std::to_string(k));
            fs::create_directories(one);
            fs::create_hard_link(originals.back(), one / Named(kinds[k].first, 0));
            ones.push_back(one.string());
        }
        big = (top / "big").string();
        bench::TwentyYears(
            big, [](int album) { return "album " + std::to_string(album); },
            [&](int n, const fs::path& folder) {
                const size_t k = size_t(n) % kinds.size();
                fs::create_hard_link(originals[k], folder / Named(kinds[k].first, n));
                ++photos;
            },
            [](const fs::path& folder) { std::ofstream(folder / "desktop.ini"); });
    }
    static std::string Named(const std::string& pattern, int n) {
        char name[64];
        std::snprintf(name, sizeof name, pattern.c_str(), n);
        return name;
    }
};

// A saver's start in the headless backend up to its photo on the screen: the settings read, the
// random pick (lock, state, walk, choice, replace), the load and the first view; over the library
// (`kind` -1), or over the folder holding one photo of that kind. The library holds each kind as
// often, so its mean start compares with the mean of the kinds' starts.
void Start(benchmark::State& state, int kind) {
    const StartLibrary& library = StartLibrary::Get();
    const std::string photos = kind < 0 ? library.big : library.ones[size_t(kind)];
    const bench::SaverSettings settings("klvr-bench-start-settings",
                                        "[ScreenSaver.Kelvaroon]\nRandomImage=1\nSubfolders=1\nFileName=" + photos +
                                            "/x.jpg\n");
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<klvr::testing::HeadlessRun>(640, 480);
        state.ResumeTiming();
        auto app = std::make_unique<klvr::TMyScrnSavApp>(klvr::kAppName, "");
        app->InitInstance();
        state.PauseTiming();
        const auto* window = dynamic_cast<const klvr::TMyScrnSavWindow*>(app->GetMainWindow());
        if (!window || !window->Settings().Object || window->PhotosTried().size() != 1) {
            state.SkipWithError("the picked photo did not load at once");
            break;
        }
        app.reset();
        run.reset();
        state.ResumeTiming();
    }
    state.counters["photos"] = kind < 0 ? double(library.photos) : 1.0;
}

void BM_StartOnePhoto(benchmark::State& state) { Start(state, int(state.range(0))); }
void BM_StartLibrary20000(benchmark::State& state) { Start(state, -1); }

BENCHMARK_CAPTURE(BM_Walk, one_photo, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, library_100000, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pick, one_photo, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pick, library_100000, true)->Unit(benchmark::kMillisecond);
// Kinds 0 to 7 as PhotoKinds lists them.
BENCHMARK(BM_StartOnePhoto)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StartLibrary20000)->Unit(benchmark::kMillisecond)->Iterations(160);
// Last: run before the walks it raised the heap they report, for a reason not yet found.
BENCHMARK(BM_SwapInPhoto)->Unit(benchmark::kMillisecond);

}  // namespace


// Counted replacements of the global allocation functions over malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    CountAllocation((long long)malloc_usable_size(p));
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    heapNow -= (long long)malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

BENCHMARK_MAIN();
