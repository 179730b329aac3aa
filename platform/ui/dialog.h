// The modal TDialog over its template and controls, message boxes, the help viewer, and the
// DialogBackend that draws dialogs and takes the user's actions. The controls, the templates and
// the file-open dialog have headers of their own, included here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/framework.h"
#include "platform/runtime/secure_memory.h"

// Message boxes.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;

// The help viewer.
inline constexpr UINT HELP_QUIT = 2;
inline constexpr UINT HELP_INDEX = 3;

// ---- The dialog ----

class TDialog : public TWindow {
public:
    TDialog(TWindow* parent, const DialogTemplate& resource);
    ~TDialog() override;

    // Creates the dialog, runs it modally until it ends, destroys it; returns its result.
    virtual int Execute();
    bool Create() override;
    // Creates the controls of the template.
    void SetupWindow() override;
    void CleanupWindow() override;
    void GetWindowClass(WNDCLASS& wndClass) override;
    const char* GetClassName() override { return "#32770"; }
    // OK: CanClose, then the transfer, then the end with `retVal`.
    void CloseWindow(int retVal = IDOK) override;
    virtual void CmCancel();
    // Copies control contents out when the dialog ends with OK.
    virtual void TransferData() {}
    void EndDialog(int result);

    const DialogTemplate& Template() const { return resource_; }
    TControl* Control(int id) const;
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT state);
    // Every control, in template order.
    const std::vector<TControl*>& Controls() const { return ordered_; }

    // The dialog's keys: Tab and Shift+Tab through the tab stops, arrows inside a group, Enter for the
    // default button, Esc for IDCANCEL, mnemonics (with Alt, or alone outside an edit field).
    // Returns whether the key was the dialog's.
    bool DialogKey(WPARAM key, bool shift, bool alt);
    TControl* FocusedControl() const;
    TControl* NextTabItem(TControl* from, bool backwards) const;
    // The controls of the group `control` belongs to, in template order.
    std::vector<TControl*> GroupOf(const TControl* control) const;

    // Centres on the screen: half the screen minus half the dialog, each half truncated toward zero.
    void CentreOnScreen();

protected:
    virtual void CmOk();
    LRESULT EvCommandOk(WPARAM, LPARAM);
    LRESULT EvCommandCancel(WPARAM, LPARAM);
    LRESULT EvClose(WPARAM, LPARAM);

    KLVR_DECLARE_RESPONSE_TABLE(TDialog);

private:
    friend class TControl;
    void Attach(TControl* control);
    void Detach(TControl* control);
    void DestroyControls();
    int Index(const TControl* control) const;
    TControl* NextGroupItem(TControl* from, bool backwards) const;
    TControl* FindMnemonic(char letter) const;
    // The steps of DialogKey, one for each kind of key; each returns whether the key was the dialog's.
    bool TabKey(TControl* focus, bool backwards, bool alt);
    bool EnterKey(TControl* focus);
    bool EscapeKey();
    bool ArrowKey(TControl* focus, bool backwards);
    bool MnemonicKey(TControl* focus, WPARAM key, bool alt);
    void ActOnMnemonic(TControl* target);
    // What a click on the button `id` tells the dialog.
    void SendClicked(int id);

    const DialogTemplate& resource_;
    DialogFontMetrics fontMetrics_;
    std::vector<TControl*> declared_;                // control objects of the derived class
    std::vector<std::unique_ptr<TControl>> made_;    // for the other items of the template
    std::vector<TControl*> ordered_;                 // template order
    HWND focusBefore_ = nullptr;  // given back when the dialog ends
    bool running_ = false;
    bool ended_ = false;
    int resultValue_ = IDCANCEL;
};

UINT IsDlgButtonChecked(HWND dialog, int id);
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
BOOL WinHelp(HWND window, const char* helpFile, UINT command, DWORD data);

namespace platform {

// What a display does for dialogs.
class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    virtual DialogFontMetrics FontMetrics(const char* faceName, int pointSize) = 0;
    // After set-up: the dialog with its controls appears; before destruction it goes.
    virtual void DialogShown(TDialog& dialog) = 0;
    virtual void DialogHidden(TDialog& dialog) = 0;
    virtual void ControlChanged(TControl& control) = 0;
    virtual void FocusChanged(TDialog& dialog, TControl* control) = 0;
    // Waits for the user; returns the button pressed (IDOK).
    virtual int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
    // True with `path` when the user chose a file.
    virtual bool ChooseFile(const FileDialogRequest& request, std::string& path) = 0;
    virtual bool Help(HWND window, const std::string& file, UINT command) = 0;
};

// Not owned; null restores the headless one (controls as state, answers from a script).
void SetDialogBackend(DialogBackend* backend);
DialogBackend& Dialogs();
DialogBackend& HeadlessDialogs();

// The open dialogs, innermost last.
const std::vector<TDialog*>& OpenDialogs();

// The help file for WinHelp: `name` as given when it exists, else the first match (ignoring case)
// in the Windows directory, the installed program data and the source tree; empty when none.
std::string FindHelpFile(const std::string& name);

}  // namespace platform
