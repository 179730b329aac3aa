// The animation state that lives from step to step for the whole run.
#pragma once

#include <cstdint>

namespace klvr {

struct Point16 {
    int16_t x, y;
};

struct AnimationState {
    uint16_t FirstStep = 1;
    uint16_t StepDivider = 0;   // 0 to 11; the object steps at 0
    int16_t ZoomCounter = 0;    // 0 to 56
    int16_t ZoomDirection = 1;
    Point16 ViewPos = {0, 0};
    Point16 Velocity = {2, 2};
    Point16 Displacement = {0, 0};
    int16_t StripWidth = 0;
    int16_t StripHeight = 0;
    int16_t Bounds[4] = {0, 0, 0, 0};  // min x, max x, min y, max y
};

extern AnimationState Animation;

// Back to the start of a run (tests).
void ResetAnimationState();

}  // namespace klvr
