// The cover keeper under a burst of windows another client makes beside the cover: what the lock
// spends on the events before it reaches the unmap of its cover behind them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "lock/cover_keeper.h"

namespace {

using namespace klvr::lock;

constexpr WindowId kParent = 1, kCover = 10, kFirst = 1000;

CoverEvent Event(CoverEvent::Kind kind, WindowId window) {
    CoverEvent e;
    e.kind = kind;
    e.window = window;
    e.parent = kParent;
    return e;
}

// N windows created (each on top, as the server puts them), then the cover unmapped.
void BM_CreatedThenCoverUnmapped(benchmark::State& state) {
    const WindowId n = WindowId(state.range(0));
    for (auto _ : state) {
        CoverKeeper keeper(kParent, kCover, {0, 0, 800, 600}, {kCover});
        uint64_t now = 1000000;
        for (WindowId w = kFirst; w < kFirst + n; ++w) keeper.Heard(Event(CoverEvent::Created, w), now);
        benchmark::DoNotOptimize(keeper.Heard(Event(CoverEvent::Unmapped, kCover), now));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_CreatedThenCoverUnmapped)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond);

// N windows created and mapped, each restacked under the cover first: every map asks whether the
// cover is still on top.
void BM_MappedUnderTheCover(benchmark::State& state) {
    const WindowId n = WindowId(state.range(0));
    for (auto _ : state) {
        CoverKeeper keeper(kParent, kCover, {0, 0, 800, 600}, {kCover});
        uint64_t now = 1000000;
        for (WindowId w = kFirst; w < kFirst + n; ++w) {
            keeper.Heard(Event(CoverEvent::Created, w), now);
            CoverEvent down = Event(CoverEvent::Configured, w);
            down.rect = {0, 0, 1, 1};
            keeper.Heard(down, now);
            benchmark::DoNotOptimize(keeper.Heard(Event(CoverEvent::Mapped, w), now));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_MappedUnderTheCover)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
