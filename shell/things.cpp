/*
 * Places and colours a thing from five draws on the platform's shared random generator, then plots
 * it as one pixel.
 */
#include "shell/things.h"

#include "platform/runtime/system.h"

namespace klvr {

namespace {
// rand() x n / 32768 in 32 bits.
int32_t Scaled(int32_t n) { return int32_t(platform::rand()) * n / 32768; }
}  // namespace

TScreenThing::TScreenThing(int16_t width, int16_t height) {
    // The added one makes the far edge reachable: for 640 the highest draw gives 32767 * 641 /
    // 32768 = 640.
    x = int16_t(Scaled(int32_t(width) + 1));
    y = int16_t(Scaled(int32_t(height) + 1));
    const BYTE blue = BYTE(Scaled(256));
    const BYTE green = BYTE(Scaled(256));
    const BYTE red = BYTE(Scaled(256));
    colour = RGB(red, green, blue);
}

void TDot::Draw(HDC dc) { SetPixel(dc, x, y, colour); }

std::unique_ptr<TScreenThing> MakeDot(int16_t width, int16_t height) { return std::make_unique<TDot>(width, height); }

}  // namespace klvr
