// The off-screen 8-bit surface API: a memory DC, a top-down bitmap, its colour table and the copy
// to a window through that colour table.
#pragma once

#include "platform/drawing/gdi.h"

struct BITMAPINFOHEADER {
    DWORD biSize;
    int32_t biWidth;
    int32_t biHeight;  // negative: top row first
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO256 {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

BOOL WinGRecommendDIBFormat(BITMAPINFO256* info);
HDC WinGCreateDC();
HBITMAP WinGCreateBitmap(HDC dc, const BITMAPINFO256* info, void** bits);
UINT WinGSetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
BOOL WinGBitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy);
BOOL DeleteDC(HDC dc);
BOOL DeleteBitmap(HBITMAP bitmap);
inline BOOL DeleteObject(HBITMAP bitmap) { return DeleteBitmap(bitmap); }

