// The textured span fill beside a bare loop of its two divisions, whole frames of the frame cycle, and
// the copy of a frame to the screen through its colour table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/surface.h"
#include "engine/world.h"
#include "geometry/fixed_point.h"
#include "geometry/mesh.h"
#include "geometry/spans.h"
#include "platform/drawing/gdi.h"
#include "platform/drawing/wing.h"
#include "platform/runtime/memory.h"

namespace {

using namespace klvr;

constexpr int kTextureWidth = 256, kTextureHeight = 256;
constexpr int kSpan = 320;

platform::GlobalBlock MakeTexture(int width, int height) {
    platform::GlobalBlock block = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, DWORD(width) * (height + 1));
    uint8_t* p = block.as<uint8_t>();
    for (int v = 0; v <= height; ++v)
        for (int u = 0; u < width; ++u) p[v * width + u] = uint8_t(10 + (u * 7 + v * 13) % 236 * ((u ^ v) & 3 ? 1 : 0));
    return block;
}

// A span across a surface row seen at a slant: depth changes along it, as on a turned face.
struct SlantedSpan {
    int32_t u = 0, v = 40 << kFractionBits, w = 1 << 27, du, dv = (1 << 16), dw = -(1 << 17);
    SlantedSpan() { du = (kTextureWidth << kFractionBits) / kSpan; }
};

// The fill: one surface row per call, surface 320 x 240.
void BM_TexturedSpan(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t(kSpan) * 240);
    FrameSurfaceRecord surface;
    surface.Pixels = pixels.data();
    surface.Width = kSpan;
    surface.Height = 240;
    const platform::GlobalBlock texture = MakeTexture(kTextureWidth, kTextureHeight);
    SpanParams params{};
    params.Stride = kTextureWidth;
    params.SpanMode = int16_t(state.range(0));
    params.Colour = 77;
    params.Texels = texture.as<uint8_t>();
    params.LastIndex = kTextureWidth * kTextureHeight - 1;
    params.Tile = {63, 63};
    const SlantedSpan s;
    int row = 0;
    for (auto _ : state) {
        DrawTexturedSpan(surface, params, row * kSpan, -kSpan / 2, kSpan / 2, s.u, s.v, s.w, s.du, s.dv, s.dw);
        row = (row + 1) % 240;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpan);
}
BENCHMARK(BM_TexturedSpan)->ArgName("mode")->Arg(SPAN_OPAQUE)->Arg(SPAN_STENCIL)->Arg(SPAN_TILED)->Arg(SPAN_TRANSPARENT);

// The floor under the fill: the same two unsigned divisions per pixel, nothing looked up or written.
void BM_DivisionsOnly(benchmark::State& state) {
    const SlantedSpan s;
    for (auto _ : state) {
        uint32_t u = uint32_t(s.u), v = uint32_t(s.v), w = uint32_t(s.w), sum = 0;
        for (int k = 0; k < kSpan; ++k) {
            const uint32_t q = w >> 10;
            sum += u / q + v / q;
            u += uint32_t(s.du);
            v += uint32_t(s.dv);
            w += uint32_t(s.dw);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpan);
}
BENCHMARK(BM_DivisionsOnly);

// --- Frames ---

enum Scene { kSolidCube, kTexturedCube, kTexturedCustom180 };

// A World with its object built through the command entry; a textured one gets a synthetic photo.
void LoadScene(World& world, Scene scene) {
    if (scene == kTexturedCustom180) {
        LoadObject(world, 2, 0, 12, 340 * 65536 + 340, 4 * 65536 + 10 * 256 + 18);
    } else {
        LoadObject(world, 1, 0, 0, 0, 4 * 65536);
    }
    if (scene == kSolidCube) return;
    const int16_t W = 160, H = 120;
    world.Textures.clear();
    world.Textures.push_back(MakeTexture(W, H));
    world.TextureCount = 1;
    HGLOBAL texture = world.Textures[0].get();
    ScenePolygon* polygons = world.polygons();
    if (scene == kTexturedCustom180) {
        ObjectDescription p;
        p.Shape = ObjectShape::Custom;
        p.SizeX = p.SizeY = p.SizeZ = 340;
        p.Rings = 10;
        p.Sides = 18;
        p.Wrap = true;
        p.Mirror = true;
        p.Textured = true;
        BuildMesh(polygons, p, MeshTexture{texture, W, H});
        return;
    }
    const double uv[4][2] = {{0, 0}, {double(W), 0}, {double(W), double(H)}, {0, double(H)}};
    for (int i = 0; i < world.PolygonCount; ++i) {
        polygons[i].Mode = MODE_TEXTURED;
        polygons[i].Texture = texture;
        polygons[i].TextureWidth = W;
        polygons[i].TextureHeight = H;
        for (int k = 0; k < 4; ++k) {
            polygons[i].Vertices[k].u = uv[k][0];
            polygons[i].Vertices[k].v = uv[k][1];
        }
    }
}

void BM_Frame(benchmark::State& state) {
    const Scene scene = Scene(state.range(0));
    const int size = int(state.range(1));
    platform::SetScreenSize(640, 480);
    HWND window = CreatePlatformWindow(0, 0, 640, 480);
    {
        World world("X.BMP", window, 0, 0);
        LoadScene(world, scene);
        SetView(world, size, size, 0, 0, 0);
        Camera pose{};
        pose.z = 485.0f;
        for (auto _ : state) {
            // A slow tumble, as the animation gives.
            pose.a0 += 0.013f;
            pose.a1 += 0.021f;
            pose.a2 += 0.008f;
            SetCamera(world, pose, false);
            if (Redraw(world) != 1) {
                state.SkipWithError("frame not drawn");
                break;
            }
        }
        state.SetItemsProcessed(int64_t(state.iterations()));
        state.SetLabel(scene == kSolidCube ? "solid cube" : scene == kTexturedCube ? "textured cube" : "textured custom 180");
    }
    DestroyPlatformWindow(window);
}
BENCHMARK(BM_Frame)
    ->ArgNames({"scene", "size"})
    ->ArgsProduct({{kSolidCube, kTexturedCube, kTexturedCustom180}, {192, 320}})
    ->Unit(benchmark::kMicrosecond);

// --- The copy to the screen ---

enum BlitMotion { kStill, kMoving, kUnchanged, kMovingCold };

// Successive frames of the textured cube, 320 x 320, tumbling as in BM_Frame, copied in turn to a
// 640 x 480 screen as the saver does: at one place ("still"), two pixels further each frame
// ("moving"), or one frame over itself ("unchanged": nothing differs, only the search for changes);
// "moving, cold" as "moving" with the core's caches filled with other data before each copy, as a saver
// that sleeps between frames finds them.
void BM_Blit(benchmark::State& state) {
    const BlitMotion motion = BlitMotion(state.range(0));
    constexpr int kSide = 320, kFrames = 4;
    platform::SetScreenSize(640, 480);
    HWND window = CreatePlatformWindow(0, 0, 640, 480);
    BITMAPINFO256 info{};
    WinGRecommendDIBFormat(&info);
    info.bmiHeader.biWidth = kSide;
    info.bmiHeader.biHeight = -kSide;
    for (int i = 1; i < 256; ++i) info.bmiColors[i] = {BYTE(i * 37), BYTE(i * 91), BYTE(i * 13), 0};
    std::vector<HDC> frames(kFrames);
    std::vector<HGDIOBJ> saved(kFrames);
    {
        World world("X.BMP", window, 0, 0);
        LoadScene(world, kTexturedCube);
        SetView(world, kSide, kSide, 0, 0, 0);
        Camera pose{};
        pose.z = 485.0f;
        for (int f = 0; f < kFrames; ++f) {
            pose.a0 += 0.013f;
            pose.a1 += 0.021f;
            pose.a2 += 0.008f;
            SetCamera(world, pose, false);
            Redraw(world);
            frames[f] = WinGCreateDC();
            void* bits = nullptr;
            HBITMAP bitmap = WinGCreateBitmap(frames[f], &info, &bits);
            saved[f] = SelectObject(frames[f], bitmap);
            std::memcpy(bits, FrameSurface().Pixels, size_t(kSide) * kSide);
        }
    }
    HDC dc = GetDC(window);
    std::vector<RECT> rects;
    int f = 0;
    int64_t marked = 0;
    std::vector<uint64_t> other(motion == kMovingCold ? size_t(40) << 20 >> 3 : 0);  // more than the last cache
    for (auto _ : state) {
        if (motion == kMovingCold) {
            state.PauseTiming();
            for (uint64_t& word : other) word += 1;
            benchmark::ClobberMemory();
            state.ResumeTiming();
        }
        const int shift = motion == kMoving || motion == kMovingCold ? 2 * f : 0;
        WinGBitBlt(dc, 40 + shift, 20 + shift, kSide, kSide, frames[motion == kUnchanged ? 0 : f], 0, 0);
        platform::TakeDirtyRects(rects);
        for (const RECT& r : rects) marked += int64_t(r.right - r.left) * (r.bottom - r.top);
        f = (f + 1) % kFrames;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide);
    // The share of the frame the blit marked changed.
    state.counters["marked"] = double(marked) / (double(state.iterations()) * kSide * kSide);
    state.SetLabel(motion == kStill    ? "still"
                   : motion == kMoving ? "moving"
                   : motion == kUnchanged ? "unchanged"
                                          : "moving, cold");
    ReleaseDC(window, dc);
    for (int i = 0; i < kFrames; ++i) {
        DeleteObject(static_cast<HBITMAP>(SelectObject(frames[i], saved[i])));
        DeleteDC(frames[i]);
    }
    DestroyPlatformWindow(window);
}
BENCHMARK(BM_Blit)->ArgName("motion")->Arg(kStill)->Arg(kMoving)->Arg(kUnchanged)->Unit(benchmark::kMicrosecond);
// Filling the caches takes milliseconds a copy: a fixed count keeps the run short.
BENCHMARK(BM_Blit)->ArgName("motion")->Arg(kMovingCold)->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
