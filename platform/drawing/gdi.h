// The screen as an RGB framebuffer, windows as rectangles on it, and device contexts that draw there.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/runtime/handles.h"
#include "platform/drawing/palette.h"

struct RECT {
    int left, top, right, bottom;
};
struct POINT {
    int x, y;
};

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
int GetSystemMetrics(int index);

// Windows: a rectangle on the screen (its client area) and a place for the framework's object.
HWND CreatePlatformWindow(int x, int y, int width, int height);
void DestroyPlatformWindow(HWND window);
void MoveWindow(HWND window, int x, int y, int width, int height);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
HWND SetActiveWindow(HWND window);

// Device contexts. GetDC(nullptr) gives the whole screen.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
UINT RealizePalette(HDC dc);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);

// Drawing with stock objects.
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_PEN = 7;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_XORPEN = 7;
using HGDIOBJ = void*;
HGDIOBJ GetStockObject(int object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int SetROP2(HDC dc, int mode);
// Fills left..right-1 x top..bottom-1 with the selected brush (outline with the pen).
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Sets a pixel; in R2_XORPEN mode the colour is combined by exclusive-or.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);

namespace platform {

// The framebuffer: 0x00RRGGBB per pixel, top row first.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    RECT dirty = {0, 0, 0, 0};  // union of rectangles changed since the last TakeDirtyRects
    std::vector<RECT> dirty_rects;  // the same changes one by one, for backends that show only them
};

// Resizes the screen and clears it to black. Also resets the system palette.
void SetScreenSize(int width, int height);
const Framebuffer& Screen();
Framebuffer& MutableScreen();
void MarkDirty(int left, int top, int right, int bottom);
// Returns and clears the changed rectangles; overlapping ones may repeat. When very many changes
// pile up they are merged into their union.
std::vector<RECT> TakeDirtyRects();
// The same into `into` (what it held is dropped): the two lists trade their room, so a caller that
// keeps `into` allocates nothing once both have grown.
void TakeDirtyRects(std::vector<RECT>& into);

// Window origin on the screen, for blits through a window DC.
POINT DcOrigin(HDC dc);

}  // namespace platform
