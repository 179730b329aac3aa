#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "platform/drawing/gdi.h"
#include "platform/runtime/system.h"
#include "platform/drawing/wing.h"
#include "platform/runtime/test_hooks.h"

namespace {

TEST(SystemPalette, StaticColoursAreTheStandardTwenty) {
    platform::SetScreenSize(8, 8);
    PALETTEENTRY e[256];
    HDC dc = GetDC(nullptr);
    ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, e), 256u);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ((std::array<int, 3>{e[0].peRed, e[0].peGreen, e[0].peBlue}), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{e[7].peRed, e[7].peGreen, e[7].peBlue}), (std::array<int, 3>{192, 192, 192}));
    EXPECT_EQ((std::array<int, 3>{e[249].peRed, e[249].peGreen, e[249].peBlue}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{e[255].peRed, e[255].peGreen, e[255].peBlue}), (std::array<int, 3>{255, 255, 255}));
}

TEST(OffScreenSurface, BlitMapsIndicesThroughTheColourTableAtTheWindowOrigin) {
    platform::SetScreenSize(16, 8);
    HWND window = CreatePlatformWindow(4, 2, 8, 4);
    BITMAPINFO256 info{};
    ASSERT_TRUE(WinGRecommendDIBFormat(&info));
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = -4;
    info.bmiColors[3] = {0x30, 0x20, 0x10, 0};  // blue, green, red
    HDC memory = WinGCreateDC();
    void* bits = nullptr;
    HBITMAP bitmap = WinGCreateBitmap(memory, &info, &bits);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ saved = SelectObject(memory, bitmap);
    static_cast<uint8_t*>(bits)[1 * 4 + 2] = 3;  // row 1, column 2
    HDC dc = GetDC(window);
    ASSERT_TRUE(WinGBitBlt(dc, 1, 1, 4, 4, memory, 0, 0));
    ReleaseDC(window, dc);
    const platform::Framebuffer& screen = platform::Screen();
    EXPECT_EQ(screen.pixels[size_t(2 + 1 + 1) * 16 + (4 + 1 + 2)], 0x102030u);
    EXPECT_EQ(screen.pixels[size_t(2 + 1) * 16 + (4 + 1)], 0u);
    DeleteObject(static_cast<HBITMAP>(SelectObject(memory, saved)));
    DeleteDC(memory);
    DestroyPlatformWindow(window);
    EXPECT_EQ(platform::LiveBitmaps(), 0);
}

// A blit marks the box of the screen pixels it changed, nothing when it changed none, and every
// changed pixel lies in what it marked.
TEST(OffScreenSurface, BlitMarksTheBoxOfThePixelsItChanged) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> lit;  // bitmap pixels set to colour 3 (x, y)
        RECT marked;                           // in screen pixels; empty: nothing marked
    };
    const Case cases[] = {
        {"nothing changes", {}, {0, 0, 0, 0}},
        {"one pixel", {{2, 1}}, {4 + 1 + 2, 2 + 1 + 1, 4 + 1 + 3, 2 + 1 + 2}},
        {"two corners", {{0, 0}, {4, 3}}, {5, 3, 10, 7}},
        {"a column", {{1, 0}, {1, 2}}, {6, 3, 7, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SetScreenSize(16, 8);
        HWND window = CreatePlatformWindow(4, 2, 8, 5);
        BITMAPINFO256 info{};
        ASSERT_TRUE(WinGRecommendDIBFormat(&info));
        info.bmiHeader.biWidth = 5;
        info.bmiHeader.biHeight = -4;
        info.bmiColors[3] = {0x30, 0x20, 0x10, 0};
        HDC memory = WinGCreateDC();
        void* bits = nullptr;
        HBITMAP bitmap = WinGCreateBitmap(memory, &info, &bits);
        ASSERT_NE(bitmap, nullptr);
        HGDIOBJ saved = SelectObject(memory, bitmap);
        const int stride = 8;  // rows are kept to four bytes
        for (const auto& [x, y] : c.lit) static_cast<uint8_t*>(bits)[y * stride + x] = 3;
        platform::TakeDirtyRects();
        HDC dc = GetDC(window);
        ASSERT_TRUE(WinGBitBlt(dc, 1, 1, 5, 4, memory, 0, 0));
        ReleaseDC(window, dc);
        const std::vector<RECT> rects = platform::TakeDirtyRects();
        if (c.marked.right == 0) {
            EXPECT_TRUE(rects.empty());
        } else {
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ((std::array<int, 4>{rects[0].left, rects[0].top, rects[0].right, rects[0].bottom}),
                      (std::array<int, 4>{c.marked.left, c.marked.top, c.marked.right, c.marked.bottom}));
        }
        for (const auto& [x, y] : c.lit)
            EXPECT_EQ(platform::Screen().pixels[size_t(2 + 1 + y) * 16 + size_t(4 + 1 + x)], 0x102030u);
        // The same blit again changes nothing, so it marks nothing.
        dc = GetDC(window);
        ASSERT_TRUE(WinGBitBlt(dc, 1, 1, 5, 4, memory, 0, 0));
        ReleaseDC(window, dc);
        EXPECT_TRUE(platform::TakeDirtyRects().empty());
        DeleteObject(static_cast<HBITMAP>(SelectObject(memory, saved)));
        DeleteDC(memory);
        DestroyPlatformWindow(window);
    }
    EXPECT_EQ(platform::LiveBitmaps(), 0);
}

TEST(Drawing, ExclusiveOrPixelTwiceRestoresIt) {
    platform::SetScreenSize(4, 4);
    HDC dc = GetDC(nullptr);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, 0, 0, 4, 4);
    SetROP2(dc, R2_XORPEN);
    SetPixel(dc, 1, 2, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(GetPixel(dc, 1, 2), RGB(0xFF ^ 0x12, 0xFF ^ 0x34, 0xFF ^ 0x56));
    SetPixel(dc, 1, 2, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(GetPixel(dc, 1, 2), RGB(0xFF, 0xFF, 0xFF));
    ReleaseDC(nullptr, dc);
}

TEST(Drawing, RectangleCoversLeftToRightMinusOne) {
    platform::SetScreenSize(6, 6);
    HDC dc = GetDC(nullptr);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, 1, 1, 3, 4);
    ReleaseDC(nullptr, dc);
    const auto& p = platform::Screen().pixels;
    int white = 0;
    for (uint32_t v : p) white += v == 0xFFFFFF;
    EXPECT_EQ(white, 2 * 3);
    EXPECT_EQ(p[1 * 6 + 1], 0xFFFFFFu);
    EXPECT_EQ(p[3 * 6 + 2], 0xFFFFFFu);
    EXPECT_EQ(p[4 * 6 + 2], 0u);
}

TEST(RandomGenerator, FifteenBitResultsRepeatForTheSameSeed) {
    platform::srand(1);
    int first[5];
    for (int& v : first) v = platform::rand();
    platform::srand(1);
    for (int v : first) EXPECT_EQ(platform::rand(), v);
    for (int i = 0; i < 10000; ++i) {
        const int v = platform::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

}  // namespace
