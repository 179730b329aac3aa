// The integer pixel scaling of the virtual screen beside a plain copy of the same output bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/backend/fltk/pixel_scale.h"

namespace {

// The whole display at its scale: 1920 x 1080 at 1 and 2, 3840 x 2160 at 4.
struct Case {
    int displayWidth, displayHeight, scale;
};

Case CaseOf(const benchmark::State& state) {
    const int scale = int(state.range(0));
    return scale == 4 ? Case{3840, 2160, 4} : Case{1920, 1080, scale};
}

std::vector<uint32_t> Source(int width, int height) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u) & 0xFFFFFFu;
    return pixels;
}

// The floor: every output row copied from a row of the same length.
void BM_PlainCopy(benchmark::State& state) {
    const Case c = CaseOf(state);
    const std::vector<uint32_t> in = Source(c.displayWidth, c.displayHeight);
    std::vector<uint32_t> out(in.size());
    const size_t rowBytes = size_t(c.displayWidth) * sizeof(uint32_t);
    for (auto _ : state) {
        for (int y = 0; y < c.displayHeight; ++y)
            std::memcpy(out.data() + size_t(y) * c.displayWidth, in.data() + size_t(y) * c.displayWidth, rowBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * sizeof(uint32_t)));
}

void BM_ScalePixels(benchmark::State& state) {
    const Case c = CaseOf(state);
    const int w = c.displayWidth / c.scale, h = c.displayHeight / c.scale;
    const std::vector<uint32_t> in = Source(w, h);
    std::vector<uint32_t> out(size_t(c.displayWidth) * size_t(c.displayHeight));
    for (auto _ : state) {
        platform::fltk::ScalePixels(in.data(), size_t(w), w, h, c.scale, out.data(), size_t(c.displayWidth));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * sizeof(uint32_t)));
}

BENCHMARK(BM_PlainCopy)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScalePixels)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
