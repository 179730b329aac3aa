// Display sizes the presenting tests run at, each with its scale and the place of the virtual
// screen worked out by hand, and what the window then holds for the framebuffer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/drawing/gdi.h"

namespace klvr::testing {

struct Layout {
    int displayW, displayH, scale, virtualW, virtualH, ox, oy;
};
inline constexpr Layout kLayouts[] = {
    {643, 481, 1, 643, 481, 0, 0},
    {1283, 961, 2, 641, 480, 0, 0},
    {1282, 1100, 2, 641, 550, 0, 0},
    {1925, 1441, 3, 641, 480, 1, 0},
    {1300, 1000, 2, 650, 500, 0, 0},
};

inline uint32_t Pattern(int x, int y, int seed) {
    return uint32_t(x * 2654435761u + y * 40503u + uint32_t(seed) * 977u) & 0xFFFFFFu;
}

// The pattern of `seed` painted into the framebuffer over `r`, clipped to it.
inline void PaintPattern(const RECT& r, int seed) {
    platform::Framebuffer& fb = platform::MutableScreen();
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, fb.height); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, fb.width); ++x)
            fb.pixels[size_t(y) * size_t(fb.width) + size_t(x)] = Pattern(x, y, seed);
}

// The framebuffer scaled and placed on the display; black around it.
inline std::vector<uint32_t> Expected(const Layout& l) {
    const platform::Framebuffer& fb = platform::Screen();
    std::vector<uint32_t> want(size_t(l.displayW) * size_t(l.displayH), 0);
    for (int y = 0; y < l.virtualH * l.scale; ++y)
        for (int x = 0; x < l.virtualW * l.scale; ++x)
            want[size_t(y + l.oy) * size_t(l.displayW) + size_t(x + l.ox)] =
                fb.pixels[size_t(y / l.scale) * size_t(fb.width) + size_t(x / l.scale)];
    return want;
}

}  // namespace klvr::testing
