/*
 * Turns keys, clicks and widget edits into changes of each control's own state. Changed then tells
 * the dialog backend, and NotifyParent sends WM_COMMAND to the dialog. A key goes first to the
 * dialog's DialogKey, and the control acts only on what that refuses. Controls take input only
 * while they have a Handle, which the dialog gives them along with their template item when it is
 * set up.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/dialog.h"
#include "platform/runtime/secure_memory.h"

namespace {

constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_SPACE = 0x20;

}  // namespace

TControl::TControl(TDialog* parent, int resourceId) : TWindow(parent, nullptr), owner_(parent), id_(resourceId) {
    // The dialog keeps a plain pointer to the control until the destructor calls Detach, so the
    // dialog must outlive its controls.
    owner_->Attach(this);
}

TControl::~TControl() {
    // The handle is still set only when the control dies before its dialog has destroyed the
    // control windows.
    if (Handle) {
        platform::DetachChildWindow(Handle);
        DestroyPlatformWindow(Handle);
        Handle = nullptr;
    }
    owner_->Detach(this);
}

// Without a template item a control counts as plain text with no style bits, so it takes neither
// focus nor clicks.
ControlKind TControl::Kind() const { return templateItem_ ? templateItem_->kind : ControlKind::Text; }
DWORD TControl::Style() const { return templateItem_ ? templateItem_->style : 0; }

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
        if (TControl* next = owner_->NextTabItem(this, false); next && next != this) next->SetFocus();
    }
    Changed();
}

bool TControl::IsEnabled() const { return Handle && IsWindowEnabled(Handle); }

bool TControl::AcceptsInput() const {
    // Disabling the dialog stops input to its controls, though each keeps its own enabled state.
    return IsEnabled() && owner_->GetHandle() && IsWindowEnabled(owner_->GetHandle());
}

void TControl::SetFocus() {
    if (!Handle) return;
    ::SetFocus(Handle);
    platform::Dialogs().FocusChanged(*owner_, this);
}

int TControl::GetText(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    // One place is kept for the terminator: with 10 characters and size 8, 7 are copied, buffer[7]
    // is the terminator and 7 is returned.
    const int n = std::min<int>(int(text_.size()), size - 1);
    std::memcpy(buffer, text_.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

void TControl::SetText(const char* text) {
    AssignText(text ? text : "");
    Changed();
}

void TControl::AssignText(std::string text) { text_ = std::move(text); }

void TControl::Changed() {
    if (Handle) platform::Dialogs().ControlChanged(*this);
}

void TControl::NotifyParent(WORD code) {
    // Sent, as a control tells its dialog at once.
    if (owner_->GetHandle()) SendMessage(owner_->GetHandle(), WM_COMMAND, MAKEWPARAM(id_, code), 0);
}

void TControl::Click() {
    if (!AcceptsInput() || !platform::IsPushKind(Kind())) return;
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
            // The dialog sees Space and letters too, so a button's label letter works while
            // another button has the focus.
            if (owner_->DialogKey(wParam, shift, alt)) return 0;
            if (wParam == VK_SPACE && platform::IsButtonKind(Kind())) Click();
            return 0;
        }
        case WM_LBUTTONDOWN:
            if (AcceptsInput()) {
                // Click does nothing for edits and scroll bars, so the focus has to be set here
                // for them.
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
    : TStatic(parent, resourceId, textLen), limit_(textLen ? int(textLen) - 1 : 30000) {}

// The text may be a password, so it is wiped before the string gives up its memory.
TEdit::~TEdit() { platform::SecureClear(text_); }

std::string TEdit::Filtered(std::string text) const {
    if (IsUpperCase())
        for (char& c : text) c = platform::UpperLetter(c);
    return text;
}

void TEdit::AssignText(std::string text) {
    std::string next = Filtered(std::move(text));
    // Moving over text_ could release the old buffer with its contents still in it, so it is wiped
    // first. Text assigned by the program is not cut to limit_.
    platform::SecureClear(text_);
    text_ = std::move(next);
    overflowed_ = false;
}

void TEdit::TypeText(const std::string& typed) {
    if (!AcceptsInput() || IsReadOnly()) return;
    for (char c : typed) {
        // With a limit of 7 and "abc" in the field, typing "defghi" adds "defg", drops "hi" and
        // sets overflowed_.
        if (int(text_.size()) >= limit_) {
            overflowed_ = true;
            break;
        }
        if (IsUpperCase()) c = platform::UpperLetter(c);
        text_ += c;
    }
    Changed();
}

void TEdit::Backspace() {
    if (!AcceptsInput() || IsReadOnly() || text_.empty()) return;
    text_.back() = '\0';
    text_.pop_back();
    if (text_.empty()) overflowed_ = false;
    Changed();
}

void TEdit::UserChangedText(const std::string& text) {
    if (IsReadOnly()) {
        // The widget already shows the user's edit, so the backend is told to take up the
        // unchanged text_ again.
        Changed();
        return;
    }
    std::string next = Filtered(text);
    if (int(next.size()) > limit_) {
        next.resize(size_t(limit_));
        overflowed_ = true;
    }
    // The backend is told only when the styles or the limit altered the text. With limit 3 and
    // upper case, "abcd" becomes "ABC" and is sent back; "ABC" is not.
    const bool differs = next != text;
    platform::SecureClear(text_);
    text_ = std::move(next);
    if (text_.empty()) overflowed_ = false;
    if (differs) Changed();
}

std::string TEdit::ShownText() const { return IsPassword() ? std::string(text_.size(), '*') : text_; }

LRESULT TEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
        // Control characters other than backspace are dropped. The test below uses uint8_t because
        // a byte such as 0xE9 is negative where char is signed.
        const char c = char(wParam);
        if (c == '\b') Backspace();
        else if (uint8_t(c) >= 0x20) TypeText(std::string(1, c));
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_BACK) {
        if (!owner_->DialogKey(wParam, false, false)) Backspace();
        return 0;
    }
    return TStatic::DefWindowProc(message, wParam, lParam);
}

// ---- Buttons ----

void TCheckBox::SetCheck(UINT state) {
    // A value other than BF_CHECKED counts as unchecked, so Toggle has just two states to handle.
    state_ = state == BF_CHECKED ? BF_CHECKED : BF_UNCHECKED;
    Changed();
}

void TCheckBox::Click() {
    if (!AcceptsInput()) return;
    SetFocus();
    // The state changes before the dialog is notified, so its handler already reads the new one.
    Toggle();
    NotifyParent(BN_CLICKED);
}

void TRadioButton::Click() {
    if (!AcceptsInput()) return;
    SetFocus();
    SetCheck(BF_CHECKED);
    // Automatic radio buttons: the others of the group go off; check boxes there are left alone.
    for (TControl* other : owner_->GroupOf(this))
        if (other != this && other->Kind() == ControlKind::RadioButton)
            if (auto* radio = dynamic_cast<TCheckBox*>(other)) radio->SetCheck(BF_UNCHECKED);
    NotifyParent(BN_CLICKED);
}

// ---- TScrollBar ----

void TScrollBar::SetRange(int minimum, int maximum) {
    min_ = minimum;
    // std::clamp needs min_ <= max_. SetRange(5, 3) therefore gives the range 5 to 5 and moves the
    // position to 5.
    max_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, min_, max_);
    Changed();
}

void TScrollBar::SetPosition(int position) {
    position_ = std::clamp(position, min_, max_);
    Changed();
}

void TScrollBar::Scroll(int code, int thumbPosition) {
    if (!AcceptsInput()) return;
    int next = position_;
    switch (code) {
        case SB_LINEUP: next -= kLineMagnitude; break;
        case SB_LINEDOWN: next += kLineMagnitude; break;
        case SB_PAGEUP: next -= kPageMagnitude; break;
        case SB_PAGEDOWN: next += kPageMagnitude; break;
        case SB_THUMBTRACK: next = thumbPosition; break;
        default: return;
    }
    // SetPosition clamps the step: a page down from 95 in 0 to 100 asks for 105 and ends at 100.
    SetPosition(next);
}
