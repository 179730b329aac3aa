// Small fixtures for the geometry tests: a guarded frame surface, synthetic textures, screen polygons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/surface.h"
#include "geometry/records.h"
#include "platform/runtime/memory.h"
#include "tools/common/bmp8.h"

namespace klvr::testing {

inline constexpr uint8_t kGuard = 0xEE;
inline constexpr size_t kGuardBytes = 4096;

// A frame surface of a buffer of its own, with guard bytes on both sides; the fills take it as their
// surface.
class GuardedSurface {
public:
    GuardedSurface(int width, int height, uint8_t fill = 0)
        : width_(width), height_(height), buffer_(size_t(width) * height + 2 * kGuardBytes, kGuard) {
        record_.Pixels = buffer_.data() + kGuardBytes;
        record_.Width = width_;
        record_.Height = height_;
        record_.HalfWidth = int16_t(width_ / 2);
        record_.SurfaceWords = width_ / 4 * height_;
        Clear(fill);
    }
    GuardedSurface(const GuardedSurface&) = delete;
    GuardedSurface& operator=(const GuardedSurface&) = delete;

    operator const FrameSurfaceRecord&() const { return record_; }

    void Clear(uint8_t value) { std::memset(buffer_.data() + kGuardBytes, value, size_t(width_) * height_); }
    uint8_t At(int column, int row) const { return buffer_[kGuardBytes + size_t(row) * width_ + column]; }
    // Pixel at screen position (x, y): origin at the centre, y up.
    uint8_t Screen(int x, int y) const { return At(x + width_ / 2, height_ / 2 - y); }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuardBytes; ++i)
            if (buffer_[i] != kGuard || buffer_[buffer_.size() - 1 - i] != kGuard) return false;
        return true;
    }
    int Count(uint8_t value) const {
        int n = 0;
        for (int i = 0; i < width_ * height_; ++i) n += buffer_[kGuardBytes + i] == value;
        return n;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    FrameSurfaceRecord record_;
    int width_, height_;
    std::vector<uint8_t> buffer_;
};

// A texture block of W x H texels plus one extra row of `beyond`, a value no texel has, so that a
// read past the last valid index shows up in the frame.
inline platform::GlobalBlock MakeTexture(int width, int height, uint8_t (*texel)(int u, int v), uint8_t beyond = 1) {
    platform::GlobalBlock block = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, DWORD(width) * (height + 1));
    uint8_t* p = block.as<uint8_t>();
    for (int v = 0; v < height; ++v)
        for (int u = 0; u < width; ++u) p[v * width + u] = texel(u, v);
    std::memset(p + width * height, beyond, size_t(width));
    return block;
}

// A clip polygon already divided by W: screen (x, y), u/W, v/W and 1/W per vertex.
struct ScreenPoint {
    double x, y;
    double u = 0, v = 0, invW = 1;
};

inline ClipPolygon ScreenPolygon(std::initializer_list<ScreenPoint> points) {
    ClipPolygon clip{};
    for (const ScreenPoint& p : points) {
        ClipVertex& v = clip.Vertices[clip.Count++];
        v.SetScreen(p.x, p.y);
        v.u = p.u;
        v.v = p.v;
        v.InvW = p.invW;
        v.W = 1.0 / p.invW;
    }
    clip.Mask = kClipMaskXYZWUV;
    return clip;
}

// An 8-bit uncompressed bitmap file with a grey ramp whose pixel (x, y from the top) has index `index(x, y)`.
inline void WriteBmp(const std::string& path, int width, int height, uint8_t (*index)(int, int)) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(index(x, y));
    tools::BmpColourTable grey{};
    for (int i = 0; i < 256; ++i) grey[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    ASSERT_TRUE(tools::WriteBmp8(path.c_str(), pixels.data(), width, height, grey, 256));
}

}  // namespace klvr::testing
