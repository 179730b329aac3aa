/*
 * Holds the five dialogs as constant tables and finds them by name. Each item array lists one
 * dialog's controls, and kResources ties an array to a resource name, caption, frame style, font
 * and size. FindDialogResource hands back a pointer into kResources, and DialogResource adds the
 * demand that the entry exists. Nothing here changes at run time, so a returned template stays
 * valid until the program ends.
 */
#include "dialogs/resources.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "dialogs/icon.h"

namespace klvr {
namespace {

using K = ControlKind;

constexpr DWORD kTab = WS_TABSTOP;
// Opens a group that runs up to the next control with this style. Red carries it and the next to
// do so is Object, so the six colour buttons form one group; a kGroup control put between them
// would split their choice in two.
constexpr DWORD kGroup = WS_GROUP;
// ES_AUTOHSCROLL lets the text run past the visible width of its box, which long paths and
// passwords need.
constexpr DWORD kEdit = WS_BORDER | ES_AUTOHSCROLL;
// Passwords keep their case.
constexpr DWORD kPasswordEdit = kEdit | ES_PASSWORD | kTab;
// The frame common to the five dialogs. The rows of kResources add WS_SYSMENU, except for the
// prompt's, which has DS_SYSMODAL in its place.
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | DS_MODALFRAME;

// Interactive controls first, in tab order; the statics after them.
const DialogItem kConfigureItems[] = {
    {K::PushButton, IDC_BROWSE, "&Browse", 178, 29, 36, 14, kTab},
    {K::Edit, IDC_FILENAME, nullptr, 11, 30, 166, 12, kEdit | ES_LEFT | kTab | kGroup},
    {K::CheckBox, IDC_RANDOM_IMAGE, "Select Image at Random", 34, 44, 158, 11, kTab},
    {K::CheckBox, IDC_SUBFOLDERS, "Sub&folders", 34, 56, 56, 11, kTab},
    {K::Edit, IDC_CHANGE_EVERY, nullptr, 148, 56, 22, 12, kEdit | ES_CENTER | kTab},
    {K::CheckBox, IDC_ROLL, "Roll", 12, 83, 32, 12, kTab | kGroup},
    {K::CheckBox, IDC_PITCH, "Pitch", 12, 95, 32, 12, kTab},
    {K::CheckBox, IDC_YAW, "Yaw", 12, 107, 32, 12, kTab},
    {K::CheckBox, IDC_ZOOM, "Zoom", 12, 120, 32, 8, kTab},
    {K::CheckBox, IDC_MOVE, "Move", 50, 83, 35, 12, kTab},
    {K::CheckBox, IDC_BOUNCE, "Bounce", 50, 95, 35, 12, kTab},
    {K::CheckBox, IDC_SOLID, "Solid", 50, 107, 35, 12, kTab},
    {K::RadioButton, IDC_FLAT, "Flat", 95, 83, 37, 12, kTab},
    {K::RadioButton, IDC_CUBE, "Cube", 95, 95, 37, 12, kTab},
    {K::RadioButton, IDC_CUSTOM, "Custom", 95, 107, 37, 12, 0},
    {K::ScrollBar, IDC_SIZE, nullptr, 76, 122, 47, 9, 0},
    {K::CheckBox, IDC_WRAP, "Wrap", 142, 88, 31, 12, kGroup},
    {K::CheckBox, IDC_MIRROR, "Mirror", 142, 101, 31, 12, 0},
    {K::Edit, IDC_RINGS, nullptr, 198, 86, 14, 12, kEdit | ES_CENTER | kTab},
    {K::Edit, IDC_SIDES, nullptr, 198, 104, 14, 12, kEdit | ES_CENTER | kTab},
    {K::ScrollBar, IDC_ASPECT, nullptr, 166, 122, 47, 9, 0},
    {K::RadioButton, IDC_RED, "Red", 15, 147, 28, 9, kGroup},
    {K::RadioButton, IDC_GREEN, "Green", 46, 147, 31, 9, 0},
    {K::RadioButton, IDC_BLUE, "Blue", 80, 147, 28, 9, 0},
    {K::RadioButton, IDC_MAGENTA, "Magenta", 111, 147, 40, 9, 0},
    {K::RadioButton, IDC_CYAN, "Cyan", 154, 147, 28, 9, 0},
    {K::RadioButton, IDC_GRAY, "Gray", 185, 147, 28, 9, 0},
    {K::CheckBox, IDC_OBJECT, "Ob&ject", 11, 173, 37, 12, kTab | kGroup},
    {K::CheckBox, IDC_SPARKLES, "Spar&kles", 11, 184, 40, 12, kTab},
    {K::PushButton, IDC_ABOUT, "&About", 59, 180, 34, 20, kTab},
    {K::PushButton, IDC_HELP, "&Help", 96, 180, 34, 20, kTab},
    {K::PushButton, IDCANCEL, "&Cancel", 147, 180, 34, 20, kTab},
    {K::DefPushButton, IDOK, "&OK", 184, 180, 34, 20, kTab},
    {K::CheckBox, IDC_USE_PASSWORD, "Enable &Password Protection", 11, 211, 116, 12, kTab | kGroup},
    {K::PushButton, IDC_SET_PASSWORD, "&Set Password", 135, 208, 80, 14, kTab},
    {K::Edit, IDC_MESSAGE, nullptr, 11, 239, 203, 12, kEdit | ES_READONLY | kTab},
    {K::Icon, IDC_STATIC, nullptr, 5, 3, 16, 16, 0, kProgramIcon},
    {K::Icon, IDC_STATIC, nullptr, 202, 3, 16, 16, 0, kProgramIcon},
    {K::Text, IDC_STATIC, "Your photo on a moving 3-D object", 25, 10, 176, 10, SS_CENTER},
    {K::GroupBox, IDC_IMAGE_FILE_GROUP, "Image File", 6, 20, 213, 49, 0},
    {K::GroupBox, IDC_ATTRIBUTES_GROUP, "Object Attributes", 6, 72, 128, 62, 0},
    {K::GroupBox, IDC_CUSTOM_GROUP, "Custom Object Attributes", 135, 72, 84, 62, 0},
    {K::GroupBox, IDC_COLOR_GROUP, "Color", 6, 137, 213, 25, 0},
    {K::GroupBox, IDC_MODE_GROUP, "Mode", 6, 165, 49, 33, 0},
    {K::GroupBox, IDC_PASSWORD_GROUP, "Password", 6, 201, 212, 24, 0},
    {K::GroupBox, IDC_MESSAGE_GROUP, "Last Message", 6, 229, 212, 27, 0},
    {K::Frame, IDC_MOVEMENT_FRAME, nullptr, 47, 77, 45, 43, 0},
    {K::Frame, IDC_SHAPE_FRAME, nullptr, 91, 77, 40, 43, 0},
    {K::Frame, IDC_CUSTOM_FRAME, nullptr, 138, 77, 78, 43, 0},
    {K::Text, IDC_SIZE_LABEL, "Size", 53, 122, 22, 8, SS_CENTER},
    {K::Text, IDC_ASPECT_LABEL, "Aspect", 138, 122, 27, 8, SS_CENTER},
    {K::Text, IDC_RINGS_LABEL, "Rings", 176, 87, 21, 10, SS_LEFT},
    {K::Text, IDC_SIDES_LABEL, "Sides", 176, 105, 21, 10, SS_LEFT},
    {K::Text, IDC_CHANGE_LABEL, "Change every", 96, 58, 50, 8, SS_LEFT},
    {K::Text, IDC_SECONDS_LABEL, "seconds", 173, 58, 32, 8, SS_LEFT},
};

// The layout is centred by hand in a width of 122: the button starts at (122 - 28) / 2 = 47, and
// the texts, with their middle at 5 + 112 / 2 = 61, share its centre. A new dialog width in
// kResources means new positions here.
const DialogItem kAboutItems[] = {
    {K::DefPushButton, IDOK, "OK", 47, 37, 28, 11, kTab | kGroup},
    {K::Text, IDC_STATIC, "Kelvaroon 3D V2.03", 5, 5, 112, 9, SS_CENTER},
    {K::Text, IDC_STATIC, "A photo screen saver", 5, 14, 112, 9, SS_CENTER},
    {K::Text, IDC_STATIC, "for the Linux desktop", 5, 23, 112, 9, SS_CENTER},
    {K::Icon, IDC_STATIC, nullptr, 3, 36, 13, 13, 0, kProgramIcon},
    {K::Icon, IDC_STATIC, nullptr, 106, 36, 13, 13, 0, kProgramIcon},
};

// The prompt offers no Cancel button, just the field and OK. IDC_PASSWORD is the id TPWordGetDlg
// binds its Field to.
const DialogItem kGetPasswordItems[] = {
    {K::Edit, IDC_PASSWORD, nullptr, 5, 5, 105, 13, kPasswordEdit | kGroup},
    {K::DefPushButton, IDOK, "OK", 32, 23, 50, 16, kTab},
};

const DialogItem kVerifyPasswordItems[] = {
    {K::Edit, IDC_PASSWORD, nullptr, 4, 6, 122, 14, kPasswordEdit | kGroup},
    {K::DefPushButton, IDOK, "OK", 10, 46, 50, 14, kTab},
    {K::PushButton, IDCANCEL, "Cancel", 70, 46, 50, 14, kTab},
    {K::Text, IDC_STATIC, "You must enter the current password correctly to access this feature!", 4, 24, 124, 19,
     SS_CENTER},
};

// The ids 119 and 120 also belong to IDC_SET_PASSWORD and IDC_ZOOM in the configuration dialog;
// they need to be unique only within one dialog. The limit of 128 is plain text here and does not
// follow kPasswordChars, so a change of that constant calls for an edit of the label.
const DialogItem kSetPasswordItems[] = {
    {K::Edit, IDC_NEW_PASSWORD, nullptr, 5, 12, 130, 13, kPasswordEdit | kGroup},
    {K::Edit, IDC_VERIFY_PASSWORD, nullptr, 5, 38, 130, 13, kPasswordEdit},
    {K::DefPushButton, IDOK, "OK", 14, 91, 50, 15, kTab},
    {K::PushButton, IDCANCEL, "Cancel", 76, 91, 50, 15, kTab},
    {K::Text, IDC_STATIC, "Enter New Password", 25, 2, 90, 9, SS_CENTER},
    {K::Text, IDC_STATIC, "Verify New Password", 25, 27, 90, 9, SS_CENTER},
    {K::Text, IDC_STATIC, "Please enter your new password twice to ensure that you entered it correctly.", 5, 56, 131,
     18, SS_CENTER},
    {K::Text, IDC_STATIC, "128 characters or less.", 12, 77, 115, 11, SS_CENTER},
    {K::Text, IDC_STATIC, "Don't forget your password!", 23, 110, 94, 9, SS_CENTER},
};

// Columns after the style are font, point size, width, height and items. The size must enclose the
// items: in IDD_CONFIGURE the lowest group box ends at 229 + 27 = 256, inside the height of 261.
const DialogTemplate kResources[] = {
    {"IDD_CONFIGURE", "Kelvaroon 3D", kModal | WS_SYSMENU, "MS Sans Serif", 8, 225, 261, kConfigureItems},
    {"IDD_ABOUT", nullptr, kModal | WS_SYSMENU, "MS Sans Serif", 12, 122, 51, kAboutItems},
    {"IDD_GET_PW_DLG", "Enter Password", kModal | DS_SYSMODAL, "MS Sans Serif", 8, 115, 43, kGetPasswordItems},
    {"IDD_VERIFY_PW_DLG", "Enter Current Password", kModal | WS_SYSMENU, "MS Sans Serif", 8, 131, 67,
     kVerifyPasswordItems},
    {"IDD_SET_PW_DLG", "Set Password", kModal | WS_SYSMENU, "MS Sans Serif", 8, 140, 123, kSetPasswordItems},
};

}  // namespace

const DialogTemplate* FindDialogResource(const char* name) {
    // strcmp must not be given a null pointer, so a null name is answered like an unknown one.
    if (!name) return nullptr;
    for (const DialogTemplate& t : kResources)
        if (std::strcmp(t.name, name) == 0) return &t;
    return nullptr;
}

// For names fixed in the program. It returns a reference, so callers have no null to test; a name
// that may be unknown belongs in FindDialogResource.
const DialogTemplate& DialogResource(const char* name) {
    const DialogTemplate* t = FindDialogResource(name);
    if (!t) std::abort();  // a resource the program itself names: missing only by a build fault
    return *t;
}

}  // namespace klvr
