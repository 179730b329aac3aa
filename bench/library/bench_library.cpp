// The random pick over a photo library: the walk and the choice over 100 000 files in nested
// folders beside a folder of one photo, with the heap the pick takes at its peak.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "shell/photo_library.h"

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
class Library {
public:
    static const Library& Get() {
        static Library library;
        return library;
    }
    std::string big, one;
    long long photos = 0;

private:
    Library() {
        std::string path = (fs::temp_directory_path() / "klvr-bench-library-XXXXXX").string();
        if (!::mkdtemp(path.data())) std::abort();
        root_ = path;
        big = (root_ / "big").string();
        one = (root_ / "one").string();
        const char* kinds[] = {".jpg", ".JPG", ".jpeg", ".png", ".bmp", ".pcx"};
        for (int year = 0; year < 10; ++year)
            for (int month = 0; month < 10; ++month)
                for (int day = 0; day < 10; ++day) {
                    const fs::path folder = root_ / "big" / std::to_string(2016 + year) / std::to_string(month + 1) /
                                            std::to_string(day + 1);
                    fs::create_directories(folder);
                    for (int n = 0; n < 100; ++n) {
                        const std::string stem = "IMG_" + std::to_string(((year * 10 + month) * 10 + day) * 100 + n);
                        std::ofstream(folder / (stem + kinds[n % 6]));
                        ++photos;
                    }
                    std::ofstream(folder / "notes.txt");
                }
        fs::create_directories(root_ / "one");
        std::ofstream(root_ / "one" / "face.jpg");
    }
    ~Library() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    fs::path root_;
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

BENCHMARK_CAPTURE(BM_Walk, one_photo, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, library_100000, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pick, one_photo, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pick, library_100000, true)->Unit(benchmark::kMillisecond);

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
