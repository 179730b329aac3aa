#include "platform/drawing/wing.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/drawing/dc_internal.h"
#include "platform/runtime/test_hooks.h"

namespace {
std::atomic<long> live_bitmaps{0};
bool fail_create_bitmap = false;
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
    int changedLeft = right, changedRight = left, changedTop = bottom, changedBottom = top;
    for (int row = top; row < bottom; ++row) {
        const uint8_t* src = b.bits.data() + size_t(sy + row - y0) * b.stride + (sx + left - x0);
        uint32_t* dst = screen.pixels.data() + size_t(row) * screen.width + left;
        int first = right, last = left - 1;
        for (int col = left; col < right; ++col, ++dst) {
            const uint32_t value = b.colours[*src++];
            if (*dst == value) continue;
            *dst = value;
            first = std::min(first, col);
            last = col;
        }
        if (last < first) continue;
        changedLeft = std::min(changedLeft, first);
        changedRight = std::max(changedRight, last + 1);
        changedTop = std::min(changedTop, row);
        changedBottom = row + 1;
    }
    if (changedLeft < changedRight) platform::MarkDirty(changedLeft, changedTop, changedRight, changedBottom);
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
