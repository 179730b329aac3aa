/*
 * Turns the dialog units of a template into pixels and its labels into mnemonics and visible text,
 * with no state kept between calls.
 */
#include "platform/ui/dialog_template.h"

#include <cstdint>

namespace {

// The product is 64-bit, so it cannot overflow. With baseX 6, 7 units give (42 + 2) / 4 = 11 and
// -7 units give -11.
int MulDiv(int value, int numerator, int denominator) {
    const int64_t product = int64_t(value) * numerator;
    // Rounds half away from zero, as the platform's MulDiv does.
    const int64_t half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

RECT MapDialogRect(RECT u, DialogFontMetrics m) {
    return RECT{MulDiv(u.left, m.baseX, 4), MulDiv(u.top, m.baseY, 8), MulDiv(u.right, m.baseX, 4),
                MulDiv(u.bottom, m.baseY, 8)};
}

char MnemonicOf(const char* text) {
    if (!text) return 0;
    for (const char* p = text; *p; ++p) {
        if (*p != '&') continue;
        // A doubled "&" is literal text, so both characters are passed over; "R&&D &Cut" yields C.
        if (p[1] == '&') {
            ++p;
            continue;
        }
        return p[1] ? platform::UpperLetter(p[1]) : 0;
    }
    return 0;
}

std::string LabelWithoutMarkers(const char* text) {
    std::string out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        if (*p == '&') {
            if (p[1] == '&') out += *++p;
            continue;
        }
        out += *p;
    }
    return out;
}
