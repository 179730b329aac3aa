/*
 * Runs dialogs described by templates. Create() converts dialog units to pixels and opens the
 * window, SetupWindow() binds a control to each template item, and Execute() runs the modal loop
 * until EndDialog(), then destroys the window and hands the focus back. A key reaches the focused
 * control, which offers it to its owner's DialogKey() first; clicks return to the dialog as
 * WM_COMMAND. Display, message boxes, help and file choice go to the current DialogBackend. The
 * open dialogs form a shared stack with the innermost last.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <string.h>

#include <filesystem>

#include "platform/data_folders.h"
#include "platform/file_open.h"
#include "platform/profile.h"

namespace {

platform::DialogBackend* dialog_backend = nullptr;
std::vector<TDialog*> open_dialogs;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The product is formed in 64 bits, so two ints cannot overflow it. With 1 over 2, a value of 3
// gives 2 and -3 gives -2. The rounding holds for a positive denominator.
int MulDiv(int value, int numerator, int denominator) {
    const int64_t product = int64_t(value) * numerator;
    // Rounds half away from zero, as the platform's MulDiv does.
    const int64_t half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

bool IsButtonKind(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton || kind == ControlKind::CheckBox ||
           kind == ControlKind::RadioButton;
}

bool IsPushKind(ControlKind kind) { return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton; }

}  // namespace

// A dialog unit is a quarter of the base width across and an eighth of the base height down. With
// a base of 6 by 13, 50 by 14 units become 75 by 23 pixels, the height rounded from 22.75.
RECT MapDialogRect(RECT u, DialogFontMetrics m) {
    return RECT{MulDiv(u.left, m.baseX, 4), MulDiv(u.top, m.baseY, 8), MulDiv(u.right, m.baseX, 4),
                MulDiv(u.bottom, m.baseY, 8)};
}

// "E&xit" gives 'X'. A doubled ampersand is plain text and is stepped over, so "A && B" gives 0,
// as does a lone ampersand at the end.
char MnemonicOf(const char* text) {
    if (!text) return 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '&') continue;
        if (p[1] == '&') {
            ++p;
            continue;
        }
        return p[1] ? Upper(p[1]) : 0;
    }
    return 0;
}

std::string LabelWithoutMarkers(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        if (*p == '&') {
            // A pair leaves one ampersand and a single one vanishes: "R&&D &Log" becomes "R&D
            // Log".
            if (p[1] == '&') out += *++p;
            continue;
        }
        out += *p;
    }
    return out;
}

// ---- TControl ----

TControl::TControl(TDialog* parent, int resourceId) : TWindow(parent, nullptr), Owner(parent), Id(resourceId) {
    // Registers the control before it has a window; SetupWindow() finds it later by its id. The
    // destructor calls Detach(), without which the dialog's lists would keep a dangling pointer.
    Owner->Attach(this);
}

TControl::~TControl() {
    if (Handle) {
        platform::DetachChildWindow(Handle);
        DestroyPlatformWindow(Handle);
        Handle = nullptr;
    }
    Owner->Detach(this);
}

// Before SetupWindow() binds a template item, and after DestroyControls() unbinds it, a control
// counts as static text without styles and so takes no focus.
ControlKind TControl::Kind() const { return TemplateItem ? TemplateItem->kind : ControlKind::Text; }
DWORD TControl::Style() const { return TemplateItem ? TemplateItem->style : 0; }

bool TControl::TakesFocus() const {
    switch (Kind()) {
        case ControlKind::Text:
        case ControlKind::GroupBox:
        case ControlKind::Frame:
        case ControlKind::Icon:
            return false;
        default:
            return Handle != nullptr;
    }
}

void TControl::EnableWindow(bool enable) {
    if (!Handle) return;
    ::EnableWindow(Handle, enable ? 1 : 0);
    if (!enable && GetFocus() == Handle) {
        // A disabled control cannot keep the keyboard: it moves on as Tab would.
        if (TControl* next = Owner->NextTabItem(this, false); next && next != this) next->SetFocus();
    }
    Changed();
}

bool TControl::IsEnabled() const { return Handle && IsWindowEnabled(Handle); }

// A dialog that is disabled as a whole blocks its controls even though each still reads as
// enabled, so the input methods test this and not IsEnabled() alone.
bool TControl::AcceptsInput() const {
    return IsEnabled() && Owner->GetHandle() && IsWindowEnabled(Owner->GetHandle());
}

void TControl::SetFocus() {
    if (!Handle) return;
    ::SetFocus(Handle);
    platform::Dialogs().FocusChanged(*Owner, this);
}

int TControl::GetText(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    // One byte is kept for the ending NUL: with a size of 4, "Hello" is cut to "Hel" and 3 is
    // returned.
    const int n = std::min<int>(int(Text.size()), size - 1);
    std::memcpy(buffer, Text.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

void TControl::SetText(const char* text) {
    AssignText(text ? text : "");
    Changed();
}

void TControl::AssignText(std::string text) { Text = std::move(text); }

void TControl::Changed() {
    if (Handle) platform::Dialogs().ControlChanged(*this);
}

void TControl::NotifyParent(WORD code) {
    // Sent, as a control tells its dialog at once.
    if (Owner->GetHandle()) SendMessage(Owner->GetHandle(), WM_COMMAND, MAKEWPARAM(Id, code), 0);
}

void TControl::Click() {
    // Check boxes and radio buttons have a Click() of their own; this one acts for push buttons
    // only. The command goes last because its handler may move the focus or end the dialog.
    if (!AcceptsInput() || !IsPushKind(Kind())) return;
    SetFocus();
    NotifyParent(BN_CLICKED);
}

LRESULT TControl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            if (!AcceptsInput()) return 0;
            const bool shift = (lParam & KEY_SHIFT_DOWN) != 0;
            const bool alt = message == WM_SYSKEYDOWN || (lParam & KEY_ALT_DOWN) != 0;
            // The dialog has the first choice, so Tab, Return, Escape and mnemonics work whichever
            // control has the focus. Space is not among its keys and is left to press the button.
            if (Owner->DialogKey(wParam, shift, alt)) return 0;
            if (wParam == VK_SPACE && IsButtonKind(Kind())) Click();
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (AcceptsInput()) {
                if (TakesFocus()) SetFocus();
                Click();
            }
            return 0;
        default:
            return TWindow::DefWindowProc(message, wParam, lParam);
    }
}

// ---- TEdit ----

TEdit::TEdit(TDialog* parent, int resourceId, unsigned textLen)
    : TStatic(parent, resourceId, textLen), Limit(textLen ? int(textLen) - 1 : 30000) {}

TEdit::~TEdit() { platform::SecureClear(Text); }

std::string TEdit::Filtered(std::string text) const {
    if (IsUpperCase())
        for (char& c : text) c = Upper(c);
    return text;
}

void TEdit::AssignText(std::string text) {
    std::string next = Filtered(std::move(text));
    // The new text is complete before the old characters are zeroed, and they are zeroed before
    // the assignment, which may release their buffer without clearing it.
    platform::SecureClear(Text);
    Text = std::move(next);
}

void TEdit::TypeText(const std::string& typed) {
    if (!AcceptsInput() || IsReadOnly()) return;
    for (char c : typed) {
        // What exceeds the limit is dropped: with a limit of 8 and 6 characters present, typing
        // "abcd" adds "ab". The change is reported once for the whole string.
        if (int(Text.size()) >= Limit) break;
        if (IsUpperCase()) c = Upper(c);
        Text += c;
    }
    Changed();
}

void TEdit::Backspace() {
    if (!AcceptsInput() || IsReadOnly() || Text.empty()) return;
    Text.back() = '\0';
    Text.pop_back();
    Changed();
}

// Takes the whole text as the user left it. The change is reported only when the field ends up
// with something else, after upper-casing or cutting to the limit, so that the display can be
// corrected. A read-only field keeps its text and reports at once for the same reason.
void TEdit::UserChangedText(const std::string& text) {
    if (IsReadOnly()) {
        Changed();
        return;
    }
    std::string next = Filtered(text);
    if (int(next.size()) > Limit) next.resize(size_t(Limit));
    const bool differs = next != text;
    platform::SecureClear(Text);
    Text = std::move(next);
    if (differs) Changed();
}

std::string TEdit::ShownText() const { return IsPassword() ? std::string(Text.size(), '*') : Text; }

LRESULT TEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
        const char c = char(wParam);
        // Control characters other than backspace are dropped. The unsigned comparison keeps bytes
        // from 0x80 up, which would be negative where char is signed.
        if (c == '\b') Backspace();
        else if (uint8_t(c) >= 0x20) TypeText(std::string(1, c));
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_BACK) {
        if (!Owner->DialogKey(wParam, false, false)) Backspace();
        return 0;
    }
    return TStatic::DefWindowProc(message, wParam, lParam);
}

// ---- Buttons ----

void TCheckBox::SetCheck(UINT state) {
    // Any state other than BF_CHECKED becomes unchecked. The parent is not notified here; that is
    // left to Click(), so setting a box from code sends no command.
    State = state == BF_CHECKED ? BF_CHECKED : BF_UNCHECKED;
    Changed();
}

void TCheckBox::Click() {
    if (!AcceptsInput()) return;
    SetFocus();
    Toggle();
    NotifyParent(BN_CLICKED);
}

// The rest of the group is switched off before BN_CLICKED goes out, so the dialog's handler sees
// the new choice with the old one already cleared.
void TRadioButton::Click() {
    if (!AcceptsInput()) return;
    SetFocus();
    SetCheck(BF_CHECKED);
    // Automatic radio buttons: the others of the group go off; check boxes there are left alone.
    for (TControl* other : Owner->GroupOf(this))
        if (other != this && other->Kind() == ControlKind::RadioButton)
            if (auto* radio = dynamic_cast<TCheckBox*>(other)) radio->SetCheck(BF_UNCHECKED);
    NotifyParent(BN_CLICKED);
}

// ---- TScrollBar ----

void TScrollBar::SetRange(int minimum, int maximum) {
    Min = minimum;
    // A maximum below the minimum leaves a range of one value: 10 to 3 becomes 10 to 10. This also
    // keeps the bounds in the order std::clamp requires.
    Max = std::max(minimum, maximum);
    Position = std::clamp(Position, Min, Max);
    Changed();
}

void TScrollBar::SetPosition(int position) {
    Position = std::clamp(position, Min, Max);
    Changed();
}

// The position is clamped before the dialog hears of it: in a range of 0 to 10, a page of 5 down
// from 8 gives 10, and the message carries 10 in its 16-bit high word. The message goes out even
// if the position did not change; an unknown code sends nothing.
void TScrollBar::Scroll(int code, int thumbPosition) {
    if (!AcceptsInput()) return;
    int next = Position;
    switch (code) {
        case SB_LINEUP: next -= LineMagnitude; break;
        case SB_LINEDOWN: next += LineMagnitude; break;
        case SB_PAGEUP: next -= PageMagnitude; break;
        case SB_PAGEDOWN: next += PageMagnitude; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: next = thumbPosition; break;
        case SB_TOP: next = Min; break;
        case SB_BOTTOM: next = Max; break;
        default: return;
    }
    SetPosition(next);
    if (Owner->GetHandle()) SendMessage(Owner->GetHandle(), WM_HSCROLL, MAKEWPARAM(code, Position), 0);
}

// ---- TDialog ----

KLVR_DEFINE_RESPONSE_TABLE(TDialog, TWindow,
    KLVR_EV_COMMAND(IDOK, EvCommandOk),
    KLVR_EV_COMMAND(IDCANCEL, EvCommandCancel),
    KLVR_EV(WM_CLOSE, EvClose));

TDialog::TDialog(TWindow* parent, const DialogTemplate& resource)
    : TWindow(parent, resource.caption), Resource(resource) {
    Attr.Style = resource.style;
}

TDialog::~TDialog() {
    if (Handle) Destroy(ResultValue);
    // The controls made by the dialog are deleted here, while Declared and Ordered still exist,
    // because each control's destructor calls Detach(), which edits both lists.
    auto made = std::move(Made);
    Made.clear();
    made.clear();
}

void TDialog::Attach(TControl* control) { Declared.push_back(control); }

void TDialog::Detach(TControl* control) {
    std::erase(Declared, control);
    std::erase(Ordered, control);
}

void TDialog::GetWindowClass(WNDCLASS& wndClass) {
    TWindow::GetWindowClass(wndClass);
    // The backend paints dialogs; nothing goes into the screen's framebuffer.
    wndClass.hbrBackground = -1;
}

bool TDialog::Create() {
    if (Handle) return true;
    // Needed before the window is made, since SetupWindow() measures the controls with the same
    // metrics.
    FontMetrics = platform::Dialogs().FontMetrics(Resource.faceName, Resource.pointSize);
    const RECT size = MapDialogRect(RECT{0, 0, Resource.cx, Resource.cy}, FontMetrics);
    Attr.X = 0;
    Attr.Y = 0;
    Attr.W = size.right;
    Attr.H = size.bottom;
    // Reset so that the object can run again. This precedes the window's creation because an
    // EndDialog() during setup must remain in force: Execute() then skips the loop.
    Ended = false;
    ResultValue = IDCANCEL;
    // Read before a control of this dialog can take the focus, so that Execute() can give it back.
    FocusBefore = GetFocus();
    if (!TWindow::Create()) return false;
    open_dialogs.push_back(this);
    platform::Dialogs().DialogShown(*this);
    // A focus chosen during setup is kept; otherwise the first usable tab stop gets it.
    if (!FocusedControl())
        if (TControl* first = NextTabItem(nullptr, false)) first->SetFocus();
    return true;
}

void TDialog::SetupWindow() {
    TWindow::SetupWindow();
    Ordered.clear();
    for (const DialogItem& item : Resource.items) {
        TControl* control = nullptr;
        // Items with id -1 share that id, so they are not matched with declared controls. A
        // control already bound is passed over, which lets two items with the same id take two
        // controls; of several free ones the last declared is taken.
        if (item.id != -1)
            for (TControl* c : Declared)
                if (c->Id == item.id && !c->TemplateItem) control = c;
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
            // The dialog owns the controls it makes and deletes them with the window. Declared
            // ones belong to whoever created them and are merely unbound.
            Made.push_back(std::move(made));
        }
        control->TemplateItem = &item;
        control->PixelBounds = MapDialogRect(RECT{item.x, item.y, item.x + item.cx, item.y + item.cy}, FontMetrics);
        // Edit fields start empty even when the template gives them a text.
        control->AssignText(item.kind == ControlKind::Edit ? std::string() : std::string(item.text ? item.text : ""));
        const RECT& b = control->PixelBounds;
        control->Handle = CreatePlatformWindow(b.left, b.top, b.right - b.left, b.bottom - b.top);
        platform::AttachChildWindow(control->Handle, control);
        Ordered.push_back(control);
    }
}

// The owned controls are deleted only after the loop: their destructors call Detach(), which
// erases from Ordered and would invalidate the iteration. By then their handles are null, so no
// window is destroyed twice.
void TDialog::DestroyControls() {
    for (TControl* control : Ordered) {
        if (!control->Handle) continue;
        platform::DetachChildWindow(control->Handle);
        DestroyPlatformWindow(control->Handle);
        control->Handle = nullptr;
        control->TemplateItem = nullptr;
    }
    Ordered.clear();
    Made.clear();
}

void TDialog::CleanupWindow() {
    // A dialog that failed before it was put on the stack was not announced by DialogShown(), so
    // it is not reported as hidden either. The backend is told while the controls still exist.
    if (std::find(open_dialogs.begin(), open_dialogs.end(), this) != open_dialogs.end()) {
        platform::Dialogs().DialogHidden(*this);
        std::erase(open_dialogs, this);
    }
    DestroyControls();
    TWindow::CleanupWindow();
}

// Returns -1 when there is no application or the window cannot be made. Otherwise the result given
// to EndDialog() takes precedence over the one the modal loop returns.
int TDialog::Execute() {
    TApplication* app = TApplication::Current();
    if (!app || !Create()) return -1;
    int result = ResultValue;
    if (!Ended) {
        Running = true;
        result = app->BeginModal(this);
        Running = false;
        if (Ended) result = ResultValue;
    }
    ResultValue = result;
    // Comes before the focus is restored, which relies on the last open dialog being the one
    // underneath.
    Destroy(result);
    // Keyboard focus goes back to the dialog underneath.
    if (!open_dialogs.empty()) {
        TDialog* below = open_dialogs.back();
        // The old focus counts only if it is still a control of the dialog below; failing that,
        // its first usable tab stop is taken.
        TControl* before = nullptr;
        for (TControl* c : below->Controls())
            if (c->GetHandle() == FocusBefore) before = c;
        if (!before) before = below->NextTabItem(nullptr, false);
        if (before) before->SetFocus();
    } else if (IsWindow(FocusBefore)) {
        ::SetFocus(FocusBefore);
    } else if (Parent && IsWindow(Parent->GetHandle())) {
        ::SetFocus(Parent->GetHandle());
    } else if (!platform::ShownWindows().empty()) {
        ::SetFocus(platform::ShownWindows().back());
    }
    return result;
}

// Does not destroy the window: it records the result and stops the loop if one is running.
// Execute() does the cleaning up afterwards.
void TDialog::EndDialog(int result) {
    ResultValue = result;
    Ended = true;
    if (Running)
        if (TApplication* app = TApplication::Current()) app->EndModal(result);
}

void TDialog::CloseWindow(int retVal) {
    // CanClose() can refuse, and then nothing is transferred and the dialog stays open. CmCancel()
    // goes straight to EndDialog() and so skips both the check and the transfer.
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
    for (TControl* c : Ordered)
        if (c->Id == id) return c;
    return nullptr;
}

HWND TDialog::GetDlgItem(int id) const {
    TControl* c = Control(id);
    return c ? c->GetHandle() : nullptr;
}

UINT TDialog::IsDlgButtonChecked(int id) const {
    auto* box = dynamic_cast<TCheckBox*>(Control(id));
    return box ? box->GetCheck() : BF_UNCHECKED;
}

void TDialog::CheckDlgButton(int id, UINT state) {
    if (auto* box = dynamic_cast<TCheckBox*>(Control(id))) box->SetCheck(state);
}

int TDialog::Index(const TControl* control) const {
    auto it = std::find(Ordered.begin(), Ordered.end(), control);
    return it == Ordered.end() ? -1 : int(it - Ordered.begin());
}

TControl* TDialog::FocusedControl() const {
    const HWND focus = GetFocus();
    if (!focus) return nullptr;
    for (TControl* c : Ordered)
        if (c->Handle == focus) return c;
    return nullptr;
}

TControl* TDialog::NextTabItem(TControl* from, bool backwards) const {
    const int n = int(Ordered.size());
    if (n == 0) return nullptr;
    int start = Index(from);
    // Chosen so that the first step lands on an end of the list: with 5 controls, forwards starts
    // from 4 and reaches 0, backwards starts from 0 and reaches 4.
    if (start < 0) start = backwards ? 0 : n - 1;
    // The count runs up to n, so `from` itself is tried last and may be returned; EnableWindow()
    // checks for that.
    for (int step = 1; step <= n; ++step) {
        // The second addition of n is for going backwards, since the remainder of a negative
        // number is negative or zero in C++.
        const int i = ((start + (backwards ? -step : step)) % n + n) % n;
        TControl* c = Ordered[size_t(i)];
        if ((c->Style() & WS_TABSTOP) && c->TakesFocus() && c->IsEnabled()) return c;
    }
    return nullptr;
}

// A group begins at the nearest WS_GROUP item at or before the control and ends just before the
// next one. With the style on items 2 and 5, control 3 yields items 2 to 4. A control that is not
// in the dialog yields an empty group.
std::vector<TControl*> TDialog::GroupOf(const TControl* control) const {
    std::vector<TControl*> group;
    const int i = Index(control);
    if (i < 0) return group;
    int first = i;
    while (first > 0 && !(Ordered[size_t(first)]->Style() & WS_GROUP)) --first;
    int end = i + 1;
    while (end < int(Ordered.size()) && !(Ordered[size_t(end)]->Style() & WS_GROUP)) ++end;
    group.assign(Ordered.begin() + first, Ordered.begin() + end);
    return group;
}

TControl* TDialog::NextGroupItem(TControl* from, bool backwards) const {
    const std::vector<TControl*> group = GroupOf(from);
    const int n = int(group.size());
    const int start = int(std::find(group.begin(), group.end(), from) - group.begin());
    // Stops short of n, so `from` is not returned and a group of one gives null. For an empty
    // group the body does not run, which also avoids a remainder by zero.
    for (int step = 1; step < n; ++step) {
        TControl* c = group[size_t(((start + (backwards ? -step : step)) % n + n) % n)];
        if (c->TakesFocus() && c->IsEnabled()) return c;
    }
    return nullptr;
}

TControl* TDialog::FindMnemonic(char letter) const {
    letter = Upper(letter);
    const int n = int(Ordered.size());
    // The search begins after the focused control and wraps, so controls sharing a letter can be
    // reached in turn. Without a focus the index is -1 and the first step tries item 0.
    const int start = Index(FocusedControl());
    for (int step = 1; step <= n; ++step) {
        TControl* c = Ordered[size_t(((start + step) % n + n) % n)];
        if (c->Kind() == ControlKind::Edit || !c->IsEnabled()) continue;
        // The letter comes from the template's text, so a label changed later by SetText() keeps
        // its first mnemonic.
        if (MnemonicOf(c->Item() ? c->Item()->text : nullptr) == letter) return c;
    }
    return nullptr;
}

// True means that the key is used up; false leaves it to the control, as for characters typed into
// an edit field.
bool TDialog::DialogKey(WPARAM key, bool shift, bool alt) {
    TControl* focus = FocusedControl();
    switch (key) {
        case VK_TAB: {
            if (alt) return false;
            if (TControl* next = NextTabItem(focus, shift)) next->SetFocus();
            return true;
        }
        case VK_RETURN: {
            // A focused push button wins over the default one.
            if (focus && IsPushKind(focus->Kind())) {
                focus->Click();
                return true;
            }
            // A disabled default button still uses up the key, without a command. IDOK is sent
            // only if the dialog has no default button at all.
            for (TControl* c : Ordered)
                if (c->Kind() == ControlKind::DefPushButton) {
                    if (c->IsEnabled()) SendMessage(Handle, WM_COMMAND, MAKEWPARAM(c->GetId(), BN_CLICKED), 0);
                    return true;
                }
            SendMessage(Handle, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return true;
        }
        case VK_ESCAPE:
            SendMessage(Handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return true;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            // Arrows move within a group of buttons only; edit fields and scroll bars get theirs
            // back. Arriving on a radio button also selects it, while other buttons just take the
            // focus.
            if (!focus || !IsButtonKind(focus->Kind())) return false;
            TControl* next = NextGroupItem(focus, key == VK_LEFT || key == VK_UP);
            if (next) {
                next->SetFocus();
                if (next->Kind() == ControlKind::RadioButton) next->Click();
            }
            return true;
        }
        default:
            break;
    }
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    if (!letter) return false;
    // In an edit field a plain letter is text; with Alt it is a mnemonic there too.
    if (!alt && focus && focus->Kind() == ControlKind::Edit) return false;
    TControl* target = FindMnemonic(char(key));
    // An Alt letter without a match is used up, while a plain one goes back to the control.
    if (!target) return alt;
    switch (target->Kind()) {
        case ControlKind::Text: {
            // A label cannot take the focus, so its mnemonic leads to the next tab stop after it.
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
    return true;
}

void TDialog::CentreOnScreen() {
    RECT r{};
    GetWindowRect(Handle, &r);
    // The halves are cut separately: a screen of 1023 and a dialog of 300 give 511 - 150 = 361. A
    // dialog wider than the screen gets a negative position, as 640 and 800 give -80.
    const int16_t width = int16_t(r.right - r.left), height = int16_t(r.bottom - r.top);
    const int16_t screenW = int16_t(GetSystemMetrics(SM_CXSCREEN)), screenH = int16_t(GetSystemMetrics(SM_CYSCREEN));
    // Each half is a 16-bit signed division, truncated toward zero.
    const int16_t left = int16_t(int16_t(screenW / 2) - int16_t(width / 2));
    const int16_t top = int16_t(int16_t(screenH / 2) - int16_t(height / 2));
    MoveWindow(Handle, left, top, width, height);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    auto* d = dynamic_cast<TDialog*>(platform::WindowObject(dialog));
    return d ? d->IsDlgButtonChecked(id) : BF_UNCHECKED;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    // Only a null caption becomes "Error"; an empty one stays empty.
    return platform::Dialogs().ShowMessageBox(owner, text ? text : "", caption ? caption : "Error", type);
}

BOOL WinHelp(HWND window, const char* helpFile, UINT command, DWORD) {
    return platform::Dialogs().Help(window, helpFile ? helpFile : "", command) ? 1 : 0;
}

// ---- File dialogs ----

TOpenSaveDialog::TData::TData(DWORD flags, const char* filter, const char* initialDir, int maxPath)
    : Flags(flags), InitialDir(initialDir ? initialDir : ""), FileName(new char[size_t(std::max(maxPath, 1))]()),
      MaxPath(std::max(maxPath, 1)) {
    SetFilter(filter);
}

// The buffer belongs to this object. It is zeroed when allocated and has at least one byte, so it
// reads as an empty string until a file is chosen.
TOpenSaveDialog::TData::~TData() { delete[] FileName; }

void TOpenSaveDialog::TData::SetFilter(const char* filter) {
    Filter = filter ? filter : "";
    // Each bar ends a part, as the platform's file dialog wants NUL-ended parts.
    std::replace(Filter.begin(), Filter.end(), '|', '\0');
}

// "Photos|*.jpg|All|*.*" gives the pairs (Photos, *.jpg) and (All, *.*). Two bars in a row end the
// list early, and a last part without a partner is dropped.
std::vector<std::pair<std::string, std::string>> TOpenSaveDialog::TData::FilterPairs() const {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < Filter.size()) {
        const size_t end = Filter.find('\0', start);
        const size_t stop = end == std::string::npos ? Filter.size() : end;
        if (stop == start) break;  // an empty part ends the list
        parts.push_back(Filter.substr(start, stop - start));
        start = stop + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

TFileOpenDialog::TFileOpenDialog(TWindow* parent, TData& data, const char* title)
    : Parent(parent), Data(data), Title(title ? title : "") {}

int TFileOpenDialog::Execute() {
    platform::FileDialogRequest request;
    request.owner = Parent ? Parent->GetHandle() : nullptr;
    request.title = Title;
    request.filters = Data.FilterPairs();
    request.flags = Data.Flags;
    request.initialDir = Data.InitialDir;
    std::string path;
    Data.Error = 0;
    if (!platform::Dialogs().ChooseFile(request, path)) return IDCANCEL;
    // MaxPath includes the ending NUL, so 260 admits 259 characters. A longer path leaves FileName
    // untouched and returns IDCANCEL; Error, cleared before each choice, tells this from a real
    // cancel.
    if (int(path.size()) > Data.MaxPath - 1) {
        Data.Error = FNERR_BUFFERTOOSMALL;
        return IDCANCEL;
    }
    std::memcpy(Data.FileName, path.c_str(), path.size() + 1);
    return IDOK;
}

namespace platform {

void SetDialogBackend(DialogBackend* backend) { dialog_backend = backend; }
// Until a backend is set, dialogs go to the headless one, so the reference is valid at any time.
DialogBackend& Dialogs() { return dialog_backend ? *dialog_backend : HeadlessDialogs(); }
const std::vector<TDialog*>& OpenDialogs() { return open_dialogs; }

std::string FindHelpFile(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (name.empty()) return std::string();
    const fs::path given(name);
    std::vector<std::string> candidates;
    if (given.is_absolute()) {
        candidates.push_back(name);
    } else {
        // For a relative name the Windows directory comes before the program's own data folders,
        // and the first regular file found wins.
        candidates.push_back((fs::path(WindowsDirectory()) / given).string());
        for (const std::string& folder : ProgramDataFolders()) candidates.push_back((fs::path(folder) / given).string());
    }
    for (const std::string& candidate : candidates) {
        const std::string found = ResolvePathIgnoringCase(candidate);
        if (fs::is_regular_file(found, error)) return found;
    }
    return std::string();
}

void SecureZero(void* data, size_t size) {
    // An ordinary memset of memory that is not read again may be optimised away; explicit_bzero is
    // not.
    if (data && size) explicit_bzero(data, size);
}

void SecureClear(std::string& text) {
    // Covers the capacity and not just the length, since a string that was shortened can hold old
    // characters past its end.
    SecureZero(text.data(), text.capacity());
    text.clear();
}

}  // namespace platform
