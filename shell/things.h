// Screen decorations: a randomly placed, randomly coloured thing, and the dot that sparkles.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/drawing/gdi.h"

namespace klvr {

class TScreenThing {
public:
    // Places the thing on 0..width x 0..height and colours it, with the platform's 15-bit rand().
    TScreenThing(int16_t width, int16_t height);
    virtual ~TScreenThing() = default;
    virtual void Draw(HDC dc) = 0;

    int16_t x;
    int16_t y;
    COLORREF colour;  // red in the low byte
};

class TDot : public TScreenThing {
public:
    using TScreenThing::TScreenThing;
    // Exclusive-or with the pixel, so a second draw restores it.
    void Draw(HDC dc) override;
};

using ThingMaker = std::unique_ptr<TScreenThing> (*)(int16_t width, int16_t height);
std::unique_ptr<TScreenThing> MakeDot(int16_t width, int16_t height);

}  // namespace klvr
