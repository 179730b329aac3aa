// The dialog resources of the program, addressed by name, and their control ids.
#pragma once

#include "platform/ui/dialog.h"

namespace klvr {

// IDD_CONFIGURE, IDD_ABOUT, IDD_GET_PW_DLG, IDD_VERIFY_PW_DLG or IDD_SET_PW_DLG; null otherwise.
const DialogTemplate* FindDialogResource(const char* name);
// The resource, which must exist.
const DialogTemplate& DialogResource(const char* name);

// Statics that nobody addresses, in every dialog.
inline constexpr int IDC_STATIC = -1;

// The configuration dialog.
enum ConfigureId : int {
    IDC_BROWSE = 301,
    IDC_FILENAME = 700,
    IDC_RANDOM_IMAGE = 121,
    IDC_SUBFOLDERS = 122,
    IDC_CHANGE_EVERY = 704,
    IDC_ROLL = 400,
    IDC_PITCH = 402,
    IDC_YAW = 403,
    IDC_ZOOM = 120,
    IDC_MOVE = 405,
    IDC_BOUNCE = 404,
    IDC_SOLID = 406,
    IDC_FLAT = 410,
    IDC_CUBE = 411,
    IDC_CUSTOM = 412,
    IDC_SIZE = 409,
    IDC_WRAP = 501,
    IDC_MIRROR = 500,
    IDC_RINGS = 702,
    IDC_SIDES = 703,
    IDC_ASPECT = 105,
    IDC_RED = 109,
    IDC_GREEN = 110,
    IDC_BLUE = 111,
    IDC_MAGENTA = 112,
    IDC_CYAN = 113,
    IDC_GRAY = 114,
    IDC_OBJECT = 407,
    IDC_SPARKLES = 408,
    IDC_ABOUT = 300,
    IDC_HELP = 302,
    IDC_USE_PASSWORD = 118,
    IDC_SET_PASSWORD = 119,
    IDC_MESSAGE = 701,
    IDC_ASPECT_LABEL = 901,
    IDC_RINGS_LABEL = 902,
    IDC_SIDES_LABEL = 903,
    IDC_SIZE_LABEL = 904,
    IDC_CHANGE_LABEL = 905,
    IDC_SECONDS_LABEL = 906,
    // Group boxes and frames: drawn, never addressed.
    IDC_MODE_GROUP = 103,
    IDC_ATTRIBUTES_GROUP = 104,
    IDC_CUSTOM_GROUP = 106,
    IDC_IMAGE_FILE_GROUP = 107,
    IDC_MESSAGE_GROUP = 108,
    IDC_COLOR_GROUP = 115,
    IDC_PASSWORD_GROUP = 117,
    IDC_MOVEMENT_FRAME = 123,
    IDC_SHAPE_FRAME = 124,
    IDC_CUSTOM_FRAME = 125,
};

// The password dialogs.
enum PasswordId : int {
    IDC_PASSWORD = 101,      // prompt and current-password dialog
    IDC_NEW_PASSWORD = 119,  // new-password dialog
    IDC_VERIFY_PASSWORD = 120,
};

}  // namespace klvr
