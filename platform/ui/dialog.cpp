/*
 * Runs dialogs built from templates. Create measures the template with the backend's font,
 * SetupWindow binds each item to a declared or newly made control, and Execute runs the modal loop
 * and returns the result. DialogKey turns keys passed on by the controls into focus moves, clicks
 * or WM_COMMAND messages to the dialog. Tabbing, groups and lookups by id all work on ordered_,
 * the controls in template order, which is filled only while the dialog is set up. Display goes
 * through the installed backend, or the headless one when there is none.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <filesystem>

#include "platform/runtime/data_folders.h"
#include "platform/runtime/file_open.h"
#include "platform/runtime/profile.h"

namespace {

platform::DialogBackend* dialogBackend = nullptr;
// In order of creation, so the last entry is the topmost dialog. The pointers are not owned;
// CleanupWindow takes each one out again.
std::vector<TDialog*> openDialogs;

}  // namespace

KLVR_DEFINE_RESPONSE_TABLE(TDialog, TWindow,
    KLVR_EV_COMMAND(IDOK, EvCommandOk),
    KLVR_EV_COMMAND(IDCANCEL, EvCommandCancel),
    KLVR_EV(WM_CLOSE, EvClose));

TDialog::TDialog(TWindow* parent, const DialogTemplate& resource)
    : TWindow(parent, resource.caption), resource_(resource) {
    Attr.Style = resource.style;
}

TDialog::~TDialog() {
    if (Handle) Destroy(resultValue_);
    // Each control's destructor calls Detach, which edits declared_ and ordered_, so the controls
    // made here must go while both lists still exist.
    auto made = std::move(made_);
    made_.clear();
    made.clear();
}

// Runs from the TControl constructor, so declared_ holds the controls SetupWindow makes as well as
// those the program declared.
void TDialog::Attach(TControl* control) { declared_.push_back(control); }

void TDialog::Detach(TControl* control) {
    std::erase(declared_, control);
    std::erase(ordered_, control);
}

void TDialog::GetWindowClass(WNDCLASS& wndClass) {
    TWindow::GetWindowClass(wndClass);
    // The backend paints dialogs; nothing goes into the screen's framebuffer.
    wndClass.hbrBackground = -1;
}

bool TDialog::Create() {
    if (Handle) return true;
    // SetupWindow maps the items with these same metrics, so the dialog's size and its controls'
    // places agree.
    fontMetrics_ = platform::Dialogs().FontMetrics(resource_.faceName, resource_.pointSize);
    const RECT size = MapDialogRect(RECT{0, 0, resource_.cx, resource_.cy}, fontMetrics_);
    Attr.X = 0;
    Attr.Y = 0;
    Attr.W = size.right;
    Attr.H = size.bottom;
    // Reset before the window is created, so that the object can be run again and an EndDialog
    // during set-up is not lost.
    ended_ = false;
    resultValue_ = IDCANCEL;
    // Execute gives the focus back to this window, so it is noted before a control of this dialog
    // can take it.
    focusBefore_ = GetFocus();
    if (!TWindow::Create()) return false;
    openDialogs.push_back(this);
    platform::Dialogs().DialogShown(*this);
    // A focus already set on one of the controls by now is left where it is.
    if (!FocusedControl())
        if (TControl* first = NextTabItem(nullptr, false)) first->SetFocus();
    return true;
}

void TDialog::SetupWindow() {
    TWindow::SetupWindow();
    ordered_.clear();
    for (const DialogItem& item : resource_.items) {
        TControl* control = nullptr;
        // Items with id -1 share that number and match no declared control. Among several unbound
        // controls with the same id the last declared is taken; a second item with that id gets
        // the next one.
        if (item.id != -1)
            for (TControl* c : declared_)
                if (c->id_ == item.id && !c->templateItem_) control = c;
        if (!control) {
            std::unique_ptr<TControl> made;
            switch (item.kind) {
                case ControlKind::PushButton:
                case ControlKind::DefPushButton: made = std::make_unique<TButton>(this, item.id); break;
                case ControlKind::Edit: made = std::make_unique<TEdit>(this, item.id); break;
                case ControlKind::CheckBox: made = std::make_unique<TCheckBox>(this, item.id); break;
                case ControlKind::RadioButton: made = std::make_unique<TRadioButton>(this, item.id); break;
                case ControlKind::ScrollBar: made = std::make_unique<TScrollBar>(this, item.id); break;
                default: made = std::make_unique<TStatic>(this, item.id); break;
            }
            control = made.get();
            made_.push_back(std::move(made));
        }
        // Points into the template's items, which must stay in place while the control is bound.
        // It also marks the control as taken for the search above.
        control->templateItem_ = &item;
        control->pixelBounds_ = MapDialogRect(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy}, fontMetrics_);
        // An edit starts empty whatever text its item carries, and for an edit AssignText also
        // wipes what an earlier run left.
        control->AssignText(item.kind == ControlKind::Edit ? std::string() : std::string(item.text ? item.text : ""));
        const RECT& b = control->pixelBounds_;
        control->Handle = CreatePlatformWindow(b.left, b.top, b.right - b.left, b.bottom - b.top);
        platform::AttachChildWindow(control->Handle, control);
        ordered_.push_back(control);
    }
}

void TDialog::DestroyControls() {
    for (TControl* control : ordered_) {
        if (!control->Handle) continue;
        platform::DetachChildWindow(control->Handle);
        DestroyPlatformWindow(control->Handle);
        control->Handle = nullptr;
        // Unbound again, a declared control can be matched by the next SetupWindow. Its text_
        // stays readable after the dialog has closed.
        control->templateItem_ = nullptr;
    }
    ordered_.clear();
    // Deletes the controls made from the template; those the program declared live on.
    made_.clear();
}

void TDialog::CleanupWindow() {
    // The backend hears DialogHidden only for a dialog that got as far as the open list, and while
    // its controls still have their windows.
    if (std::find(openDialogs.begin(), openDialogs.end(), this) != openDialogs.end()) {
        platform::Dialogs().DialogHidden(*this);
        std::erase(openDialogs, this);
    }
    DestroyControls();
    TWindow::CleanupWindow();
}

int TDialog::Execute() {
    TApplication* app = TApplication::Current();
    if (!app || !Create()) return -1;
    // If EndDialog was already called during Create, ended_ is set and the modal loop is skipped.
    int result = resultValue_;
    if (!ended_) {
        running_ = true;
        result = app->BeginModal(this);
        running_ = false;
        // The value given to EndDialog wins; the loop's own result counts only when it stopped
        // without EndDialog.
        if (ended_) result = resultValue_;
    }
    resultValue_ = result;
    Destroy(result);
    // Keyboard focus goes back to the dialog underneath.
    if (!openDialogs.empty()) {
        TDialog* below = openDialogs.back();
        TControl* before = nullptr;
        // The remembered handle is only compared with those of the controls below, never followed,
        // so it may belong to a control that has since gone. In that case the first tab stop takes
        // the focus.
        for (TControl* c : below->Controls())
            if (c->GetHandle() == focusBefore_) before = c;
        if (!before) before = below->NextTabItem(nullptr, false);
        if (before) before->SetFocus();
    } else if (IsWindow(focusBefore_)) {
        ::SetFocus(focusBefore_);
    } else if (Parent && IsWindow(Parent->GetHandle())) {
        ::SetFocus(Parent->GetHandle());
    } else if (!platform::ShownWindows().empty()) {
        ::SetFocus(platform::ShownWindows().back());
    }
    return result;
}

void TDialog::EndDialog(int result) {
    resultValue_ = result;
    ended_ = true;
    // Outside the modal loop there is nothing to stop, and the result is only recorded for Execute
    // to find.
    if (running_)
        if (TApplication* app = TApplication::Current()) app->EndModal(result);
}

void TDialog::CloseWindow(int retVal) {
    // A refusal leaves the dialog open with no data transferred. The transfer comes before
    // EndDialog, while the controls still have their windows.
    if (!CanClose()) return;
    TransferData();
    EndDialog(retVal);
}

void TDialog::CmOk() { CloseWindow(IDOK); }
void TDialog::CmCancel() { EndDialog(IDCANCEL); }

LRESULT TDialog::EvCommandOk(WPARAM, LPARAM) {
    CmOk();
    return 0;
}

LRESULT TDialog::EvCommandCancel(WPARAM, LPARAM) {
    CmCancel();
    return 0;
}

// The system menu's Close: the end without the Cancel button's work.
LRESULT TDialog::EvClose(WPARAM, LPARAM) {
    EndDialog(IDCANCEL);
    return 0;
}

TControl* TDialog::Control(int id) const {
    // ordered_ is empty once the dialog is closed, so a lookup then gives null and a check box
    // asked for by id reads as unchecked.
    for (TControl* c : ordered_)
        if (c->id_ == id) return c;
    return nullptr;
}

UINT TDialog::IsDlgButtonChecked(int id) const {
    auto* box = dynamic_cast<TCheckBox*>(Control(id));
    return box ? box->GetCheck() : BF_UNCHECKED;
}

void TDialog::CheckDlgButton(int id, UINT state) {
    if (auto* box = dynamic_cast<TCheckBox*>(Control(id))) box->SetCheck(state);
}

int TDialog::Index(const TControl* control) const {
    auto it = std::find(ordered_.begin(), ordered_.end(), control);
    return it == ordered_.end() ? -1 : int(it - ordered_.begin());
}

TControl* TDialog::FocusedControl() const {
    const HWND focus = GetFocus();
    // A control without a window has a null Handle and would otherwise match when nothing has the
    // focus.
    if (!focus) return nullptr;
    for (TControl* c : ordered_)
        if (c->Handle == focus) return c;
    return nullptr;
}

TControl* TDialog::NextTabItem(TControl* from, bool backwards) const {
    const int n = int(ordered_.size());
    if (n == 0) return nullptr;
    int start = Index(from);
    // With no starting control the first step lands on index 0 going forwards and on n - 1 going
    // backwards.
    if (start < 0) start = backwards ? 0 : n - 1;
    for (int step = 1; step <= n; ++step) {
        // The second modulo keeps the index from going negative: one step back from 0 among 5
        // controls is -1, then 4. Step n comes back to the start, so a sole tab stop finds itself.
        const int i = ((start + (backwards ? -step : step)) % n + n) % n;
        TControl* c = ordered_[size_t(i)];
        if ((c->Style() & WS_TABSTOP) && c->TakesFocus() && c->IsEnabled()) return c;
    }
    return nullptr;
}

std::vector<TControl*> TDialog::GroupOf(const TControl* control) const {
    std::vector<TControl*> group;
    const int i = Index(control);
    if (i < 0) return group;
    // A group runs from a control with WS_GROUP up to the next one that has it. With the style on
    // 2 and 5, control 3 gives 2, 3 and 4.
    int first = i;
    while (first > 0 && !(ordered_[size_t(first)]->Style() & WS_GROUP)) --first;
    int end = i + 1;
    while (end < int(ordered_.size()) && !(ordered_[size_t(end)]->Style() & WS_GROUP)) ++end;
    group.assign(ordered_.begin() + first, ordered_.begin() + end);
    return group;
}

TControl* TDialog::NextGroupItem(TControl* from, bool backwards) const {
    const std::vector<TControl*> group = GroupOf(from);
    const int n = int(group.size());
    const int start = int(std::find(group.begin(), group.end(), from) - group.begin());
    // Stops before n, so `from` itself is never returned; an empty group skips the loop. Unlike
    // tabbing, this does not ask for WS_TABSTOP.
    for (int step = 1; step < n; ++step) {
        TControl* c = group[size_t(((start + (backwards ? -step : step)) % n + n) % n)];
        if (c->TakesFocus() && c->IsEnabled()) return c;
    }
    return nullptr;
}

TControl* TDialog::FindMnemonic(char letter) const {
    letter = platform::UpperLetter(letter);
    const int n = int(ordered_.size());
    // The search begins after the focused control and tests that one last, so pressing a shared
    // letter again moves on to the next control that has it. Without a focus, start is -1 and the
    // search begins at 0.
    const int start = Index(FocusedControl());
    for (int step = 1; step <= n; ++step) {
        TControl* c = ordered_[size_t(((start + step) % n + n) % n)];
        // An edit's item text is not a label, so it can hold no mnemonic.
        if (c->Kind() == ControlKind::Edit || !c->IsEnabled()) continue;
        if (MnemonicOf(c->Item() ? c->Item()->text : nullptr) == letter) return c;
    }
    return nullptr;
}

bool TDialog::DialogKey(WPARAM key, bool shift, bool alt) {
    TControl* focus = FocusedControl();
    switch (key) {
        case VK_TAB: return TabKey(focus, shift, alt);
        case VK_RETURN: return EnterKey(focus);
        case VK_ESCAPE: return EscapeKey();
        case VK_LEFT:
        case VK_UP: return ArrowKey(focus, true);
        case VK_RIGHT:
        case VK_DOWN: return ArrowKey(focus, false);
        default: return MnemonicKey(focus, key, alt);
    }
}

// Alt+Tab is not ours.
bool TDialog::TabKey(TControl* focus, bool backwards, bool alt) {
    if (alt) return false;
    // Tab is used up even when there is no control to move to.
    if (TControl* next = NextTabItem(focus, backwards)) next->SetFocus();
    return true;
}

// A focused push button is pressed; else the default button, when it is enabled; else OK.
bool TDialog::EnterKey(TControl* focus) {
    if (focus && platform::IsPushKind(focus->Kind())) {
        focus->Click();
        return true;
    }
    for (TControl* c : ordered_)
        if (c->Kind() == ControlKind::DefPushButton) {
            // A disabled default button uses up Enter; it does not fall through to OK.
            if (c->IsEnabled()) SendClicked(c->GetId());
            return true;
        }
    SendClicked(IDOK);
    return true;
}

bool TDialog::EscapeKey() {
    // Sent whether or not the template has a Cancel button; the response table leads it to
    // CmCancel.
    SendClicked(IDCANCEL);
    return true;
}

// Only among buttons: the focus moves inside the group, and a radio button it lands on is pressed.
bool TDialog::ArrowKey(TControl* focus, bool backwards) {
    if (!focus || !platform::IsButtonKind(focus->Kind())) return false;
    if (TControl* next = NextGroupItem(focus, backwards)) {
        next->SetFocus();
        // Click switches off the group's other radio buttons and notifies the dialog, just as a
        // mouse click does.
        if (next->Kind() == ControlKind::RadioButton) next->Click();
    }
    return true;
}

// A letter or digit, with Alt or outside an edit field. Alt with a letter no label has is still the
// dialog's (it is swallowed).
bool TDialog::MnemonicKey(TControl* focus, WPARAM key, bool alt) {
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    if (!letter) return false;
    if (!alt && focus && focus->Kind() == ControlKind::Edit) return false;
    TControl* target = FindMnemonic(char(key));
    if (!target) return alt;
    ActOnMnemonic(target);
    return true;
}

// A label hands the focus to the control after it; buttons are pressed; anything else takes the focus.
void TDialog::ActOnMnemonic(TControl* target) {
    switch (target->Kind()) {
        case ControlKind::Text: {
            // Goes by template order, so a label has to stand before the field it names.
            if (TControl* next = NextTabItem(target, false)) next->SetFocus();
            break;
        }
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: target->Click(); break;
        default:
            if (target->TakesFocus()) target->SetFocus();
            break;
    }
}

void TDialog::SendClicked(int id) { SendMessage(Handle, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

void TDialog::CentreOnScreen() {
    RECT r{};
    GetWindowRect(Handle, &r);
    const int16_t width = int16_t(r.right - r.left), height = int16_t(r.bottom - r.top);
    const int16_t screenW = int16_t(GetSystemMetrics(SM_CXSCREEN)), screenH = int16_t(GetSystemMetrics(SM_CYSCREEN));
    // Each half is a 16-bit signed division, truncated toward zero.
    const int16_t left = int16_t(int16_t(screenW / 2) - int16_t(width / 2));
    // Halving separately can differ from halving the difference: height 201 on a 480 screen gives
    // 240 - 100 = 140, not 139. A dialog larger than the screen gets a negative position.
    const int16_t top = int16_t(int16_t(screenH / 2) - int16_t(height / 2));
    MoveWindow(Handle, left, top, width, height);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    // A handle that belongs to no dialog answers BF_UNCHECKED.
    auto* d = dynamic_cast<TDialog*>(platform::WindowObject(dialog));
    return d ? d->IsDlgButtonChecked(id) : BF_UNCHECKED;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return platform::Dialogs().ShowMessageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

BOOL WinHelp(HWND window, const char* helpFile, UINT command, DWORD) {
    return platform::Dialogs().Help(window, helpFile ? helpFile : "", command) ? 1 : 0;
}

namespace platform {

// Only the pointer is kept, so the backend must outlive its use; null brings the headless one
// back.
void SetDialogBackend(DialogBackend* backend) { dialogBackend = backend; }
DialogBackend& Dialogs() { return dialogBackend ? *dialogBackend : HeadlessDialogs(); }
const std::vector<TDialog*>& OpenDialogs() { return openDialogs; }

std::string FindHelpFile(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (name.empty()) return std::string();
    const fs::path given(name);
    std::vector<std::string> candidates;
    if (given.is_absolute()) {
        candidates.push_back(name);
    } else {
        // The settings folder comes first, so a help file there wins over one of the same name in
        // the program's data folders.
        candidates.push_back((fs::path(WindowsDirectory()) / given).string());
        for (const std::string& folder : ProgramDataFolders()) candidates.push_back((fs::path(folder) / given).string());
    }
    for (const std::string& candidate : candidates) {
        const std::string found = ResolvePathIgnoringCase(candidate);
        // Passing `error` keeps an unreadable path from throwing; it just counts as not found and
        // the next candidate is tried.
        if (fs::is_regular_file(found, error)) return found;
    }
    return std::string();
}

}  // namespace platform
