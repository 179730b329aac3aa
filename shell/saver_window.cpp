#include "shell/saver_window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "settings/default_photo.h"
#include "settings/derived.h"
#include "dialogs/password.h"
#include "imagelib/tylo.h"
#include "platform/drawing/gdi.h"
#include "platform/runtime/file_open.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/system.h"
#include "shell/command_options.h"
#include "engine/photo_swap.h"
#include "engine/surface.h"
#include "shell/photo_change.h"
#include "shell/saver_app.h"

namespace klvr {

namespace {

// A brightness in fade steps, as the engine counts it.
int16_t BrightnessLevel(int steps) { return int16_t(kFullBrightness * steps / kFadeSteps); }

}  // namespace

// ---- TScrnSavWindow ----

KLVR_DEFINE_RESPONSE_TABLE(TScrnSavWindow, TFrameWindow,
    KLVR_EV(WM_MOUSEMOVE, EvMouseMove),
    KLVR_EV(WM_LBUTTONDOWN, EvButtonDown),
    KLVR_EV(WM_RBUTTONDOWN, EvButtonDown),
    KLVR_EV(WM_MBUTTONDOWN, EvButtonDown),
    KLVR_EV(WM_KEYDOWN, EvKeyDown),
    KLVR_EV(WM_SYSKEYDOWN, EvKeyDown),
    KLVR_EV(WM_ACTIVATE, EvActivate),
    KLVR_EV(WM_ACTIVATEAPP, EvActivateApp),
    KLVR_EV(WM_SYSCOMMAND, EvSysCommand));

TScrnSavWindow::TScrnSavWindow(TWindow* parent, const char* title, void*) : TFrameWindow(parent, title) {
    int count = ShowCursor(0);
    savedCursorCount_ = int16_t(count);
    while (count >= 0) count = ShowCursor(0);
    savedCursor_ = SetCursor(nullptr);
    Attr.Style = WS_POPUP;
}

TScrnSavWindow::~TScrnSavWindow() {
    if (savedCursorCount_ < 0) savedCursorCount_ = 0;
    while (ShowCursor(1) < savedCursorCount_) {
    }
    SetCursor(savedCursor_);
}

void TScrnSavWindow::GetWindowClass(WNDCLASS& wndClass) {
    TFrameWindow::GetWindowClass(wndClass);
    wndClass.hbrBackground = NULL_BRUSH;
}

void TScrnSavWindow::SetupWindow() {
    TFrameWindow::SetupWindow();
    GetCursorPos(&lastMousePos_);
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    SetWindowPos(Handle, HWND_TOPMOST, desktop.left, desktop.top, desktop.right - desktop.left,
                 desktop.bottom - desktop.top, 0);
}

LRESULT TScrnSavWindow::EvMouseMove(WPARAM, LPARAM lParam) {
    const POINT p = PointFromLParam(lParam);
    if (closePosted_) {
        closePosted_ = false;
        lastMousePos_ = p;
        return 0;
    }
    if (p.x == lastMousePos_.x && p.y == lastMousePos_.y) return 0;
    if (std::abs(p.x - lastMousePos_.x) > 4 || std::abs(p.y - lastMousePos_.y) > 4) {
        closePosted_ = true;
        PostMessage(Handle, WM_CLOSE, 0, 0);
    }
    lastMousePos_ = p;
    return 0;
}

LRESULT TScrnSavWindow::EvButtonDown(WPARAM, LPARAM) {
    PostMessage(Handle, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT TScrnSavWindow::EvKeyDown(WPARAM, LPARAM) {
    PostMessage(Handle, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT TScrnSavWindow::EvActivate(WPARAM wParam, LPARAM) {
    if (LOWORD(wParam) == WA_INACTIVE) PostMessage(Handle, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT TScrnSavWindow::EvActivateApp(WPARAM wParam, LPARAM) {
    if (!wParam) PostMessage(Handle, WM_CLOSE, 0, 0);
    return 0;
}

LRESULT TScrnSavWindow::EvSysCommand(WPARAM wParam, LPARAM lParam) {
    if ((wParam & 0xFFF0) == SC_SCREENSAVE) return 0;  // no second saver
    return DefWindowProc(WM_SYSCOMMAND, wParam, lParam);
}

// ---- TMyScrnSavWindow ----

TMyScrnSavWindow::TMyScrnSavWindow(TWindow* parent, const char* title, void* module)
    : TScrnSavWindow(parent, title, module) {
    sizeStep_ = kSizeStep;
    screenWidth_ = int16_t(GetSystemMetrics(SM_CXSCREEN));
    screenHeight_ = int16_t(GetSystemMetrics(SM_CYSCREEN));
    settings_ = ReadSaverSettings();
    ApplyCommandLineSettings(CurrentCommandLineSettings(), settings_);
    if (settings_.Sparkles) makers_[size_t(makerCount_++)] = &MakeDot;
    objectWidth_ = objectHeight_ = ObjectSizeFromSetting(settings_.Size, sizeStep_);
    if (auto* app = dynamic_cast<TScrnSavApp*>(TApplication::Current())) app->Speed = 2;
}

TMyScrnSavWindow::~TMyScrnSavWindow() {
    if (loading_) {
        loader_.Cancel();
        SetCursor(cursorBeforeLoad_);
        ShowCursor(0);
    }
    world_.reset();
}

void TMyScrnSavWindow::GetWindowClass(WNDCLASS& wndClass) {
    TScrnSavWindow::GetWindowClass(wndClass);
    wndClass.hbrBackground = BLACK_BRUSH;
}

void TMyScrnSavWindow::SetupWindow() {
    TScrnSavWindow::SetupWindow();
    // Keyboard and pointer stay with the saver while a password guards the desktop.
    if (settings_.UsePW) platform::CurrentBackend()->GrabInput(Handle, true);
    if (settings_.Object) LoadTheObject();
}

// The World, and the load of the settings' object started (and waited for at once where the loop
// cannot go on meanwhile); without the object the saver shows only the sparkles.
void TMyScrnSavWindow::LoadTheObject() {
    TYLO_INITIALIZE(1);
    std::string name = settings_.FileName;
    uint64_t photos = 0;
    if (settings_.RandomImage && PickRandomImage(name, settings_.Subfolders != 0, &photos)) {
        tried_ = {name};
        startTriesLeft_ = PhotoTriesFor(photos) - 1;
        startPicksLeft_ = PhotoPicksFor(photos) - 1;
    }
    // A new user's default photo is copied into the settings folder on first use.
    if (name == "FACE.BMP") EnsureDefaultPhoto();
    world_ = std::make_unique<World>(name.c_str(), Handle, int16_t(0), int16_t(0));
    ShowErrors(*world_, 1);
    if (!DescribeObject(settings_)) {
        settings_.Object = 0;
        return;
    }
    // The wait cursor shows while the photo loads.
    ShowCursor(1);
    cursorBeforeLoad_ = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    loading_ = true;
    // With a display, an ordinary photo still goes in here, before the first event; one that takes
    // longer goes in between frames while the events are handled.
    if (std::optional<LoadedObject> loaded = StartLoad(std::chrono::milliseconds(kLoadWaitAtSetUpMs)))
        FinishLoad(std::move(*loaded));
}

std::optional<LoadedObject> TMyScrnSavWindow::StartLoad(std::chrono::milliseconds wait) {
    loader_.Start(*DescribeObject(settings_), world_->FileName, world_->LastLoadResult);
    // Where the loop cannot go on meanwhile (headless runs), the load ends here, as it always did.
    const platform::Backend* backend = platform::CurrentBackend();
    if (!backend || !backend->LoadsInBackground()) return loader_.Wait();
    return wait.count() > 0 ? loader_.Wait(wait) : loader_.Take();
}

bool TMyScrnSavWindow::NextPhotoToTry() {
    while (startTriesLeft_ > 0 && startPicksLeft_ > 0) {
        --startPicksLeft_;
        std::string next = settings_.FileName;
        // The pick's own generator alone: the sparkles' sequence stays as one pick left it.
        if (!PickLibraryPhoto(next, settings_.Subfolders != 0)) break;
        // A new round passes the photos this start tried already.
        if (std::find(tried_.begin(), tried_.end(), next) != tried_.end()) continue;
        --startTriesLeft_;
        tried_.push_back(next);
        world_->FileName = next;
        return true;
    }
    startTriesLeft_ = 0;
    return false;
}

void TMyScrnSavWindow::FinishLoad(LoadedObject loaded) {
    // A picked photo that does not load gives way to the next; only the last try's result is
    // installed, and so reported.
    while (loaded.Load.PhotoRead && !loaded.Load.Build && NextPhotoToTry()) {
        std::optional<LoadedObject> next = StartLoad(std::chrono::milliseconds(0));
        if (!next) return;  // goes in between frames
        loaded = std::move(*next);
    }
    loading_ = false;
    const bool built = InstallLoadedObject(*world_, std::move(loaded)) > 0;
    SetCursor(cursorBeforeLoad_);
    ShowCursor(0);
    if (!built) {
        settings_.Object = 0;
        return;
    }
    if (!SetView(*world_, objectWidth_, objectHeight_, int16_t(screenWidth_ / 2 - objectWidth_ / 2),
                 int16_t(screenHeight_ / 2 - objectHeight_ / 2), 0)) {
        settings_.Object = 0;
        return;
    }
    const int16_t every = ChangeIntervalSeconds(settings_.ChangeEvery);
    const std::optional<ObjectDescription> object = DescribeObject(settings_);
    if (settings_.RandomImage && every > 0 && object && object->Textured)
        changer_ = std::make_unique<PhotoChanger>(settings_.FileName, settings_.Subfolders != 0, *object,
                                                  world_->FileName, DWORD(every) * 1000u, GetCurrentTime());
}

void TMyScrnSavWindow::StepAnimation() {
    // The finished load goes in between frames (this pass draws nothing); until then the screen
    // stays as set up.
    if (loading_) {
        if (std::optional<LoadedObject> loaded = loader_.Take()) FinishLoad(std::move(*loaded));
        return;
    }
    TClientDC dc(Handle);
    if (!dc.GetHDC()) return;
    const bool objectsTurn = animation_.CountCall();
    if (changer_ && settings_.Object && !objectsTurn && fade_ == Fade::None && world_)
        if (std::optional<NewPhoto> photo = changer_->Poll(GetCurrentTime(), false)) TakeChange(std::move(*photo));
    if (settings_.Object && objectsTurn) ObjectStep(dc);
    if (settings_.Sparkles) SparkleStep(dc);
}

void TMyScrnSavWindow::ReportChange(const ObjectLoad& load) {
    if (world_->ReportErrors && load.PhotoRead) changer_->Report(load.Code);
}

void TMyScrnSavWindow::TakeChange(NewPhoto photo) {
    if (!photo.Loaded.Load.Build) {
        // The photo shown stays; the failure is recorded.
        ReportChange(photo.Loaded.Load);
        SwapInPhoto(*world_, std::move(photo.Loaded), photo.FileName);
        return;
    }
    incoming_ = std::move(photo);
    fade_ = Fade::Out;
    brightness_ = kFadeSteps;
}

bool TMyScrnSavWindow::ChangeStep() {
    if (fade_ == Fade::None) {
        std::optional<NewPhoto> photo = changer_->Poll(GetCurrentTime(), true);
        if (!photo) return false;
        TakeChange(std::move(*photo));
        if (fade_ == Fade::None) return false;
    }
    if (fade_ == Fade::In) {
        ++brightness_;
        if (brightness_ >= kFadeSteps) fade_ = Fade::None;
        SetBrightness(*world_, BrightnessLevel(brightness_));
        return false;
    }
    --brightness_;
    SetBrightness(*world_, BrightnessLevel(brightness_));
    if (brightness_ > 0) return false;
    // Black: the new photo goes in, its surface built black, and fades in from the next step.
    fade_ = Fade::In;
    NewPhoto photo = std::move(*incoming_);
    incoming_.reset();
    const ObjectLoad& load = photo.Loaded.Load;
    ReportChange(load);
    return SwapInPhoto(*world_, std::move(photo.Loaded), photo.FileName) != 0;
}

void TMyScrnSavWindow::ObjectStep(HDC dc) {
    objectWidth_ = objectHeight_ = ObjectSizeFromSetting(settings_.Size, sizeStep_);
    const bool newPhoto = changer_ && !animation_.State().FirstStep && world_ && ChangeStep();
    const AnimationStage stage{settings_,    world_.get(),  screenWidth_, screenHeight_,
                               objectWidth_, objectHeight_, newPhoto};
    // Without its object the saver shows only the sparkles for the rest of the run.
    if (!animation_.ObjectStep(stage, dc)) settings_.Object = 0;
}

void TMyScrnSavWindow::SparkleStep(HDC dc) {
    SetROP2(dc, R2_XORPEN);
    const int32_t maker = int32_t(platform::rand()) * makerCount_ / 32768;
    things_[size_t(head_)] = makers_[size_t(maker)](screenWidth_, screenHeight_);
    things_[size_t(head_)]->Draw(dc);
    head_ = int16_t((head_ + 1) % kThingSlots);
    if (tail_ >= 0) {
        things_[size_t(tail_)]->Draw(dc);
        things_[size_t(tail_)].reset();
        tail_ = int16_t((tail_ + 1) % kThingSlots);
    } else {
        tail_ = int16_t(tail_ + 1);
    }
}

// The password prompt when protection is on.
bool TMyScrnSavWindow::CanClose() { return PasswordCloseCheck(*this, settings_); }

// ---- PickRandomImage ----

bool PickRandomImage(std::string& name, bool subfolders, uint64_t* photos) {
    if (!PickLibraryPhoto(name, subfolders, photos)) return false;
    // The sparkles' generator starts from the start time and gives up one draw, as it always has
    // with a random image, so their sequence stays what it was.
    platform::srand(unsigned(GetCurrentTime()));
    platform::rand();
    return true;
}

}  // namespace klvr
