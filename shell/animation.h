// The saver window's animation: the view's travel over the screen and the camera's steps, from one
// animation step to the next for the whole run.
#pragma once

#include <cstdint>

#include "geometry/records.h"
#include "platform/runtime/handles.h"
#include "settings/settings.h"

namespace klvr {

struct World;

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

// What an object step works on: the window's settings, its World and the sizes of the screen and view.
struct AnimationStage {
    const SaverSettings& Settings;
    World* TheWorld;
    int16_t ScreenWidth, ScreenHeight;
    int16_t ObjectWidth, ObjectHeight;
    bool NewPhoto = false;  // a new photo swapped in just before this step: its palette is realised with the frame
};

// One run's animation, owned by its saver window and starting afresh with it.
class Animation {
public:
    // True on the calls (one in twelve, the first included) on which the object steps; counts the call.
    bool CountCall();
    // One object step: the view placed (first step) or moved, the trail it left cleared, the camera
    // turned and the frame drawn. False when the object cannot be shown.
    bool ObjectStep(const AnimationStage& stage, HDC dc);

    // The camera's step per object step, set at the first step.
    struct CameraSteps {
        float StepX = 0.0f, StepY = 0.0f, ZoomStep = 25.0f;
        float RollStep = -0.02f, PitchStep = -0.02f, YawStep = 0.02f;
        uint16_t CameraMode = 0;
    };

    const AnimationState& State() const { return state_; }
    const CameraSteps& Steps() const { return steps_; }
    // The view's velocity from the next step on (it starts at (2, 2)).
    void SetVelocity(Point16 velocity) { state_.Velocity = velocity; }

private:
    bool FirstObjectStep(const AnimationStage& stage);
    bool NextObjectStep(const AnimationStage& stage, HDC dc);
    Camera AttitudeStep(const SaverSettings& settings);
    void SetBounds(const AnimationStage& stage);
    void MoveView(const AnimationStage& stage);

    AnimationState state_;
    CameraSteps steps_;
};

}  // namespace klvr
