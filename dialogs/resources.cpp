#include "dialogs/resources.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "dialogs/icon.h"

namespace klvr {
namespace {

using K = ControlKind;

constexpr DWORD kTab = WS_TABSTOP;
constexpr DWORD kGroup = WS_GROUP;
constexpr DWORD kEdit = WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kPasswordEdit = kEdit | ES_PASSWORD | ES_UPPERCASE | kTab;
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | DS_MODALFRAME;

// Interactive controls first, in tab order; the statics after them.
const DialogItem kConfigureItems[] = {
    {K::PushButton, 301, "&Browse", 178, 29, 36, 14, kTab},
    {K::Edit, 700, nullptr, 11, 30, 166, 12, kEdit | ES_LEFT | kTab | kGroup},
    {K::CheckBox, 121, "Select Image at Random", 34, 44, 158, 11, kTab},
    {K::CheckBox, 400, "Roll", 12, 71, 32, 12, kTab | kGroup},
    {K::CheckBox, 402, "Pitch", 12, 83, 32, 12, kTab},
    {K::CheckBox, 403, "Yaw", 12, 95, 32, 12, kTab},
    {K::CheckBox, 120, "Zoom", 12, 108, 32, 8, kTab},
    {K::CheckBox, 405, "Move", 50, 71, 35, 12, kTab},
    {K::CheckBox, 404, "Bounce", 50, 83, 35, 12, kTab},
    {K::CheckBox, 406, "Solid", 50, 95, 35, 12, kTab},
    {K::RadioButton, 410, "Flat", 95, 71, 37, 12, kTab},
    {K::RadioButton, 411, "Cube", 95, 83, 37, 12, kTab},
    {K::RadioButton, 412, "Custom", 95, 95, 37, 12, 0},
    {K::ScrollBar, 409, nullptr, 76, 110, 47, 9, 0},
    {K::CheckBox, 501, "Wrap", 142, 76, 31, 12, kGroup},
    {K::CheckBox, 500, "Mirror", 142, 89, 31, 12, 0},
    {K::Edit, 702, nullptr, 198, 74, 14, 12, kEdit | ES_CENTER | kTab},
    {K::Edit, 703, nullptr, 198, 92, 14, 12, kEdit | ES_CENTER | kTab},
    {K::ScrollBar, 105, nullptr, 166, 110, 47, 9, 0},
    {K::RadioButton, 109, "Red", 15, 135, 28, 9, kGroup},
    {K::RadioButton, 110, "Green", 46, 135, 31, 9, 0},
    {K::RadioButton, 111, "Blue", 80, 135, 28, 9, 0},
    {K::RadioButton, 112, "Magenta", 111, 135, 40, 9, 0},
    {K::RadioButton, 113, "Cyan", 154, 135, 28, 9, 0},
    {K::RadioButton, 114, "Gray", 185, 135, 28, 9, 0},
    {K::CheckBox, 407, "Ob&ject", 11, 161, 37, 12, kTab | kGroup},
    {K::CheckBox, 408, "Spar&kles", 11, 172, 40, 12, kTab},
    {K::PushButton, 300, "&About", 59, 168, 34, 20, kTab},
    {K::PushButton, 302, "&Help", 96, 168, 34, 20, kTab},
    {K::PushButton, 2, "&Cancel", 147, 168, 34, 20, kTab},
    {K::DefPushButton, 1, "&OK", 184, 168, 34, 20, kTab},
    {K::CheckBox, 118, "Enable &Password Protection", 11, 199, 116, 12, kTab | kGroup},
    {K::PushButton, 119, "&Set Password", 135, 196, 80, 14, kTab},
    {K::Edit, 701, nullptr, 11, 227, 203, 12, kEdit | ES_READONLY | kTab},
    {K::Icon, -1, nullptr, 5, 3, 16, 16, 0, kProgramIcon},
    {K::Icon, -1, nullptr, 202, 3, 16, 16, 0, kProgramIcon},
    {K::Text, -1, "Your photo on a moving 3-D object", 25, 10, 176, 10, SS_CENTER},
    {K::GroupBox, 107, "Image File", 6, 20, 213, 37, 0},
    {K::GroupBox, 104, "Object Attributes", 6, 60, 128, 62, 0},
    {K::GroupBox, 106, "Custom Object Attributes", 135, 60, 84, 62, 0},
    {K::GroupBox, 115, "Color", 6, 125, 213, 25, 0},
    {K::GroupBox, 103, "Mode", 6, 153, 49, 33, 0},
    {K::GroupBox, 117, "Password", 6, 189, 212, 24, 0},
    {K::GroupBox, 108, "Last Message", 6, 217, 212, 27, 0},
    {K::Frame, 123, nullptr, 47, 65, 45, 43, 0},
    {K::Frame, 124, nullptr, 91, 65, 40, 43, 0},
    {K::Frame, 125, nullptr, 138, 65, 78, 43, 0},
    {K::Text, 904, "Size", 53, 110, 22, 8, SS_CENTER},
    {K::Text, 901, "Aspect", 138, 110, 27, 8, SS_CENTER},
    {K::Text, 902, "Rings", 176, 75, 21, 10, SS_LEFT},
    {K::Text, 903, "Sides", 176, 93, 21, 10, SS_LEFT},
};

const DialogItem kAboutItems[] = {
    {K::DefPushButton, 1, "OK", 47, 37, 28, 11, kTab | kGroup},
    {K::Text, -1, "Kelvaroon 3D V2.03", 5, 5, 112, 9, SS_CENTER},
    {K::Text, -1, "A photo screen saver", 5, 14, 112, 9, SS_CENTER},
    {K::Text, -1, "for the Linux desktop", 5, 23, 112, 9, SS_CENTER},
    {K::Icon, -1, nullptr, 3, 36, 13, 13, 0, kProgramIcon},
    {K::Icon, -1, nullptr, 106, 36, 13, 13, 0, kProgramIcon},
};

const DialogItem kGetPasswordItems[] = {
    {K::Edit, 101, nullptr, 5, 5, 105, 13, kPasswordEdit | kGroup},
    {K::DefPushButton, 1, "OK", 32, 23, 50, 16, kTab},
};

const DialogItem kVerifyPasswordItems[] = {
    {K::Edit, 101, nullptr, 4, 6, 122, 14, kPasswordEdit | kGroup},
    {K::DefPushButton, 1, "OK", 10, 46, 50, 14, kTab},
    {K::PushButton, 2, "Cancel", 70, 46, 50, 14, kTab},
    {K::Text, -1, "You must enter the current password correctly to access this feature!", 4, 24, 124, 19,
     SS_CENTER},
};

const DialogItem kSetPasswordItems[] = {
    {K::Edit, 119, nullptr, 5, 12, 130, 13, kPasswordEdit | kGroup},
    {K::Edit, 120, nullptr, 5, 38, 130, 13, kPasswordEdit},
    {K::DefPushButton, 1, "OK", 14, 91, 50, 15, kTab},
    {K::PushButton, 2, "Cancel", 76, 91, 50, 15, kTab},
    {K::Text, -1, "Enter New Password", 25, 2, 90, 9, SS_CENTER},
    {K::Text, -1, "Verify New Password", 25, 27, 90, 9, SS_CENTER},
    {K::Text, -1, "Please enter your new password twice to ensure that you entered it correctly.", 5, 56, 131, 18,
     SS_CENTER},
    {K::Text, -1, "20 characters or less.", 12, 77, 115, 11, SS_CENTER},
    {K::Text, -1, "Don't forget your password!", 23, 110, 94, 9, SS_CENTER},
};

const DialogTemplate kResources[] = {
    {"IDD_CONFIGURE", "Kelvaroon 3D", kModal | WS_SYSMENU, "MS Sans Serif", 8, 225, 249, kConfigureItems},
    {"IDD_ABOUT", nullptr, kModal | WS_SYSMENU, "MS Sans Serif", 12, 122, 51, kAboutItems},
    {"IDD_GET_PW_DLG", "Enter Password", kModal | DS_SYSMODAL, "MS Sans Serif", 8, 115, 43, kGetPasswordItems},
    {"IDD_VERIFY_PW_DLG", "Enter Current Password", kModal | WS_SYSMENU, "MS Sans Serif", 8, 131, 67,
     kVerifyPasswordItems},
    {"IDD_SET_PW_DLG", "Set Password", kModal | WS_SYSMENU, "MS Sans Serif", 8, 140, 123, kSetPasswordItems},
};

}  // namespace

const DialogTemplate* FindDialogResource(const char* name) {
    if (!name) return nullptr;
    for (const DialogTemplate& t : kResources)
        if (std::strcmp(t.name, name) == 0) return &t;
    return nullptr;
}

const DialogTemplate& DialogResource(const char* name) {
    const DialogTemplate* t = FindDialogResource(name);
    if (!t) std::abort();  // a resource the program itself names: missing only by a build fault
    return *t;
}

}  // namespace klvr
