#include "shell/animation.h"

#include <algorithm>

#include "settings/derived.h"
#include "shell/saver_window.h"

namespace klvr {

AnimationState Animation;

void ResetAnimationState() { Animation = AnimationState{}; }

void TMyScrnSavWindow::StepAnimation() {
    TClientDC dc(Handle);
    if (!dc.GetHDC()) return;
    if (Settings.Object && Animation.StepDivider == 0) ObjectStep(dc);
    const uint16_t divider = Animation.StepDivider++;
    if (divider > 10) Animation.StepDivider = 0;
    if (Settings.Sparkles) SparkleStep(dc);
}

void TMyScrnSavWindow::ObjectStep(HDC dc) {
    AnimationState& a = Animation;
    a.StripWidth = a.StripHeight = 2;
    ObjectWidth = ObjectHeight = ObjectSizeFromSetting(Settings.Size, SizeStep);
    if (a.FirstStep) {
        if (Settings.Bounce) {
            a.Bounds[0] = 0;
            a.Bounds[1] = int16_t(ScreenWidth - ObjectWidth - 4);
            a.Bounds[2] = 0;
            a.Bounds[3] = int16_t(ScreenHeight - ObjectHeight);
        } else {
            a.Bounds[0] = int16_t(-ObjectWidth);
            a.Bounds[1] = ScreenWidth;
            a.Bounds[2] = int16_t(-ObjectHeight);
            a.Bounds[3] = ScreenHeight;
        }
        a.ViewPos = {int16_t(ScreenWidth / 2 - ObjectWidth / 2), int16_t(ScreenHeight / 2 - ObjectHeight / 2)};
        if (!TheWorld) {
            Settings.Object = 0;
            return;
        }
        SetBackground(*TheWorld, 0);
        if (!SetView(*TheWorld, ObjectWidth, ObjectHeight, a.ViewPos.x, a.ViewPos.y, 0)) {
            Settings.Object = 0;
            return;
        }
        Camera start{};
        start.z = 485.0f;
        start.Placement = 0;
        SetCamera(*TheWorld, start, false);
        if (!Redraw(*TheWorld)) {
            Settings.Object = 0;
            return;
        }
        StepX = StepY = 0.0f;
        ZoomStep = 25.0f;
        RollStep = -0.02f;
        PitchStep = -0.02f;
        YawStep = 0.02f;
        CameraMode = 0;
        a.FirstStep = 0;
    } else {
        if (!TheWorld) {
            Settings.Object = 0;
            return;
        }
        Camera step{};
        step.x = StepX;
        step.y = StepY;
        step.a0 = Settings.Roll ? RollStep : 0.0f;
        step.a1 = Settings.Pitch ? PitchStep : 0.0f;
        step.a2 = Settings.Yaw ? YawStep : 0.0f;
        step.Placement = CameraMode;
        if (Settings.Zoom) {
            if ((a.ZoomCounter > 55 && a.ZoomDirection > 0) || (a.ZoomCounter < 1 && a.ZoomDirection < 0))
                a.ZoomDirection = int16_t(-a.ZoomDirection);
            step.z = a.ZoomDirection > 0 ? ZoomStep : -ZoomStep;
            a.ZoomCounter = int16_t(a.ZoomCounter + a.ZoomDirection);
        } else {
            step.z = 0.0f;
        }
        a.Displacement = Settings.Move ? a.Velocity : Point16{0, 0};

        SelectObject(dc, GetStockObject(BLACK_PEN));
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        const int x = a.ViewPos.x, y = a.ViewPos.y, w = ObjectWidth, h = ObjectHeight;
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
        if (Settings.Roll || Settings.Pitch || Settings.Yaw || Settings.Zoom) SetCamera(*TheWorld, step, true);
        if (!SetView(*TheWorld, ObjectWidth, ObjectHeight, a.ViewPos.x, a.ViewPos.y, 1)) {
            Settings.Object = 0;
            return;
        }
        if (!Redraw(*TheWorld)) {
            Settings.Object = 0;
            return;
        }
    }
    a.ViewPos.x = int16_t(a.ViewPos.x + a.Displacement.x);
    a.ViewPos.y = int16_t(a.ViewPos.y + a.Displacement.y);
    int16_t& vx = a.Velocity.x;
    int16_t& vy = a.Velocity.y;
    if (Settings.Bounce) {
        if (a.ViewPos.x <= a.Bounds[0] && vx < 0) vx = 2;
        if (a.ViewPos.x >= a.Bounds[1] && vx > 0) vx = -2;
        if (a.ViewPos.y <= a.Bounds[2] && vy < 0) vy = 2;
        if (a.ViewPos.y >= a.Bounds[3] && vy > 0) vy = -2;
        a.Bounds[1] = int16_t(ScreenWidth - ObjectWidth - 4);
        a.Bounds[3] = int16_t(ScreenHeight - ObjectHeight);
    } else {
        if (a.ViewPos.x <= a.Bounds[0] && vx < 0) a.ViewPos.x = a.Bounds[1];
        else if (a.ViewPos.x >= a.Bounds[1] && vx > 0) a.ViewPos.x = a.Bounds[0];
        if (a.ViewPos.y <= a.Bounds[2] && vy < 0) a.ViewPos.y = a.Bounds[3];
        else if (a.ViewPos.y >= a.Bounds[3] && vy > 0) a.ViewPos.y = a.Bounds[2];
    }
}

void TMyScrnSavWindow::SparkleStep(HDC dc) {
    SetROP2(dc, R2_XORPEN);
    const int32_t maker = int32_t(platform::rand()) * MakerCount / 32768;
    Things[size_t(Head)] = Makers[size_t(maker)](ScreenWidth, ScreenHeight);
    Things[size_t(Head)]->Draw(dc);
    Head = int16_t((Head + 1) % kThingSlots);
    if (Tail >= 0) {
        Things[size_t(Tail)]->Draw(dc);
        Things[size_t(Tail)].reset();
        Tail = int16_t((Tail + 1) % kThingSlots);
    } else {
        Tail = int16_t(Tail + 1);
    }
}

}  // namespace klvr
