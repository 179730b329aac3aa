// The screen-saver application: the mode rule and the idle-time pacing of the animation.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/framework.h"

namespace klvr {

class TScrnSavWindow;
class TScrnSavDlg;  // the configuration dialog

// Exactly "/C", "/c", "-C" or "-c" (the command line after the program name).
bool IsConfigureCommandLine(std::string_view commandLine);

inline constexpr const char* kAppName = "ScreenSaver.Kelvaroon";

class TScrnSavApp : public TApplication {
public:
    TScrnSavApp(const char* name, const char* cmdLine);

    int Run() override;
    void InitMainWindow() override;
    bool IdleAction(long idleCount) override;
    virtual void MakeSaverWindow();
    virtual void MakeConfigDialog() {}

    uint16_t ConfigMode = 0;
    TScrnSavDlg* ConfigDialog = nullptr;
    TScrnSavWindow* SaverWindow = nullptr;
    uint16_t Speed = 0;
    uint32_t LastTick = 0;

protected:
    // Runs ConfigDialog modally; nothing to run until the dialog exists.
    virtual void ExecuteConfigDialog();
};

class TMyScrnSavApp : public TScrnSavApp {
public:
    using TScrnSavApp::TScrnSavApp;
    void MakeSaverWindow() override;
    void MakeConfigDialog() override;
};

}  // namespace klvr
