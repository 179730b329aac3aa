#include "shell/animation.h"

#include "engine/world.h"
#include "platform/drawing/gdi.h"

namespace klvr {

namespace {

// The largest view position that keeps a bouncing view on the screen.
int16_t BounceMaxX(const AnimationStage& stage) { return int16_t(stage.ScreenWidth - stage.ObjectWidth - 4); }
int16_t BounceMaxY(const AnimationStage& stage) { return int16_t(stage.ScreenHeight - stage.ObjectHeight); }

// Black strips over the edges of the last frame that the view moving by its displacement leaves behind.
void ClearTrail(HDC dc, const AnimationState& a, int w, int h) {
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    const int x = a.ViewPos.x, y = a.ViewPos.y;
    const int dx = a.Displacement.x, dy = a.Displacement.y;
    const int sw = a.StripWidth, sh = a.StripHeight;
    if (sw != 0) {
        if (dx > 0) Rectangle(dc, x - sw, y, x, y + h);
        if (dx < 0) Rectangle(dc, x + w, y, x + w + sw, y + h);
    }
    if (sh != 0) {
        if (dy > 0) Rectangle(dc, x - sw, y - sh, x + w + sw, y);
        if (dy < 0) Rectangle(dc, x - sw, y + h, x + w + sw, y + h + sh);
    }
}

}  // namespace

bool Animation::CountCall() {
    const bool objectsTurn = state_.StepDivider == 0;
    const uint16_t divider = state_.StepDivider++;
    if (divider > 10) state_.StepDivider = 0;
    return objectsTurn;
}

bool Animation::ObjectStep(const AnimationStage& stage, HDC dc) {
    state_.StripWidth = state_.StripHeight = 2;
    const bool shown = state_.FirstStep ? FirstObjectStep(stage) : NextObjectStep(stage, dc);
    if (shown) MoveView(stage);
    return shown;
}

// A bouncing view stays on the screen; a wrapping one may leave it by its own size before it reappears.
void Animation::SetBounds(const AnimationStage& stage) {
    int16_t* bounds = state_.Bounds;
    if (stage.Settings.Bounce) {
        bounds[0] = 0;
        bounds[1] = BounceMaxX(stage);
        bounds[2] = 0;
        bounds[3] = BounceMaxY(stage);
    } else {
        bounds[0] = int16_t(-stage.ObjectWidth);
        bounds[1] = stage.ScreenWidth;
        bounds[2] = int16_t(-stage.ObjectHeight);
        bounds[3] = stage.ScreenHeight;
    }
}

// The first step: the view centred, the first frame drawn 485 in front of the object, and the steps of
// the attitude set.
bool Animation::FirstObjectStep(const AnimationStage& stage) {
    SetBounds(stage);
    state_.ViewPos = {int16_t(stage.ScreenWidth / 2 - stage.ObjectWidth / 2),
                      int16_t(stage.ScreenHeight / 2 - stage.ObjectHeight / 2)};
    if (!stage.TheWorld) return false;
    World& world = *stage.TheWorld;
    SetBackground(world, 0);
    if (!SetView(world, stage.ObjectWidth, stage.ObjectHeight, state_.ViewPos.x, state_.ViewPos.y, 0)) return false;
    Camera start{};
    start.z = 485.0f;
    start.Placement = 0;
    SetCamera(world, start, false);
    if (!Redraw(world)) return false;
    steps_ = CameraSteps{};
    state_.FirstStep = 0;
    return true;
}

// This step's change of the camera by the attitude settings; the zoom turns at its two ends.
Camera Animation::AttitudeStep(const SaverSettings& settings) {
    AnimationState& a = state_;
    Camera step{};
    step.x = steps_.StepX;
    step.y = steps_.StepY;
    step.a0 = settings.Roll ? steps_.RollStep : 0.0f;
    step.a1 = settings.Pitch ? steps_.PitchStep : 0.0f;
    step.a2 = settings.Yaw ? steps_.YawStep : 0.0f;
    step.Placement = steps_.CameraMode;
    if (settings.Zoom) {
        if ((a.ZoomCounter > 55 && a.ZoomDirection > 0) || (a.ZoomCounter < 1 && a.ZoomDirection < 0))
            a.ZoomDirection = int16_t(-a.ZoomDirection);
        step.z = a.ZoomDirection > 0 ? steps_.ZoomStep : -steps_.ZoomStep;
        a.ZoomCounter = int16_t(a.ZoomCounter + a.ZoomDirection);
    } else {
        step.z = 0.0f;
    }
    return step;
}

// Every later step: the camera turned and zoomed, the trail cleared and the frame drawn at the view's
// place; a new photo swapped in just before this step has its palette realised with the frame.
bool Animation::NextObjectStep(const AnimationStage& stage, HDC dc) {
    if (!stage.TheWorld) return false;
    World& world = *stage.TheWorld;
    const SaverSettings& settings = stage.Settings;
    const Camera step = AttitudeStep(settings);
    state_.Displacement = settings.Move ? state_.Velocity : Point16{0, 0};
    ClearTrail(dc, state_, stage.ObjectWidth, stage.ObjectHeight);
    if (settings.Roll || settings.Pitch || settings.Yaw || settings.Zoom) SetCamera(world, step, true);
    if (!SetView(world, stage.ObjectWidth, stage.ObjectHeight, state_.ViewPos.x, state_.ViewPos.y, stage.NewPhoto ? 0 : 1))
        return false;
    return Redraw(world) != 0;
}

// The view moves by its displacement; at a bound a bouncing view turns back, a wrapping one reappears
// at the opposite bound.
void Animation::MoveView(const AnimationStage& stage) {
    AnimationState& a = state_;
    a.ViewPos.x = int16_t(a.ViewPos.x + a.Displacement.x);
    a.ViewPos.y = int16_t(a.ViewPos.y + a.Displacement.y);
    int16_t& vx = a.Velocity.x;
    int16_t& vy = a.Velocity.y;
    if (stage.Settings.Bounce) {
        if (a.ViewPos.x <= a.Bounds[0] && vx < 0) vx = 2;
        if (a.ViewPos.x >= a.Bounds[1] && vx > 0) vx = -2;
        if (a.ViewPos.y <= a.Bounds[2] && vy < 0) vy = 2;
        if (a.ViewPos.y >= a.Bounds[3] && vy > 0) vy = -2;
        // Kept up with the view's size, which every step works out again.
        a.Bounds[1] = BounceMaxX(stage);
        a.Bounds[3] = BounceMaxY(stage);
    } else {
        if (a.ViewPos.x <= a.Bounds[0] && vx < 0) a.ViewPos.x = a.Bounds[1];
        else if (a.ViewPos.x >= a.Bounds[1] && vx > 0) a.ViewPos.x = a.Bounds[0];
        if (a.ViewPos.y <= a.Bounds[2] && vy < 0) a.ViewPos.y = a.Bounds[3];
        else if (a.ViewPos.y >= a.Bounds[3] && vy > 0) a.ViewPos.y = a.Bounds[2];
    }
}

}  // namespace klvr
