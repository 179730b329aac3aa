// Dialogs and their controls: templates as data (dialog units, tab order, groups, mnemonics), the
// modal TDialog with its controls, message boxes, the file-open dialog and the help viewer.
// What is drawn and how the user acts on it belongs to a DialogBackend.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/framework.h"

// Window and control styles.
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_GROUP = 0x00020000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD DS_SYSMODAL = 0x0002u;
inline constexpr DWORD DS_MODALFRAME = 0x0080u;
inline constexpr DWORD ES_LEFT = 0x0000u;
inline constexpr DWORD ES_CENTER = 0x0001u;
inline constexpr DWORD ES_UPPERCASE = 0x0008u;
inline constexpr DWORD ES_PASSWORD = 0x0020u;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080u;
inline constexpr DWORD ES_READONLY = 0x0800u;
inline constexpr DWORD SS_LEFT = 0x0000u;
inline constexpr DWORD SS_CENTER = 0x0001u;

inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr UINT BF_UNCHECKED = 0;
inline constexpr UINT BF_CHECKED = 1;

// Scroll bar actions.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_TOP = 6;
inline constexpr int SB_BOTTOM = 7;

// Message boxes.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_ICONSTOP = 0x0010;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;

// The help viewer.
inline constexpr UINT HELP_CONTEXT = 1;
inline constexpr UINT HELP_QUIT = 2;
inline constexpr UINT HELP_INDEX = 3;

// The file-open dialog.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x0002u;
inline constexpr DWORD OFN_HIDEREADONLY = 0x0004u;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000u;
inline constexpr DWORD OFN_CREATEPROMPT = 0x2000u;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003u;

inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;

// In the lParam of a key message: Shift was held (the old platform asked GetKeyState).
inline constexpr LPARAM KEY_SHIFT_DOWN = LPARAM(1) << 27;
inline constexpr LPARAM KEY_ALT_DOWN = LPARAM(1) << 29;
inline constexpr WPARAM VK_BACK = 0x08;

constexpr WPARAM MAKEWPARAM(int low, int high) { return WPARAM(uint16_t(low)) | (WPARAM(uint16_t(high)) << 16); }

// ---- Templates ----

enum class ControlKind : uint8_t {
    PushButton,
    DefPushButton,
    Edit,
    CheckBox,     // automatic
    RadioButton,  // automatic
    ScrollBar,    // horizontal
    Text,
    GroupBox,
    Frame,
    Icon,
};

struct DialogItem {
    ControlKind kind;
    int id;            // -1 for statics nobody addresses
    const char* text;  // "&" marks the mnemonic
    int16_t x, y, cx, cy;  // dialog units
    DWORD style;
    const char* const* image = nullptr;  // icons: XPM rows
};

struct DialogTemplate {
    const char* name;
    const char* caption;  // null: a caption bar without text
    DWORD style;
    const char* faceName;
    int pointSize;
    int16_t cx, cy;  // dialog units
    std::span<const DialogItem> items;
};

// The dialog font's base units: average character width and the character height, in pixels.
struct DialogFontMetrics {
    int baseX = 6;
    int baseY = 13;
};

// Dialog units to pixels: x by baseX / 4, y by baseY / 8, each rounded as a 32-bit multiply-divide.
RECT MapDialogRect(RECT units, DialogFontMetrics metrics);
// The letter after the single "&" of a label, upper-cased; 0 when there is none.
char MnemonicOf(const char* text);
// The label without its "&" markers ("&&" is one "&").
std::string LabelWithoutMarkers(const char* text);

class TDialog;

// ---- Controls ----

class TControl : public TWindow {
public:
    TControl(TDialog* parent, int resourceId);
    ~TControl() override;

    int GetId() const { return Id; }
    ControlKind Kind() const;
    DWORD Style() const;
    const DialogItem* Item() const { return TemplateItem; }
    TDialog* Dialog() const { return Owner; }
    // Pixels inside the dialog's client area.
    RECT Bounds() const { return PixelBounds; }
    bool TakesFocus() const;

    void EnableWindow(bool enable);
    bool IsEnabled() const;
    void SetFocus();
    // Text: the label of a button or static, the contents of an edit.
    std::string GetText() const { return Text; }
    int GetText(char* buffer, int size) const;  // at most size - 1 characters
    void SetText(const char* text);

    // The user's actions, from a backend or a test. They are ignored while the control or its
    // dialog is disabled.
    virtual void Click();
    bool AcceptsInput() const;

protected:
    friend class TDialog;
    void Changed();  // tells the backend
    void NotifyParent(WORD code);
    virtual void AssignText(std::string text);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    TDialog* Owner;
    int Id;
    const DialogItem* TemplateItem = nullptr;
    RECT PixelBounds = {0, 0, 0, 0};
    std::string Text;
};

class TStatic : public TControl {
public:
    // textLen: room for the text including its terminator, as the old class library counted; 0: any.
    TStatic(TDialog* parent, int resourceId, unsigned textLen = 0) : TControl(parent, resourceId), TextLen(textLen) {}

protected:
    unsigned TextLen;
};

class TEdit : public TStatic {
public:
    // Takes at most textLen - 1 characters.
    TEdit(TDialog* parent, int resourceId, unsigned textLen = 0);
    ~TEdit() override;

    int TextLimit() const { return Limit; }
    void SetTextLimit(int limit) { Limit = limit; }
    bool IsPassword() const { return (Style() & ES_PASSWORD) != 0; }
    bool IsUpperCase() const { return (Style() & ES_UPPERCASE) != 0; }
    bool IsReadOnly() const { return (Style() & ES_READONLY) != 0; }
    void Clear() { SetText(""); }

    // Typing: characters go in at the end as far as the limit allows; the upper-case style turns
    // letters into capitals. Ignored when read-only.
    void TypeText(const std::string& typed);
    void Backspace();
    // A backend's widget changed to `text`: the styles and the limit are applied, and the widget is
    // told the result when it differs.
    void UserChangedText(const std::string& text);
    // What the screen shows: placeholders for a password field.
    std::string ShownText() const;

protected:
    void AssignText(std::string text) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int Limit;
    std::string Filtered(std::string text) const;
};

class TButton : public TControl {
public:
    TButton(TDialog* parent, int resourceId) : TControl(parent, resourceId) {}
    bool IsDefault() const { return Kind() == ControlKind::DefPushButton; }
};

class TCheckBox : public TButton {
public:
    TCheckBox(TDialog* parent, int resourceId) : TButton(parent, resourceId) {}
    void Check() { SetCheck(BF_CHECKED); }
    void Uncheck() { SetCheck(BF_UNCHECKED); }
    void Toggle() { SetCheck(State == BF_CHECKED ? BF_UNCHECKED : BF_CHECKED); }
    void SetCheck(UINT state);
    UINT GetCheck() const { return State; }
    void Click() override;

private:
    UINT State = BF_UNCHECKED;
};

class TRadioButton : public TCheckBox {
public:
    TRadioButton(TDialog* parent, int resourceId) : TCheckBox(parent, resourceId) {}
    void Click() override;
};

class TScrollBar : public TControl {
public:
    TScrollBar(TDialog* parent, int resourceId) : TControl(parent, resourceId) {}
    void SetRange(int minimum, int maximum);
    void GetRange(int& minimum, int& maximum) const {
        minimum = Min;
        maximum = Max;
    }
    // Clamped into the range.
    void SetPosition(int position);
    int GetPosition() const { return Position; }
    // An arrow moves by LineMagnitude, a click in the shaft by PageMagnitude, the thumb to where it
    // is dragged; the result is clamped into the range.
    void Scroll(int code, int thumbPosition = 0);

    int LineMagnitude = 1;
    int PageMagnitude = 10;

private:
    int Min = 0, Max = 100, Position = 0;
};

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
    virtual void CmOk();
    virtual void CmCancel();
    // Copies control contents out when the dialog ends with OK.
    virtual void TransferData() {}
    void EndDialog(int result);

    const DialogTemplate& Template() const { return Resource; }
    DialogFontMetrics Metrics() const { return FontMetrics; }
    TControl* Control(int id) const;
    HWND GetDlgItem(int id) const;
    UINT IsDlgButtonChecked(int id) const;
    void CheckDlgButton(int id, UINT state);
    // Every control, in template order.
    const std::vector<TControl*>& Controls() const { return Ordered; }
    bool IsRunning() const { return Running; }
    bool HasEnded() const { return Ended; }
    int Result() const { return ResultValue; }

    // The dialog's keys: Tab and Shift+Tab through the tab stops, arrows inside a group, Enter for the
    // default button, Esc for IDCANCEL, mnemonics (with Alt, or alone outside an edit field).
    // Returns whether the key was the dialog's.
    bool DialogKey(WPARAM key, bool shift, bool alt);
    TControl* FocusedControl() const;
    TControl* NextTabItem(TControl* from, bool backwards) const;
    TControl* NextGroupItem(TControl* from, bool backwards) const;
    // The controls of the group `control` belongs to, in template order.
    std::vector<TControl*> GroupOf(const TControl* control) const;
    TControl* FindMnemonic(char letter) const;

    // Centres on the screen: half the screen minus half the dialog, each half truncated toward zero.
    void CentreOnScreen();

protected:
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

    const DialogTemplate& Resource;
    DialogFontMetrics FontMetrics;
    std::vector<TControl*> Declared;                // control objects of the derived class
    std::vector<std::unique_ptr<TControl>> Made;    // for the other items of the template
    std::vector<TControl*> Ordered;                 // template order
    HWND FocusBefore = nullptr;  // given back when the dialog ends
    bool Running = false;
    bool Ended = false;
    int ResultValue = IDCANCEL;
};

UINT IsDlgButtonChecked(HWND dialog, int id);
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
BOOL WinHelp(HWND window, const char* helpFile, UINT command, DWORD data);

// ---- The file-open dialog ----

class TOpenSaveDialog {
public:
    struct TData {
        // `filter`: description and pattern pairs, each part ended by "|".
        TData(DWORD flags = 0, const char* filter = nullptr, const char* initialDir = nullptr, int maxPath = 80);
        ~TData();
        TData(const TData&) = delete;
        TData& operator=(const TData&) = delete;
        void SetFilter(const char* filter);
        // The pairs of the filter, in order.
        std::vector<std::pair<std::string, std::string>> FilterPairs() const;

        DWORD Flags;
        DWORD Error = 0;
        std::string Filter;  // the parts, each ended by a NUL
        std::string InitialDir;  // empty: the file dialog's default
        char* FileName;          // MaxPath bytes
        int MaxPath;
    };
};

class TFileOpenDialog : public TOpenSaveDialog {
public:
    TFileOpenDialog(TWindow* parent, TData& data, const char* title = nullptr);
    // IDOK with the chosen path in data.FileName, else IDCANCEL. A path longer than MaxPath - 1
    // characters is not cut: the result is IDCANCEL with data.Error FNERR_BUFFERTOOSMALL.
    int Execute();

private:
    TWindow* Parent;
    TData& Data;
    std::string Title;
};

namespace platform {

struct FileDialogRequest {
    HWND owner = nullptr;
    std::string title;  // empty: the default "Open"
    std::vector<std::pair<std::string, std::string>> filters;  // description, patterns ("*.bmp;*.jpg")
    DWORD flags = 0;
    std::string initialDir;
};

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

// Overwrites memory that held a secret, in a way the compiler keeps.
void SecureZero(void* data, size_t size);
void SecureClear(std::string& text);

}  // namespace platform
