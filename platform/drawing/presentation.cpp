/*
 * Picks a display scale and reads a window id from text.
 */
#include "platform/drawing/presentation.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace platform {

int PresentationScale(int displayWidth, int displayHeight) {
    // 1920 x 1080 gives min(3, 2) = 2.
    return std::max(1, std::min(displayWidth / 640, displayHeight / 480));
}

unsigned long ParseWindowId(const char* text) {
    // strtoul would accept a leading minus and wrap the value round.
    if (!text || !*text || *text == '-') return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long id = std::strtoul(text, &end, 0);
    if (errno != 0 || end == text) return 0;
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    return *end == '\0' ? id : 0;
}

}  // namespace platform
