// Loading 4000 x 3000 pictures through LOADIMAGE, and the same JPEG decoded and quantised by
// libjpeg alone with the settings the library uses; then phone-sized photos (JPEG of 48, 108 and
// 200 megapixels, PNG of 48) and a header that declares 32764 x 32766 pixels with no data, each with the peak
// memory of its load. The files are made in a temporary folder.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/image_fixtures.h"
#include "tests/support/jpeg_frame.h"
#include "tests/support/photo_fixtures.h"

namespace {

// Times loads through LOADIMAGE against a plain libjpeg decode, on synthetic pictures computed
// from pixel coordinates. The 4000 x 3000 cases share one set of files, built on first use by
// TheFiles, which also initialises the library and so has to run before any load. The large cases
// each write their own file once, then go through LoadMeasured, which resets the kernel's peak
// counter before a load and reads it before the pixels are freed. Both loading helpers release the
// pixels and the palette inside the timed loop, so those frees are part of the reported time.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Something with the texture of a photo: smooth shapes, edges and fine noise.
uint32_t PhotoOf(int x, int y, int width, int height) {
    const double u = x / double(width), v = y / double(height);
    // Unsigned wraparound makes this a cheap hash of the position, and the shift keeps the top 5
    // bits. The noise is therefore 0 to 31 and the same on each run, so the encoded files stay
    // comparable.
    const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 27;
    const int r = int(128 + 100 * std::sin(6 * u + 3 * v)) + int(noise);
    const int g = int(110 + 90 * std::cos(9 * v - 2 * u)) + int(noise);
    // Squares of 250 pixels give hard edges: at (250, 0) the sum is 1, so the base is 200, and at
    // (250, 250) it is 2, so the base is 60.
    const int b = ((x / 250 + y / 250) % 2 ? 200 : 60) + int(noise);
    // Red can reach 128 + 100 + 31 = 259, which would spill into the bits above its byte without
    // the clamp.
    auto clamp = [](int c) { return uint32_t(c < 0 ? 0 : c > 255 ? 255 : c); };
    return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

uint32_t Photo(int x, int y) { return PhotoOf(x, y, kWidth, kHeight); }

struct Files {
    fixtures::TempDir dir;
    std::string jpeg, bmp, pcx, png;
};

// The first caller pays for encoding all four files, so callers fetch the path before their timed
// loop starts. Later calls only return the same object.
const Files& TheFiles() {
    static std::unique_ptr<Files> files;
    static std::once_flag once;
    std::call_once(once, [] {
        files = std::make_unique<Files>();
        fixtures::JpegRecipe j;
        j.width = kWidth;
        j.height = kHeight;
        j.quality = 85;
        j.pixel = Photo;
        files->jpeg = files->dir.Write("photo.jpg", fixtures::Jpeg(j));
        fixtures::BmpRecipe b;
        b.width = kWidth;
        b.height = kHeight;
        b.bits = 24;
        b.pixel = Photo;
        files->bmp = files->dir.Write("photo.bmp", fixtures::Bmp(b));
        fixtures::PcxRecipe p;
        p.width = kWidth;
        p.height = kHeight;
        for (int i = 0; i < 256; ++i) p.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        // The palette index is the green byte of the photo colour, so the 8-bit picture keeps the
        // smooth shapes and the noise.
        p.pixel = [](int x, int y) { return Photo(x, y) >> 8 & 255; };
        files->pcx = files->dir.Write("photo.pcx", fixtures::Pcx(p));
        fixtures::PngRecipe n;
        n.width = kWidth;
        n.height = kHeight;
        // Channel c picks its byte from 0xRRGGBB: c = 0 shifts by 16 for red, 1 by 8 for green, 2
        // by 0 for blue.
        n.sample = [](int x, int y, int c) { return Photo(x, y) >> (16 - 8 * c) & 255; };
        files->png = files->dir.Write("photo.png", fixtures::Png(n));
        TYLO_INITIALIZE(1);
    });
    return *files;
}

void Load(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        IMAGEREQUEST request{path.c_str(), 1};
        IMAGERESULT result;
        if (LOADIMAGE(&request, &result) != IMG_OK) state.SkipWithError("load failed");
        TyloFreePixels(result.hPixels);
        TyloFreePalette(result.hPalette);
    }
    state.counters["pixels"] = double(kWidth) * kHeight;
}

void BM_LoadJpeg(benchmark::State& state) { Load(state, TheFiles().jpeg); }
void BM_LoadPng(benchmark::State& state) { Load(state, TheFiles().png); }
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
        // Has to come after jpeg_read_header, which sets the defaults, and before
        // jpeg_start_decompress, which acts on it. The output is then one colour index per pixel.
        d.quantize_colors = TRUE;
        jpeg_start_decompress(&d);
        // The output size is known only once decompression has started. The row belongs to the
        // image pool, which jpeg_finish_decompress releases, so it is read before that call and
        // never freed by hand.
        JSAMPARRAY row = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                                d.output_width * JDIMENSION(d.output_components), 1);
        while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, row, 1);
        benchmark::DoNotOptimize(row[0][0]);
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        std::fclose(f);
    }
}

// ---- Photos of phones and cameras ----

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
    return 0;
}

// The resident memory a load takes at its peak above what was resident before it.
struct PeakMemory {
    long before = 0;
    void Start() {
        // Hands free heap pages back to the kernel first, so that memory left from an earlier load
        // does not raise the baseline and hide part of the next peak.
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
        before = StatusKilobytes("VmRSS:");
    }
    // With 51200 kB before and a high-water mark of 153600 kB, this gives 100.
    double Megabytes() const { return double(StatusKilobytes("VmHWM:") - before) / 1024.0; }
};

std::string BigJpeg(int width, int height) {
    static fixtures::TempDir dir;
    const std::string name = "photo-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg";
    fixtures::JpegRecipe j;
    j.width = width;
    j.height = height;
    j.quality = 85;
    j.pixel = [width, height](int x, int y) { return PhotoOf(x, y, width, height); };
    return dir.Write(name, fixtures::Jpeg(j));
}

std::string BigPng(int width, int height) {
    static fixtures::TempDir dir;
    fixtures::PngRecipe n;
    n.width = width;
    n.height = height;
    n.sample = [width, height](int x, int y, int c) { return PhotoOf(x, y, width, height) >> (16 - 8 * c) & 255; };
    return dir.Write("photo-" + std::to_string(width) + "x" + std::to_string(height) + ".png", fixtures::Png(n));
}

std::string HugeHeaderOnly() {
    static fixtures::TempDir dir;
    fixtures::JpegRecipe j;
    fixtures::Bytes file = fixtures::Jpeg(j);
    // Changes only the size the header declares; the small picture's encoded data stays as it was
    // until the cut below.
    if (!fixtures::DeclareJpegSize(file, 32764, 32766)) std::abort();
    file.resize(std::min<std::size_t>(file.size(), 1024));
    return dir.Write("huge.jpg", file);
}

void LoadMeasured(benchmark::State& state, const std::string& path, double pixels) {
    // Called for its side effect: the library is initialised there, and a filtered run may reach
    // this function first.
    TheFiles();
    double peak = 0;
    int16_t width = 0, height = 0;
    for (auto _ : state) {
        PeakMemory memory;
        memory.Start();
        IMAGEREQUEST request{path.c_str(), 1};
        IMAGERESULT result;
        const int16_t code = LOADIMAGE(&request, &result);
        // Read before the frees, while the result is still held; the counter reports the highest
        // of the iterations.
        peak = std::max(peak, memory.Megabytes());
        // A read error counts as a finished load, since the file cut short after its huge header
        // has no complete picture to give.
        if (code != IMG_OK && code != IMG_READ_ERROR) state.SkipWithError("load failed");
        width = result.nWidth;
        height = result.nHeight;
        TyloFreePixels(result.hPixels);
        TyloFreePalette(result.hPalette);
    }
    state.counters["megapixels"] = pixels / 1e6;
    state.counters["peak_MB"] = peak;
    state.counters["nWidth"] = width;
    state.counters["nHeight"] = height;
}

void BM_LoadJpeg48Megapixels(benchmark::State& state) {
    // Static, so the costly encoding happens once even if the benchmark function is entered again,
    // and outside the timed loop.
    static const std::string path = BigJpeg(8000, 6000);
    LoadMeasured(state, path, 48e6);
}
void BM_LoadJpeg108Megapixels(benchmark::State& state) {
    static const std::string path = BigJpeg(12000, 9000);
    LoadMeasured(state, path, 108e6);
}
void BM_LoadJpeg200Megapixels(benchmark::State& state) {
    static const std::string path = BigJpeg(16320, 12240);
    LoadMeasured(state, path, 16320.0 * 12240.0);
}
void BM_LoadPng48Megapixels(benchmark::State& state) {
    static const std::string path = BigPng(8000, 6000);
    LoadMeasured(state, path, 48e6);
}
void BM_LoadJpegHugeHeaderNoData(benchmark::State& state) {
    static const std::string path = HugeHeaderOnly();
    LoadMeasured(state, path, 32764.0 * 32766.0);
}

BENCHMARK(BM_LibjpegAloneQuantised)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->MinTime(5);
BENCHMARK(BM_LoadBmp24)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadPcx8)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadPng)->Unit(benchmark::kMillisecond)->MinTime(5);
// The count is fixed at three because each load is large, so peak_MB is the highest of three
// loads.
BENCHMARK(BM_LoadJpeg48Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadJpeg108Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadJpeg200Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadPng48Megapixels)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadJpegHugeHeaderNoData)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
