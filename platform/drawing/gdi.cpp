/*
 * Draws rectangles and pixels into one in-memory screen and keeps the windows, device contexts and
 * 256-entry palette that this needs. A drawing call shifts its coordinates by the origin of the
 * DC's window, clips to the screen, writes pixels and reports the touched area to MarkDirty.
 * Whoever presents the screen collects those areas with TakeDirtyRects. SetScreenSize allocates
 * the pixels, so it comes before any drawing. Screen, palette and active window are shared without
 * a lock; only the DC count is atomic, and spare DCs are kept per thread.
 */
#include "platform/drawing/gdi.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/drawing/dc_internal.h"
#include "platform/runtime/test_hooks.h"

// Position is in screen pixels. Width and height only answer the rectangle queries; drawing is
// clipped to the screen, not to the window.
struct klvr_window {
    int x = 0, y = 0, width = 0, height = 0;
};

namespace {

// Stock objects nobody above asks for by name.
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int NULL_PEN = 8;

platform::Framebuffer screen;
HWND active_window = nullptr;
std::atomic<long> live_dcs{0};
klvr_bitmap default_bitmap;  // what a new memory DC holds: 1 x 1

constexpr PALETTEENTRY kStatic[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

PALETTEENTRY system_palette[256];
bool system_palette_ready = false;

// Lets the palette be read or realized before SetScreenSize has run.
void EnsureSystemPalette() {
    if (!system_palette_ready) platform::ResetSystemPalette();
}

// Stock brushes as colours; NULL_BRUSH paints nothing.
bool BrushColour(int brush, uint32_t& pixel) {
    switch (brush) {
        case BLACK_BRUSH: pixel = 0x000000; return true;
        case WHITE_BRUSH: pixel = 0xFFFFFF; return true;
        case LTGRAY_BRUSH: pixel = 0xC0C0C0; return true;
        case GRAY_BRUSH: pixel = 0x808080; return true;
        case DKGRAY_BRUSH: pixel = 0x404040; return true;
        default: return false;
    }
}

// Read afresh on each call, so a DC obtained before MoveWindow draws at the new place. The DC
// holds a plain pointer: release it before its window is destroyed.
POINT Origin(HDC dc) {
    if (dc && dc->window) return {dc->window->x, dc->window->y};
    return {0, 0};
}

}  // namespace

int GetSystemMetrics(int index) {
    if (index == SM_CXSCREEN) return screen.width;
    if (index == SM_CYSCREEN) return screen.height;
    return 0;
}

HWND CreatePlatformWindow(int x, int y, int width, int height) {
    auto* window = new klvr_window;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    return window;
}

// Clearing the active window keeps the next SetActiveWindow from returning a deleted handle.
void DestroyPlatformWindow(HWND window) {
    if (active_window == window) active_window = nullptr;
    delete window;
}

void MoveWindow(HWND window, int x, int y, int width, int height) {
    if (!window) return;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
}

// A null window means the whole screen here, while GetWindowRect fails on null.
BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect) return 0;
    if (!window) {
        *rect = {0, 0, screen.width, screen.height};
        return 1;
    }
    *rect = {0, 0, window->width, window->height};
    return 1;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!window || !rect) return 0;
    *rect = {window->x, window->y, window->x + window->width, window->y + window->height};
    return 1;
}

HWND SetActiveWindow(HWND window) { return std::exchange(active_window, window); }

HDC GetDC(HWND window) {
    klvr_dc* dc = platform::NewDc();
    dc->window = window;
    return dc;
}

// The handle is dead afterwards: the next GetDC on this thread may hand out the same object.
int ReleaseDC(HWND, HDC dc) {
    if (!dc) return 0;
    platform::FreeDc(dc);
    return 1;
}

// Only stores the palette; its colours reach the system palette in RealizePalette.
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    if (!dc) return nullptr;
    return std::exchange(dc->palette, palette);
}

// Colours of the selected palette take the free entries 10-245 in order; a 256-entry palette maps
// its own entries 10-245 onto the same places (the identity palette the surface relies on).
UINT RealizePalette(HDC dc) {
    if (!dc || !dc->palette || dc->memory) return 0;
    EnsureSystemPalette();
    const UINT size = platform::PaletteSize(dc->palette);
    PALETTEENTRY entries[256];  // no more are read; a frame's present allocates nothing
    GetPaletteEntries(dc->palette, 0, std::min(size, 256u), entries);
    UINT mapped = 0;
    if (size == 256) {
        for (UINT i = 10; i < 246; ++i, ++mapped) system_palette[i] = entries[i], system_palette[i].peFlags = 0;
    } else {
        // A 16-entry palette lands in 10-25 and returns 16. Stopping at 236 entries keeps the
        // static colours at 246-255 intact.
        for (UINT i = 0; i < size && i < 236; ++i, ++mapped)
            system_palette[10 + i] = entries[i], system_palette[10 + i].peFlags = 0;
    }
    return mapped;
}

UINT GetSystemPaletteEntries(HDC, UINT start, UINT count, PALETTEENTRY* entries) {
    EnsureSystemPalette();
    // The start check must precede the subtraction, which is unsigned and would wrap. With start
    // 250 and count 20, six entries are copied.
    if (!entries || start >= 256) return 0;
    count = std::min(count, 256 - start);
    std::memcpy(entries, system_palette + start, count * sizeof(PALETTEENTRY));
    return count;
}

// A stock handle is the id plus one, not a pointer, so id 0 does not become the null handle that
// SelectObject rejects. Never dereference it.
HGDIOBJ GetStockObject(int object) { return reinterpret_cast<HGDIOBJ>(intptr_t(object) + 1); }

// Small handle values are stock pens or brushes, anything else a bitmap pointer. The object
// replaced is returned so that the caller can select it back.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return nullptr;
    const intptr_t id = reinterpret_cast<intptr_t>(object) - 1;
    if (id == BLACK_PEN || id == WHITE_PEN || id == NULL_PEN) {
        return GetStockObject(std::exchange(dc->pen, int(id)));
    }
    if (id >= 0 && id <= NULL_BRUSH) return GetStockObject(std::exchange(dc->brush, int(id)));
    // Anything else is a bitmap for a memory DC.
    if (!dc->memory) return nullptr;
    return std::exchange(dc->bitmap, static_cast<HBITMAP>(object));
}

int SetROP2(HDC dc, int mode) {
    if (!dc) return 0;
    return std::exchange(dc->rop2, mode);
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (!dc || dc->memory) return 0;
    const POINT o = Origin(dc);
    uint32_t fill = 0, outline = dc->pen == WHITE_PEN ? 0xFFFFFF : 0x000000;
    const bool filled = BrushColour(dc->brush, fill);
    const bool outlined = dc->pen != NULL_PEN;
    // Right and bottom are exclusive. For a window at (100, 50), a rectangle (10, 10, 20, 20)
    // covers columns 110-119 and rows 60-69, with its outline on the outermost of these.
    const int x0 = std::max(left + o.x, 0), x1 = std::min(right + o.x, screen.width);
    const int y0 = std::max(top + o.y, 0), y1 = std::min(bottom + o.y, screen.height);
    if (x0 >= x1 || y0 >= y1) return 1;
    // The outline runs along the unclipped edges; a clipped one is not drawn.
    const int edgeLeft = left + o.x, edgeRight = right + o.x - 1, edgeTop = top + o.y, edgeBottom = bottom + o.y - 1;
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = screen.pixels.data() + size_t(y) * screen.width;
        // Without a pen the edge rows take the fill colour, so the brush covers the full
        // rectangle.
        if (y == edgeTop || y == edgeBottom) {
            if (outlined || filled) std::fill(row + x0, row + x1, outlined ? outline : fill);
            continue;
        }
        if (filled) std::fill(row + x0, row + x1, fill);
        if (outlined) {
            // An edge may lie off the screen: a left edge at -5 would otherwise write into memory
            // before this row.
            if (edgeLeft >= x0 && edgeLeft < x1) row[edgeLeft] = outline;
            if (edgeRight >= x0 && edgeRight < x1) row[edgeRight] = outline;
        }
    }
    platform::MarkDirty(x0, y0, x1, y1);
    return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
    if (!dc || dc->memory) return COLORREF(-1);
    const POINT o = Origin(dc);
    x += o.x;
    y += o.y;
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return COLORREF(-1);
    uint32_t& pixel = screen.pixels[size_t(y) * screen.width + x];
    const uint32_t value = platform::ToPixel(colour);
    // In XOR mode, drawing the same colour twice restores the pixel.
    pixel = dc->rop2 == R2_XORPEN ? (pixel ^ value) : value;
    platform::MarkDirty(x, y, x + 1, y + 1);
    return colour;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    const POINT o = Origin(dc);
    x += o.x;
    y += o.y;
    if (x < 0 || y < 0 || x >= screen.width || y >= screen.height) return COLORREF(-1);
    const uint32_t p = screen.pixels[size_t(y) * screen.width + x];
    // The framebuffer holds red in the high byte, COLORREF in the low one: 0x00FF8000 becomes
    // RGB(255, 128, 0).
    return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
}

namespace platform {

// Blackens the screen, replaces pending dirty areas with one full-screen rectangle and drops
// realized colours, so palettes must be realized again.
void SetScreenSize(int width, int height) {
    screen.width = width;
    screen.height = height;
    screen.pixels.assign(size_t(width) * size_t(height), 0);
    screen.dirty = {0, 0, width, height};
    screen.dirty_rects.assign(1, screen.dirty);
    ResetSystemPalette();
}

const Framebuffer& Screen() { return screen; }
// Code that writes pixels through this must call MarkDirty itself, or the change goes unreported.
Framebuffer& MutableScreen() { return screen; }

// Keeps both a list of rectangles and their union. At 1024 entries the list collapses into a
// single rectangle covering the old union and the new area, which bounds its growth at the price
// of some precision.
void MarkDirty(int left, int top, int right, int bottom) {
    constexpr size_t kMaxDirtyRects = 1024;
    auto& list = screen.dirty_rects;
    if (list.size() < kMaxDirtyRects) {
        list.push_back({left, top, right, bottom});
    } else {
        const RECT& u = screen.dirty;  // union of everything listed so far
        list.assign(1, RECT{std::min(u.left, left), std::min(u.top, top), std::max(u.right, right),
                            std::max(u.bottom, bottom)});
    }
    RECT& d = screen.dirty;
    // An empty union is replaced, not extended: merging (100, 100, 110, 110) with all zeros would
    // give (0, 0, 110, 110).
    if (d.right <= d.left || d.bottom <= d.top) {
        d = {left, top, right, bottom};
        return;
    }
    d.left = std::min(d.left, left);
    d.top = std::min(d.top, top);
    d.right = std::max(d.right, right);
    d.bottom = std::max(d.bottom, bottom);
}

std::vector<RECT> TakeDirtyRects() {
    screen.dirty = {0, 0, 0, 0};
    return std::exchange(screen.dirty_rects, {});
}

// Swapping passes the caller's old storage back to the list, so a vector reused for each frame
// saves allocations. The clear is needed because the caller's previous rectangles come along with
// it.
void TakeDirtyRects(std::vector<RECT>& into) {
    screen.dirty = {0, 0, 0, 0};
    into.swap(screen.dirty_rects);
    screen.dirty_rects.clear();
}

const PALETTEENTRY* SystemPalette() {
    EnsureSystemPalette();
    return system_palette;
}

// The first ten static colours go to 0-9, the last ten to 246-255, and the free entries between
// become black.
void ResetSystemPalette() {
    for (int i = 0; i < 256; ++i) system_palette[i] = {0, 0, 0, 0};
    for (int i = 0; i < 10; ++i) system_palette[i] = kStatic[i];
    for (int i = 0; i < 10; ++i) system_palette[246 + i] = kStatic[10 + i];
    system_palette_ready = true;
}

POINT DcOrigin(HDC dc) { return Origin(dc); }
// Counts DCs handed out and not yet freed; spares are not included.
long LiveDcs() { return live_dcs.load(); }

namespace {
// A few released DCs kept for the next ones: the saver takes one and gives it back on every idle pass.
struct SpareDcs {
    static constexpr int kKept = 4;
    klvr_dc* dcs[kKept] = {};
    int count = 0;
    ~SpareDcs() {
        while (count > 0) delete dcs[--count];
    }
};
// One list per thread needs no lock. A DC freed on another thread joins that thread's list.
thread_local SpareDcs spare_dcs;
}  // namespace

klvr_dc* NewDc() {
    klvr_dc* dc = spare_dcs.count > 0 ? spare_dcs.dcs[--spare_dcs.count] : nullptr;
    // Wipes the window, palette, pen and other selections left by the previous user.
    if (dc) *dc = klvr_dc{};
    else dc = new klvr_dc;
    ++live_dcs;
    return dc;
}

// Needs a non-null DC, freed once: a second call would list it twice and give it to two owners.
void FreeDc(klvr_dc* dc) {
    --live_dcs;
    if (spare_dcs.count < SpareDcs::kKept) spare_dcs.dcs[spare_dcs.count++] = dc;
    else delete dc;
}

// Shared by all callers and statically stored, so it must not be deleted.
HBITMAP DefaultBitmap() { return &default_bitmap; }

}  // namespace platform
