// Dialog templates as data: the controls of a dialog with their kinds, places in dialog units,
// styles, tab order and groups, and the rules that turn them into pixels and mnemonics.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/drawing/gdi.h"

// Window and control styles.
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

namespace platform {

// Letters a to z as capitals, everything else as it is: the upper-case style and the mnemonics.
constexpr char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
// Kinds that a click or the space bar presses.
constexpr bool IsButtonKind(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton || kind == ControlKind::CheckBox ||
           kind == ControlKind::RadioButton;
}
constexpr bool IsPushKind(ControlKind kind) {
    return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton;
}

}  // namespace platform
