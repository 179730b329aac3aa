/*
 * Chooses between the configuration dialog and the saver from the command line, then paces the
 * animation from idle calls. Run sets ConfigMode, which IdleAction checks, and the virtual Make
 * methods let the derived application supply its own dialog and window.
 */
#include "shell/saver_app.h"

#include "dialogs/config_dialog.h"
#include "shell/saver_window.h"

namespace klvr {

bool IsConfigureCommandLine(std::string_view commandLine) {
    return commandLine == "/C" || commandLine == "/c" || commandLine == "-C" || commandLine == "-c";
}

TScrnSavApp::TScrnSavApp(const char* name, const char* cmdLine) : TApplication(name, cmdLine) {}

int TScrnSavApp::Run() {
    if (IsConfigureCommandLine(GetCmdLine())) {
        ConfigMode = 1;
        MakeConfigDialog();
        // There is no Control Panel page to own the dialog on this platform.
        ExecuteConfigDialog();
        return Status;
    }
    ConfigMode = 0;
    return TApplication::Run();
}

void TScrnSavApp::InitMainWindow() {
    ConfigMode = 0;
    MakeSaverWindow();
    if (SaverWindow) SetMainWindow(SaverWindow);
    LastTick = GetCurrentTime();
}

bool TScrnSavApp::IdleAction(long) {
    if (ConfigMode) return false;
    const uint32_t now = GetCurrentTime();
    // Unsigned subtraction stays right when the clock wraps: now 5 with LastTick 0xFFFFFFFB gives
    // 10.
    const uint32_t elapsed = now - LastTick;
    // Speed 2 steps on every idle call, Speed 1 once more than 10 has elapsed; at Speed 0 an
    // elapsed 50 still waits and 51 steps.
    if (Speed == 2 || (Speed == 1 && elapsed > 10) || elapsed > 50) {
        if (SaverWindow) SaverWindow->StepAnimation();
        LastTick = now;
    }
    return true;
}

void TScrnSavApp::MakeSaverWindow() { SaverWindow = new TScrnSavWindow(nullptr, nullptr, nullptr); }

void TScrnSavApp::ExecuteConfigDialog() {
    // The base MakeConfigDialog creates nothing, so the pointer may be null here.
    if (!ConfigDialog) return;
    ConfigDialog->Execute();
    delete ConfigDialog;
    ConfigDialog = nullptr;
}

void TMyScrnSavApp::MakeConfigDialog() { ConfigDialog = new TScrnSavDlg(nullptr, "IDD_CONFIGURE"); }

void TMyScrnSavApp::MakeSaverWindow() { SaverWindow = new TMyScrnSavWindow(nullptr, kAppName, nullptr); }

}  // namespace klvr
