// The controls of a dialog: statics, edit fields, buttons, check boxes, radio buttons and scroll
// bars, each the state of one template item, acted on by a backend or a test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/dialog_template.h"
#include "platform/ui/framework.h"

inline constexpr WORD BN_CLICKED = 0;
inline constexpr UINT BF_UNCHECKED = 0;
inline constexpr UINT BF_CHECKED = 1;

// Scroll bar actions.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBTRACK = 5;

inline constexpr WPARAM VK_TAB = 0x09;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_UP = 0x26;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DOWN = 0x28;

// In the lParam of a key message: Shift was held (the old platform asked GetKeyState).
inline constexpr LPARAM KEY_SHIFT_DOWN = LPARAM(1) << 27;
inline constexpr LPARAM KEY_ALT_DOWN = LPARAM(1) << 29;

constexpr WPARAM MAKEWPARAM(int low, int high) { return WPARAM(uint16_t(low)) | (WPARAM(uint16_t(high)) << 16); }

class TDialog;

class TControl : public TWindow {
public:
    TControl(TDialog* parent, int resourceId);
    ~TControl() override;

    int GetId() const { return id_; }
    ControlKind Kind() const;
    DWORD Style() const;
    const DialogItem* Item() const { return templateItem_; }
    TDialog* Dialog() const { return owner_; }
    // Pixels inside the dialog's client area.
    RECT Bounds() const { return pixelBounds_; }
    bool TakesFocus() const;

    void EnableWindow(bool enable);
    bool IsEnabled() const;
    void SetFocus();
    // Text: the label of a button or static, the contents of an edit.
    std::string GetText() const { return text_; }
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

    TDialog* owner_;
    int id_;
    const DialogItem* templateItem_ = nullptr;
    RECT pixelBounds_ = {0, 0, 0, 0};
    std::string text_;
};

class TStatic : public TControl {
public:
    // textLen: room for the text including its terminator, as the old class library counted; 0: any.
    TStatic(TDialog* parent, int resourceId, unsigned textLen = 0) : TControl(parent, resourceId), textLen_(textLen) {}

protected:
    unsigned textLen_;
};

class TEdit : public TStatic {
public:
    // Takes at most textLen - 1 characters.
    TEdit(TDialog* parent, int resourceId, unsigned textLen = 0);
    ~TEdit() override;

    int TextLimit() const { return limit_; }
    // Whether typing went past the limit (what went past was dropped) since the field was last
    // empty: an entry cut short is not what was typed.
    bool Overflowed() const { return overflowed_; }
    bool IsPassword() const { return (Style() & ES_PASSWORD) != 0; }
    bool IsReadOnly() const { return (Style() & ES_READONLY) != 0; }
    void Clear() { SetText(""); }

    // Typing: characters go in at the end as far as the limit allows; the upper-case style turns
    // letters into capitals. Ignored when read-only.
    void TypeText(const std::string& typed);
    // A backend's widget changed to `text`: the styles and the limit are applied, and the widget is
    // told the result when it differs. The widget may hold one byte past the limit, so that the cut
    // is made, and remembered, here.
    void UserChangedText(const std::string& text);
    // What the screen shows: placeholders for a password field.
    std::string ShownText() const;

protected:
    void AssignText(std::string text) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool IsUpperCase() const { return (Style() & ES_UPPERCASE) != 0; }
    void Backspace();
    std::string Filtered(std::string text) const;

    int limit_;
    bool overflowed_ = false;
};

class TButton : public TControl {
public:
    TButton(TDialog* parent, int resourceId) : TControl(parent, resourceId) {}
};

class TCheckBox : public TButton {
public:
    TCheckBox(TDialog* parent, int resourceId) : TButton(parent, resourceId) {}
    void Check() { SetCheck(BF_CHECKED); }
    void SetCheck(UINT state);
    UINT GetCheck() const { return state_; }
    void Click() override;

private:
    void Toggle() { SetCheck(state_ == BF_CHECKED ? BF_UNCHECKED : BF_CHECKED); }

    UINT state_ = BF_UNCHECKED;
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
        minimum = min_;
        maximum = max_;
    }
    // Clamped into the range.
    void SetPosition(int position);
    int GetPosition() const { return position_; }
    // An arrow moves by kLineMagnitude, a click in the shaft by kPageMagnitude, the thumb to where
    // it is dragged; the result is clamped into the range.
    void Scroll(int code, int thumbPosition = 0);

private:
    static constexpr int kLineMagnitude = 1;
    static constexpr int kPageMagnitude = 10;

    int min_ = 0, max_ = 100, position_ = 0;
};
