#include "shell/saver_window.h"

#include <cstdlib>

#include "settings/default_photo.h"
#include "settings/derived.h"
#include "dialogs/password.h"
#include "imagelib/tylo.h"
#include "platform/runtime/file_open.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/system.h"
#include "shell/command_options.h"
#include "shell/photo_change.h"
#include "shell/saver_app.h"

namespace klvr {

int16_t ClosePosted = 0;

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
    SavedCursorCount = int16_t(count);
    while (count >= 0) count = ShowCursor(0);
    SavedCursor = SetCursor(nullptr);
    Attr.Style = WS_POPUP;
}

TScrnSavWindow::~TScrnSavWindow() {
    if (SavedCursorCount < 0) SavedCursorCount = 0;
    while (ShowCursor(1) < SavedCursorCount) {
    }
    SetCursor(SavedCursor);
}

void TScrnSavWindow::GetWindowClass(WNDCLASS& wndClass) {
    TFrameWindow::GetWindowClass(wndClass);
    wndClass.hbrBackground = NULL_BRUSH;
}

void TScrnSavWindow::SetupWindow() {
    TFrameWindow::SetupWindow();
    GetCursorPos(&LastMousePos);
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    SetWindowPos(Handle, HWND_TOPMOST, desktop.left, desktop.top, desktop.right - desktop.left,
                 desktop.bottom - desktop.top, 0);
}

LRESULT TScrnSavWindow::EvMouseMove(WPARAM, LPARAM lParam) {
    const POINT p = PointFromLParam(lParam);
    if (ClosePosted) {
        ClosePosted = 0;
        LastMousePos = p;
        return 0;
    }
    if (p.x == LastMousePos.x && p.y == LastMousePos.y) return 0;
    if (std::abs(p.x - LastMousePos.x) > 4 || std::abs(p.y - LastMousePos.y) > 4) {
        ClosePosted = 1;
        PostMessage(Handle, WM_CLOSE, 0, 0);
    }
    LastMousePos = p;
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
    Head = 0;
    Tail = -kLiveThings;
    MakerCount = 0;
    SizeStep = kSizeStep;
    ScreenWidth = int16_t(GetSystemMetrics(SM_CXSCREEN));
    ScreenHeight = int16_t(GetSystemMetrics(SM_CYSCREEN));
    Settings = ReadSaverSettings();
    ApplyCommandLineSettings(CurrentCommandLineSettings(), Settings);
    if (Settings.Sparkles) Makers[MakerCount++] = &MakeDot;
    ObjectWidth = ObjectHeight = ObjectSizeFromSetting(Settings.Size, SizeStep);
    if (auto* app = dynamic_cast<TScrnSavApp*>(TApplication::Current())) app->Speed = 2;
}

TMyScrnSavWindow::~TMyScrnSavWindow() {
    if (loading_) {
        Loader.Cancel();
        SetCursor(cursorBeforeLoad_);
        ShowCursor(0);
    }
    TheWorld.reset();
}

void TMyScrnSavWindow::GetWindowClass(WNDCLASS& wndClass) {
    TScrnSavWindow::GetWindowClass(wndClass);
    wndClass.hbrBackground = BLACK_BRUSH;
}

void TMyScrnSavWindow::SetupWindow() {
    TScrnSavWindow::SetupWindow();
    // Keyboard and pointer stay with the saver while a password guards the desktop.
    if (Settings.UsePW) platform::CurrentBackend()->GrabInput(Handle, true);
    if (!Settings.Object) return;
    TYLO_INITIALIZE(1);
    std::string name = Settings.FileName;
    if (Settings.RandomImage) PickRandomImage(name, Settings.Subfolders != 0);
    // A new user's default photo is copied into the settings folder on first use.
    if (name == "FACE.BMP") EnsureDefaultPhoto();
    TheWorld = std::make_unique<World>(name.c_str(), Handle, int16_t(0), int16_t(0));
    ShowErrors(*TheWorld, 1);
    const Extents extents = ExtentsFromAspect(Settings.Aspect);
    ExtentA = extents.A;
    ExtentB = extents.B;
    const std::optional<ObjectDescription> object = DescribeObject(Settings);
    if (!object) {
        Settings.Object = 0;
        return;
    }
    // The wait cursor shows while the photo loads.
    ShowCursor(1);
    cursorBeforeLoad_ = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    loading_ = true;
    Loader.Start(*object, TheWorld->FileName, TheWorld->LastLoadResult);
    // Where the loop cannot go on meanwhile (headless runs), the load ends here, as it always did.
    const platform::Backend* backend = platform::CurrentBackend();
    if (!backend || !backend->LoadsInBackground())
        if (std::optional<LoadedObject> loaded = Loader.Wait()) FinishLoad(std::move(*loaded));
}

void TMyScrnSavWindow::FinishLoad(LoadedObject loaded) {
    loading_ = false;
    const bool built = InstallLoadedObject(*TheWorld, std::move(loaded)) > 0;
    SetCursor(cursorBeforeLoad_);
    ShowCursor(0);
    if (!built) {
        Settings.Object = 0;
        return;
    }
    if (!SetView(*TheWorld, ObjectWidth, ObjectHeight, int16_t(ScreenWidth / 2 - ObjectWidth / 2),
                 int16_t(ScreenHeight / 2 - ObjectHeight / 2), 0)) {
        Settings.Object = 0;
        return;
    }
    const int16_t every = ChangeIntervalSeconds(Settings.ChangeEvery);
    const std::optional<ObjectDescription> object = DescribeObject(Settings);
    if (Settings.RandomImage && every > 0 && object && object->Textured)
        Changer = std::make_unique<PhotoChanger>(Settings.FileName, Settings.Subfolders != 0, *object, TheWorld->FileName,
                                                 DWORD(every) * 1000u, GetCurrentTime());
}

// The password prompt when protection is on.
bool TMyScrnSavWindow::CanClose() { return PasswordCloseCheck(*this, Settings); }

// ---- PickRandomImage ----

bool PickRandomImage(std::string& name, bool subfolders) {
    if (!PickLibraryPhoto(name, subfolders)) return false;
    // The sparkles' generator starts from the start time and gives up one draw, as it always has
    // with a random image, so their sequence stays what it was.
    platform::srand(unsigned(GetCurrentTime()));
    platform::rand();
    return true;
}

}  // namespace klvr
