/*
 * Pure arithmetic on raw settings numbers, with no state: lookup tables for tint and extents, a
 * linear formula for the view's side.
 */
#include "settings/derived.h"

#include <algorithm>

namespace klvr {

int16_t TintFromColor(int16_t color) {
    static constexpr int16_t kMagenta = kTintRed | kTintBlue, kCyan = kTintGreen | kTintBlue,
                             kGray = kTintRed | kTintGreen | kTintBlue;
    static constexpr int16_t kTints[6] = {kTintRed, kTintGreen, kTintBlue, kMagenta, kCyan, kGray};
    return color >= 0 && color < 6 ? kTints[color] : kTints[0];
}

Extents ExtentsFromAspect(int16_t aspect) {
    static constexpr int16_t kWidths[10] = {310, 280, 250, 220, 190, 160, 130, 100, 70, 40};
    // Aspect 3 gives 250 by 340 and -3 gives 340 by 250.
    const int a = std::clamp<int>(aspect, -10, 10);
    if (a > 0) return {kWidths[a - 1], 340};
    if (a < 0) return {340, kWidths[-a - 1]};
    return {340, 340};
}

int16_t ObjectSizeFromSetting(int16_t size, int16_t sizeStep) {
    // 16-bit arithmetic, as the saver always had it: the side wraps before the minimum is applied.
    const int16_t side = int16_t(320 - sizeStep * (15 - size));
    // With step 18, size 0 gives 50; size -1 gives 32, raised to 40.
    return std::max<int16_t>(side, 40);
}

}  // namespace klvr
