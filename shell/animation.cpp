#include "shell/animation.h"

#include <optional>
#include <utility>

#include "engine/photo_swap.h"
#include "settings/derived.h"
#include "shell/saver_window.h"
#include "platform/runtime/system.h"

namespace klvr {

AnimationState Animation;

void ResetAnimationState() { Animation = AnimationState{}; }

namespace {

// The largest view position that keeps a bouncing view on the screen.
int16_t BounceMaxX(const TMyScrnSavWindow& window) { return int16_t(window.ScreenWidth - window.ObjectWidth - 4); }
int16_t BounceMaxY(const TMyScrnSavWindow& window) { return int16_t(window.ScreenHeight - window.ObjectHeight); }

// A bouncing view stays on the screen; a wrapping one may leave it by its own size before it reappears.
void SetBounds(const TMyScrnSavWindow& window, AnimationState& a) {
    if (window.Settings.Bounce) {
        a.Bounds[0] = 0;
        a.Bounds[1] = BounceMaxX(window);
        a.Bounds[2] = 0;
        a.Bounds[3] = BounceMaxY(window);
    } else {
        a.Bounds[0] = int16_t(-window.ObjectWidth);
        a.Bounds[1] = window.ScreenWidth;
        a.Bounds[2] = int16_t(-window.ObjectHeight);
        a.Bounds[3] = window.ScreenHeight;
    }
}

// The first step: the view centred, the first frame drawn 485 in front of the object, and the steps of
// the attitude set. False when the object cannot be shown.
bool FirstObjectStep(TMyScrnSavWindow& window, AnimationState& a) {
    SetBounds(window, a);
    a.ViewPos = {int16_t(window.ScreenWidth / 2 - window.ObjectWidth / 2),
                 int16_t(window.ScreenHeight / 2 - window.ObjectHeight / 2)};
    if (!window.TheWorld) return false;
    World& world = *window.TheWorld;
    SetBackground(world, 0);
    if (!SetView(world, window.ObjectWidth, window.ObjectHeight, a.ViewPos.x, a.ViewPos.y, 0)) return false;
    Camera start{};
    start.z = 485.0f;
    start.Placement = 0;
    SetCamera(world, start, false);
    if (!Redraw(world)) return false;
    window.StepX = window.StepY = 0.0f;
    window.ZoomStep = 25.0f;
    window.RollStep = -0.02f;
    window.PitchStep = -0.02f;
    window.YawStep = 0.02f;
    window.CameraMode = 0;
    a.FirstStep = 0;
    return true;
}

// This step's change of the camera by the attitude settings; the zoom turns at its two ends.
Camera AttitudeStep(const TMyScrnSavWindow& window, AnimationState& a) {
    Camera step{};
    step.x = window.StepX;
    step.y = window.StepY;
    step.a0 = window.Settings.Roll ? window.RollStep : 0.0f;
    step.a1 = window.Settings.Pitch ? window.PitchStep : 0.0f;
    step.a2 = window.Settings.Yaw ? window.YawStep : 0.0f;
    step.Placement = window.CameraMode;
    if (window.Settings.Zoom) {
        if ((a.ZoomCounter > 55 && a.ZoomDirection > 0) || (a.ZoomCounter < 1 && a.ZoomDirection < 0))
            a.ZoomDirection = int16_t(-a.ZoomDirection);
        step.z = a.ZoomDirection > 0 ? window.ZoomStep : -window.ZoomStep;
        a.ZoomCounter = int16_t(a.ZoomCounter + a.ZoomDirection);
    } else {
        step.z = 0.0f;
    }
    return step;
}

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

// Every later step: the camera turned and zoomed, the trail cleared and the frame drawn at the view's
// place. False when the object cannot be shown.
// A new photo swapped in just before this step has its palette realised with the frame.
bool NextObjectStep(TMyScrnSavWindow& window, AnimationState& a, HDC dc, bool newPhoto) {
    if (!window.TheWorld) return false;
    World& world = *window.TheWorld;
    const Camera step = AttitudeStep(window, a);
    a.Displacement = window.Settings.Move ? a.Velocity : Point16{0, 0};
    ClearTrail(dc, a, window.ObjectWidth, window.ObjectHeight);
    const SaverSettings& settings = window.Settings;
    if (settings.Roll || settings.Pitch || settings.Yaw || settings.Zoom) SetCamera(world, step, true);
    if (!SetView(world, window.ObjectWidth, window.ObjectHeight, a.ViewPos.x, a.ViewPos.y, newPhoto ? 0 : 1))
        return false;
    return Redraw(world) != 0;
}

// The view moves by its displacement; at a bound a bouncing view turns back, a wrapping one reappears
// at the opposite bound.
void MoveView(const TMyScrnSavWindow& window, AnimationState& a) {
    a.ViewPos.x = int16_t(a.ViewPos.x + a.Displacement.x);
    a.ViewPos.y = int16_t(a.ViewPos.y + a.Displacement.y);
    int16_t& vx = a.Velocity.x;
    int16_t& vy = a.Velocity.y;
    if (window.Settings.Bounce) {
        if (a.ViewPos.x <= a.Bounds[0] && vx < 0) vx = 2;
        if (a.ViewPos.x >= a.Bounds[1] && vx > 0) vx = -2;
        if (a.ViewPos.y <= a.Bounds[2] && vy < 0) vy = 2;
        if (a.ViewPos.y >= a.Bounds[3] && vy > 0) vy = -2;
        // Kept up with the view's size, which every step works out again.
        a.Bounds[1] = BounceMaxX(window);
        a.Bounds[3] = BounceMaxY(window);
    } else {
        if (a.ViewPos.x <= a.Bounds[0] && vx < 0) a.ViewPos.x = a.Bounds[1];
        else if (a.ViewPos.x >= a.Bounds[1] && vx > 0) a.ViewPos.x = a.Bounds[0];
        if (a.ViewPos.y <= a.Bounds[2] && vy < 0) a.ViewPos.y = a.Bounds[3];
        else if (a.ViewPos.y >= a.Bounds[3] && vy > 0) a.ViewPos.y = a.Bounds[2];
    }
}

}  // namespace

void TMyScrnSavWindow::StepAnimation() {
    // The finished load goes in between frames (this pass draws nothing); until then the screen
    // stays as set up.
    if (loading_) {
        if (std::optional<LoadedObject> loaded = Loader.Take()) FinishLoad(std::move(*loaded));
        return;
    }
    TClientDC dc(Handle);
    if (!dc.GetHDC()) return;
    if (Changer && Settings.Object && Animation.StepDivider != 0) Changer->Poll(GetCurrentTime(), false);
    if (Settings.Object && Animation.StepDivider == 0) ObjectStep(dc);
    const uint16_t divider = Animation.StepDivider++;
    if (divider > 10) Animation.StepDivider = 0;
    if (Settings.Sparkles) SparkleStep(dc);
}

void TMyScrnSavWindow::ObjectStep(HDC dc) {
    AnimationState& a = Animation;
    a.StripWidth = a.StripHeight = 2;
    ObjectWidth = ObjectHeight = ObjectSizeFromSetting(Settings.Size, SizeStep);
    bool newPhoto = false;
    if (Changer && !a.FirstStep && TheWorld)
        if (std::optional<NewPhoto> photo = Changer->Poll(GetCurrentTime(), true))
            newPhoto = SwapInPhoto(*TheWorld, std::move(photo->Loaded), photo->FileName) != 0;
    const bool shown = a.FirstStep ? FirstObjectStep(*this, a) : NextObjectStep(*this, a, dc, newPhoto);
    if (!shown) {
        // Without its object the saver shows only the sparkles for the rest of the run.
        Settings.Object = 0;
        return;
    }
    MoveView(*this, a);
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
