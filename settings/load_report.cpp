/*
 * Turns an image load's result code into a sentence and leaves it in the settings file.
 */
#include "settings/load_report.h"

#include <cstdio>

#include "settings/settings.h"
#include "imagelib/tylo.h"
#include "platform/runtime/profile.h"

namespace klvr {

const char* LoadResultText(int code) {
    switch (code) {
        case IMG_OK: return "Successful Load!";
        case IMG_NO_MEMORY: return "I don't have enough memory!";
        case IMG_FILE_NOT_FOUND: return "File not found!";
        case IMG_TOO_MANY_POLYS: return "Too many polys specified! Rings X Sides must be under 180.";
        case IMG_GIF_REFUSED: return "GIF is no longer supported! See HELP for more info!";
        case IMG_UNKNOWN_TYPE: return "Unknown image type!";
        default: return "Image load error!";
    }
}

void ReportLoadResult(int16_t code) {
    // The longest text, the one about polys, takes 58 characters and a terminator, so it fits;
    // snprintf would cut anything over 65.
    char buffer[66];
    std::snprintf(buffer, sizeof buffer, "%s", LoadResultText(code));
    WritePrivateProfileString(kSection, "Message", buffer, SettingsFile());
}

}  // namespace klvr
