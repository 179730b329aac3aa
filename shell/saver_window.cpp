#include "shell/saver_window.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include "settings/default_photo.h"
#include "settings/derived.h"
#include "dialogs/password.h"
#include "imagelib/tylo.h"
#include "platform/runtime/file_open.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/system.h"
#include "shell/command_options.h"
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

TScrnSavWindow::TScrnSavWindow(TWindow* parent, const char* title, void*) : TFrameWindow(parent, title, nullptr) {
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
    wndClass.hIcon = nullptr;
    wndClass.hCursor = nullptr;
    wndClass.style |= CS_SAVEBITS;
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

TMyScrnSavWindow::~TMyScrnSavWindow() { TheWorld.reset(); }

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
    if (Settings.RandomImage) PickRandomImage(name);
    // A new user's default photo is copied into the settings folder on first use.
    if (name == "FACE.BMP") EnsureDefaultPhoto();
    TheWorld = std::make_unique<World>(name.c_str(), Handle, int16_t(0), int16_t(0));
    ShowErrors(*TheWorld, 1);
    const Extents extents = ExtentsFromAspect(Settings.Aspect);
    ExtentA = extents.A;
    ExtentB = extents.B;
    ShowCursor(1);
    const int16_t loaded = LoadObjectFromSettings(*TheWorld, Settings);
    ShowCursor(0);
    if (!loaded) {
        Settings.Object = 0;
        return;
    }
    if (!SetView(*TheWorld, ObjectWidth, ObjectHeight, int16_t(ScreenWidth / 2 - ObjectWidth / 2),
                 int16_t(ScreenHeight / 2 - ObjectHeight / 2), 0))
        Settings.Object = 0;
}

// The password prompt when protection is on.
bool TMyScrnSavWindow::CanClose() { return PasswordCloseCheck(*this, Settings); }

// ---- PickRandomImage ----

namespace {

bool HasExtension(const std::string& file, const char* ext) {
    const auto dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string e = file.substr(dot + 1);
    if (e.size() != std::char_traits<char>::length(ext)) return false;
    for (size_t i = 0; i < e.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(e[i])) != ext[i]) return false;
    return true;
}

// The extensions the pick takes, in the order it offers the files: by extension, then as the folder
// lists them.
constexpr const char* kPickedExtensions[] = {"BMP", "PCX", "JPG", "JPEG", "JPE", "PNG"};
constexpr std::size_t kPickedKinds = std::size(kPickedExtensions);

// Which of kPickedExtensions names the file; kPickedKinds for none.
std::size_t PickedKind(const std::string& file) {
    std::size_t kind = 0;
    while (kind < kPickedKinds && !HasExtension(file, kPickedExtensions[kind])) ++kind;
    return kind;
}

}  // namespace

bool PickRandomImage(std::string& name) {
    namespace fs = std::filesystem;
    // The directory part as written, and where it lies (relative names live in the settings folder).
    const auto slash = name.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string searched = platform::ResolvePathIgnoringCase(
        platform::ResolveInWindowsDirectory(directory.empty() ? std::string(".") : directory));

    // One pass over the folder; no kind needs more names than are offered in all.
    std::vector<std::string> found[kPickedKinds];
    std::error_code error;
    for (fs::directory_iterator it(searched, error), end; !error && it != end; it.increment(error)) {
        const std::string file = it->path().filename().string();
        if (file.empty() || file[0] == '.') continue;  // hidden
        const std::size_t kind = PickedKind(file);
        if (kind == kPickedKinds || found[kind].size() >= size_t(kMaxRandomImages)) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        found[kind].push_back(file);
    }
    std::vector<std::string> files;
    for (std::vector<std::string>& names : found)
        for (std::string& file : names)
            if (files.size() < size_t(kMaxRandomImages)) files.push_back(std::move(file));
    if (files.empty()) return false;
    platform::srand(unsigned(GetCurrentTime()));
    const int32_t index = int32_t(platform::rand()) * int32_t(files.size()) / 32768;
    name = directory + files[size_t(index)];
    return true;
}

}  // namespace klvr
