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
    const int a = std::clamp<int>(aspect, -10, 10);
    if (a > 0) return {kWidths[a - 1], 340};
    if (a < 0) return {340, kWidths[-a - 1]};
    return {340, 340};
}

int16_t ObjectSizeFromSetting(int16_t size, int16_t sizeStep) {
    // 16-bit arithmetic, as the saver always had it: the side wraps before the minimum is applied.
    const int16_t side = int16_t(320 - sizeStep * (15 - size));
    return std::max<int16_t>(side, 40);
}

int CustomFlags(const SaverSettings& settings) {
    return (settings.Wrap ? kCustomWrap : 0) + (settings.Mirror ? kCustomMirror : 0);
}

int32_t CustomSizes(const SaverSettings& settings) {
    const Extents extents = ExtentsFromAspect(settings.Aspect);
    return int32_t(extents.A) * 65536 + extents.B;
}

int32_t TintAndCounts(const SaverSettings& settings) {
    // The load command keeps only the low 8 bits of each count; masking here keeps a large count
    // from spilling into the tint.
    return int32_t(TintFromColor(settings.Color)) * 65536 + (settings.Rings & 0xFF) * 256 + (settings.Sides & 0xFF);
}

}  // namespace klvr
