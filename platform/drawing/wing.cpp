#include "platform/drawing/wing.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/drawing/dc_internal.h"
#include "platform/runtime/test_hooks.h"

namespace {
std::atomic<long> live_bitmaps{0};
bool fail_create_bitmap = false;

// N source pixels (a multiple of 8) through the colour table against the screen's: non-zero when any
// differs. A run of one index (the background around the object) needs one look-up, and its compare
// vectorises.
template <int N>
uint32_t BlockDiffers(const uint8_t* src, const uint32_t* dst, const uint32_t* table) {
    uint64_t words[N / 8];
    std::memcpy(words, src, sizeof words);
    const uint64_t run = (words[0] & 0xFF) * 0x0101010101010101ull;
    uint64_t mixed = 0;
    for (int k = 0; k < N / 8; ++k) mixed |= words[k] ^ run;
    uint32_t diff = 0;
    if (mixed == 0) {
        const uint32_t value = table[words[0] & 0xFF];
        for (int k = 0; k < N; ++k) diff |= dst[k] ^ value;
    } else {
        for (int k = 0; k < N; ++k) diff |= dst[k] ^ table[src[k]];
    }
    return diff;
}

// The rows a copy asks the memory for ahead of the one it works on. A saver sleeps between frames, and
// finds the screen's rows out of the caches: without asking ahead each row waits for its reads.
constexpr int kAhead = 4;

// A row's source and screen pixels asked for. Always inlined: the compiler takes a function that only
// prefetches for one without effect, and drops its calls.
#if defined(__GNUC__)
__attribute__((always_inline)) inline void AskAhead(const uint8_t* src, const uint32_t* dst, int n) {
    for (int i = 0; i < n; i += 64) __builtin_prefetch(src + i);
    for (int i = 0; i < n; i += 16) __builtin_prefetch(dst + i);
    __builtin_prefetch(dst + n - 1);
}
#else
inline void AskAhead(const uint8_t*, const uint32_t*, int) {}
#endif

// The first of n pixels the copy changes, or n when it changes none: unchanged stretches are crossed
// 32 pixels at a time, then 8, then one.
int FirstChange(const uint8_t* src, const uint32_t* dst, int n, const uint32_t* table) {
    int i = 0;
    while (i + 32 <= n && !BlockDiffers<32>(src + i, dst + i, table)) i += 32;
    while (i + 8 <= n && !BlockDiffers<8>(src + i, dst + i, table)) i += 8;
    while (i < n && table[src[i]] == dst[i]) ++i;
    return i;
}

// One past the last pixel the copy changes, given that it changes pixel `first`.
int ChangeEnd(const uint8_t* src, const uint32_t* dst, int first, int n, const uint32_t* table) {
    int end = n;
    while (end - 32 > first && !BlockDiffers<32>(src + end - 32, dst + end - 32, table)) end -= 32;
    while (end - 8 > first && !BlockDiffers<8>(src + end - 8, dst + end - 8, table)) end -= 8;
    while (table[src[end - 1]] == dst[end - 1]) --end;  // stops at first + 1
    return end;
}

// n source pixels through the colour table onto the screen. Four look-ups before their four stores:
// a store between two look-ups holds the next one back.
void Convert(const uint8_t* src, uint32_t* dst, int n, const uint32_t* table) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint32_t a = table[src[i]], b = table[src[i + 1]], c = table[src[i + 2]], d = table[src[i + 3]];
        dst[i] = a;
        dst[i + 1] = b;
        dst[i + 2] = c;
        dst[i + 3] = d;
    }
    for (; i < n; ++i) dst[i] = table[src[i]];
}
}  // namespace

BOOL WinGRecommendDIBFormat(BITMAPINFO256* info) {
    if (!info) return 0;
    info->bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, -1, 1, 8, 0, 0, 0, 0, 0, 0};
    return 1;
}

HDC WinGCreateDC() {
    klvr_dc* dc = platform::NewDc();
    dc->memory = true;
    dc->bitmap = platform::DefaultBitmap();
    return dc;
}

HBITMAP WinGCreateBitmap(HDC dc, const BITMAPINFO256* info, void** bits) {
    if (!dc || !info || fail_create_bitmap) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biBitCount != 8 || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight < -32768 || h.biWidth > 32767)
        return nullptr;
    auto* bitmap = new (std::nothrow) klvr_bitmap;
    if (!bitmap) return nullptr;
    bitmap->width = h.biWidth;
    bitmap->height = std::abs(h.biHeight);
    bitmap->stride = (bitmap->width + 3) & ~3;
    try {
        bitmap->bits.assign(size_t(bitmap->stride) * size_t(bitmap->height), 0);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& q = info->bmiColors[i];
        bitmap->colours[i] = (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
    }
    ++live_bitmaps;
    if (bits) *bits = bitmap->bits.data();
    return bitmap;
}

UINT WinGSetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours) {
    if (!dc || !dc->memory || !dc->bitmap || !colours || start >= 256) return 0;
    count = std::min(count, 256 - start);
    for (UINT i = 0; i < count; ++i) {
        const RGBQUAD& q = colours[i];
        dc->bitmap->colours[start + i] = (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
    }
    return count;
}

BOOL WinGBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy) {
    if (!dest || dest->memory || !source || !source->memory || !source->bitmap) return 0;
    const klvr_bitmap& b = *source->bitmap;
    platform::Framebuffer& screen = platform::MutableScreen();
    const POINT o = platform::DcOrigin(dest);
    int x0 = x + o.x, y0 = y + o.y;
    // Clip to the source bitmap and to the screen.
    width = std::min(width, b.width - sx);
    height = std::min(height, b.height - sy);
    int left = std::max(x0, 0), top = std::max(y0, 0);
    int right = std::min(x0 + width, screen.width), bottom = std::min(y0 + height, screen.height);
    if (sx < 0 || sy < 0 || left >= right || top >= bottom) return 1;
    // Only the box of the pixels that changed is marked: what is shown elsewhere is already right,
    // and a frame of the object changes far less than its whole view.
    const int n = right - left;
    int changedLeft = n, changedRight = 0, changedTop = bottom, changedBottom = top;
    for (int row = top; row < std::min(top + kAhead, bottom); ++row)
        AskAhead(b.bits.data() + size_t(sy + row - y0) * b.stride + (sx + left - x0),
                 screen.pixels.data() + size_t(row) * screen.width + left, n);
    for (int row = top; row < bottom; ++row) {
        const uint8_t* src = b.bits.data() + size_t(sy + row - y0) * b.stride + (sx + left - x0);
        uint32_t* dst = screen.pixels.data() + size_t(row) * screen.width + left;
        if (row + kAhead < bottom) AskAhead(src + kAhead * size_t(b.stride), dst + kAhead * size_t(screen.width), n);
        const int first = FirstChange(src, dst, n, b.colours);
        if (first == n) continue;
        const int end = ChangeEnd(src, dst, first, n, b.colours);
        // Between the first and the last change the equal pixels are written too: the same value,
        // and no test per pixel.
        Convert(src + first, dst + first, end - first, b.colours);
        changedLeft = std::min(changedLeft, first);
        changedRight = std::max(changedRight, end);
        changedTop = std::min(changedTop, row);
        changedBottom = row + 1;
    }
    if (changedLeft < changedRight)
        platform::MarkDirty(left + changedLeft, changedTop, left + changedRight, changedBottom);
    return 1;
}

BOOL DeleteDC(HDC dc) {
    if (!dc) return 0;
    platform::FreeDc(dc);
    return 1;
}

BOOL DeleteBitmap(HBITMAP bitmap) {
    if (!bitmap || bitmap == platform::DefaultBitmap()) return 0;
    delete bitmap;
    --live_bitmaps;
    return 1;
}

namespace platform {
long LiveBitmaps() { return live_bitmaps.load(); }
void FailWinGCreateBitmap(bool fail) { fail_create_bitmap = fail; }
}  // namespace platform
