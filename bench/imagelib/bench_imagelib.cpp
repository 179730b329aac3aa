// Loading 4000 x 3000 pictures through LOADIMAGE, and the same JPEG decoded and quantised by
// libjpeg alone with the settings the library uses. The files are made in a temporary folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/image_fixtures.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Something with the texture of a photo: smooth shapes, edges and fine noise.
uint32_t Photo(int x, int y) {
    const double u = x / double(kWidth), v = y / double(kHeight);
    const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 27;
    const int r = int(128 + 100 * std::sin(6 * u + 3 * v)) + int(noise);
    const int g = int(110 + 90 * std::cos(9 * v - 2 * u)) + int(noise);
    const int b = ((x / 250 + y / 250) % 2 ? 200 : 60) + int(noise);
    auto clamp = [](int c) { return uint32_t(c < 0 ? 0 : c > 255 ? 255 : c); };
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

struct Files {
    fixtures::TempDir dir;
    std::string jpeg, bmp, pcx;
};

const Files& TheFiles() {
    static std::unique_ptr<Files> files;
    static std::once_flag once;
    std::call_once(once, [] {
        files = std::make_unique<Files>();
        fixtures::JpegSpec j;
        j.width = kWidth;
        j.height = kHeight;
        j.quality = 85;
        j.pixel = Photo;
        files->jpeg = files->dir.Write("photo.jpg", fixtures::Jpeg(j));
        fixtures::BmpSpec b;
        b.width = kWidth;
        b.height = kHeight;
        b.bits = 24;
        b.pixel = Photo;
        files->bmp = files->dir.Write("photo.bmp", fixtures::Bmp(b));
        fixtures::PcxSpec p;
        p.width = kWidth;
        p.height = kHeight;
        for (int i = 0; i < 256; ++i) p.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        p.pixel = [](int x, int y) { return Photo(x, y) >> 8 & 255; };
        files->pcx = files->dir.Write("photo.pcx", fixtures::Pcx(p));
        TYLO_INITIALIZE(1);
    });
    return *files;
}

void Load(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        IMAGEREQUEST request{path.c_str(), 1};
        IMAGERESULT result;
        if (LOADIMAGE(&request, &result) != IMG_OK) state.SkipWithError("load failed");
        GlobalFree(result.hPixels);
        DeleteObject(result.hPalette);
    }
    state.counters["pixels"] = double(kWidth) * kHeight;
}

void BM_LoadJpeg(benchmark::State& state) { Load(state, TheFiles().jpeg); }
void BM_LoadBmp24(benchmark::State& state) { Load(state, TheFiles().bmp); }
void BM_LoadPcx8(benchmark::State& state) { Load(state, TheFiles().pcx); }

// libjpeg alone: the same source, the same single setting, one scanline at a time.
void BM_LibjpegAloneQuantised(benchmark::State& state) {
    const std::string& path = TheFiles().jpeg;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_stdio_src(&d, f);
        jpeg_read_header(&d, TRUE);
        d.quantize_colors = TRUE;
        jpeg_start_decompress(&d);
        JSAMPARRAY row = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                                d.output_width * JDIMENSION(d.output_components), 1);
        while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, row, 1);
        benchmark::DoNotOptimize(row[0][0]);
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(f);
    }
}

BENCHMARK(BM_LibjpegAloneQuantised)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_LoadBmp24)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadPcx8)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
