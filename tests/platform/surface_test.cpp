/*
 * Exercises the drawing layer through its GDI and WinG calls, then reads back the framebuffer and
 * the dirty boxes to see what the calls did. The screen and the dirty list are shared by the whole
 * process, so a test that draws sets its own screen size first, and one that checks marks empties
 * the list with TakeDirtyRects before the call under test. The two larger blit tests build a
 * Surface, let ModelBlit predict the screen and the marked box, and only then run the real blit
 * and compare. The last test covers the platform's random number generator and draws nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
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
    // Windows keeps its twenty static colours in the first ten and the last ten entries, so
    // indices 0 and 7 sample the low group and 249 and 255 the high one.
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
    // A negative height makes the bitmap top-down: row 0 comes first in memory, which the byte
    // offset written below relies on.
    info.bmiHeader.biHeight = -4;
    info.bmiColors[3] = {0x30, 0x20, 0x10, 0};  // blue, green, red
    HDC memory = WinGCreateDC();
    void* bits = nullptr;
    HBITMAP bitmap = WinGCreateBitmap(memory, &info, &bits);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ saved = SelectObject(memory, bitmap);
    // A width of 4 needs no padding, so the stride equals the width and this is byte 6.
    static_cast<uint8_t*>(bits)[1 * 4 + 2] = 3;  // row 1, column 2
    HDC dc = GetDC(window);
    // The destination is relative to the window at (4, 2). Bitmap pixel (2, 1) therefore lands in
    // screen column 4 + 1 + 2 = 7 and row 2 + 1 + 1 = 4.
    ASSERT_TRUE(WinGBitBlt(dc, 1, 1, 4, 4, memory, 0, 0));
    ReleaseDC(window, dc);
    const platform::Framebuffer& screen = platform::Screen();
    EXPECT_EQ(screen.pixels[size_t(2 + 1 + 1) * 16 + (4 + 1 + 2)], 0x102030u);
    // Bitmap pixel (0, 0) was never written, and the test expects it to come out black.
    EXPECT_EQ(screen.pixels[size_t(2 + 1) * 16 + (4 + 1)], 0u);
    // SelectObject hands back the object it replaces, here the test's bitmap. Putting the saved
    // one back first matters because GDI does not delete a bitmap that is still selected into a
    // DC.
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
    // Right and bottom are exclusive. For the two corners, (0, 0) lands at (5, 3) and (4, 3) at
    // (9, 6), which gives the box {5, 3, 10, 7}.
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
        // Drops any marks left by the setup, so the next call to TakeDirtyRects returns those of
        // the blit alone.
        platform::TakeDirtyRects();
        HDC dc = GetDC(window);
        ASSERT_TRUE(WinGBitBlt(dc, 1, 1, 5, 4, memory, 0, 0));
        ReleaseDC(window, dc);
        const std::vector<RECT> rects = platform::TakeDirtyRects();
        // The marked boxes in the table all have a right edge above zero, so zero can stand for
        // "nothing marked".
        if (c.marked.right == 0) {
            EXPECT_TRUE(rects.empty());
        } else {
            ASSERT_EQ(rects.size(), 1u);
            EXPECT_EQ((std::array<int, 4>{rects[0].left, rects[0].top, rects[0].right, rects[0].bottom}),
                      (std::array<int, 4>{c.marked.left, c.marked.top, c.marked.right, c.marked.bottom}));
        }
        // The box alone would not show that the right colour arrived, so each lit pixel is also
        // read from the screen.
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

// An 8-bit surface of its own, selected into a memory DC, freed at the end.
class Surface {
public:
    // Colours are given as 0xRRGGBB, the form the framebuffer holds, and are split into the blue,
    // green, red order of the colour table: 0x102030 becomes {0x30, 0x20, 0x10}. A constructor
    // cannot use the ASSERT macros, so the caller has to check Ready() before touching pixels.
    Surface(int width, int height, const uint32_t (&colours)[256]) : width_(width) {
        BITMAPINFO256 info{};
        WinGRecommendDIBFormat(&info);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        for (int i = 0; i < 256; ++i)
            info.bmiColors[i] = {BYTE(colours[i]), BYTE(colours[i] >> 8), BYTE(colours[i] >> 16), 0};
        dc_ = WinGCreateDC();
        void* bits = nullptr;
        bitmap_ = WinGCreateBitmap(dc_, &info, &bits);
        bits_ = static_cast<uint8_t*>(bits);
        saved_ = SelectObject(dc_, bitmap_);
    }
    // Selecting the saved object back returns the surface's bitmap, which can then be deleted; the
    // DC has to outlive that step.
    ~Surface() {
        DeleteObject(static_cast<HBITMAP>(SelectObject(dc_, saved_)));
        DeleteDC(dc_);
    }
    // A copy would delete the same bitmap and DC a second time.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    bool Ready() const { return bits_ != nullptr; }
    HDC Dc() const { return dc_; }
    // Refers straight into the bitmap's memory, so a write shows in the next blit without any
    // further call. Both coordinates must lie inside the surface; nothing checks them.
    uint8_t& At(int x, int y) { return bits_[size_t(y) * Stride() + x]; }
    // Rows are padded to a multiple of four bytes: a width of 37 gives a stride of 40, and a width
    // of 60 stays 60.
    int Stride() const { return (width_ + 3) & ~3; }

private:
    int width_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ saved_ = nullptr;
    // Points into memory that belongs to the bitmap, so it is valid only until the destructor
    // deletes it.
    uint8_t* bits_ = nullptr;
};

// What a blit must leave, worked out pixel by pixel: each destination pixel the source and the
// screen both hold takes its colour, and the box of those whose colour changed is marked.
struct BlitModel {
    // Starts as a copy of the framebuffer before the blit and ends as the expected picture.
    std::vector<uint32_t> screen;
    RECT marked = {0, 0, 0, 0};
};

// Takes the screen by value, so working out the answer leaves the real framebuffer alone. It has
// to run before the blit it predicts; afterwards no pixel would differ and the marked box would
// come out empty. The colours must be the ones the source surface was built with.
BlitModel ModelBlit(std::vector<uint32_t> screen, int screenWidth, int screenHeight, Surface& source, int sourceWidth,
                    int sourceHeight, const uint32_t (&colours)[256], int x, int y, int width, int height, int sx, int sy) {
    BlitModel m{std::move(screen)};
    // A negative source origin draws nothing at all; it is not clipped to the part that would fit.
    if (sx < 0 || sy < 0) return m;
    bool any = false;
    for (int dy = 0; dy < height; ++dy) {
        for (int dx = 0; dx < width; ++dx) {
            const int X = x + dx, Y = y + dy;
            // Source and screen are clipped separately, and a skipped pixel does not shift the
            // others: each keeps its own offset from the destination corner.
            if (sx + dx >= sourceWidth || sy + dy >= sourceHeight) continue;
            if (X < 0 || Y < 0 || X >= screenWidth || Y >= screenHeight) continue;
            uint32_t& pixel = m.screen[size_t(Y) * screenWidth + X];
            const uint32_t value = colours[source.At(sx + dx, sy + dy)];
            // The comparison is between colours, not indices, so a different index with the same
            // colour counts as no change.
            if (pixel == value) continue;
            pixel = value;
            // The first change has to seed the box, because taking the minimum with the initial
            // zeros would pin left and top to 0. Changes at (9, 4) and then (6, 5) give {6, 4, 10,
            // 6}.
            if (!any) m.marked = {X, Y, X + 1, Y + 1};
            m.marked = {std::min(m.marked.left, X), std::min(m.marked.top, Y), std::max(m.marked.right, X + 1),
                        std::max(m.marked.bottom, Y + 1)};
            any = true;
        }
    }
    return m;
}

// An array gives EXPECT_EQ both a comparison and a readable print of the four edges.
std::array<int, 4> Box(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The marked box of one blit, or an empty one; fails when it marked more than one box.
RECT MarkedByOneBlit() {
    const std::vector<RECT> rects = platform::TakeDirtyRects();
    // This must be an EXPECT, since an ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_LE(rects.size(), 1u);
    return rects.empty() ? RECT{0, 0, 0, 0} : rects[0];
}

// Rows longer than the blocks the copy looks at at once, with their changes at the ends of the row,
// of a block or of a run of one index, and blits clipped on every side.
TEST(OffScreenSurface, BlitFindsChangesAtEveryPlaceOfARow) {
    uint32_t colours[256] = {};
    // The table below uses index 7, which becomes 0x070E15, index 9, which becomes 0x09121B, and
    // index 200, which is overwritten next.
    for (int i = 1; i < 256; ++i) colours[i] = uint32_t(i) * 0x010203u;
    colours[200] = colours[7];  // another index with the same colour
    // A row of 37 is four blocks of eight and a tail of five, columns 32 to 36, and its stride of
    // 40 leaves three padding bytes that must never reach the screen.
    constexpr int kScreenW = 48, kScreenH = 12, kW = 37, kH = 5;
    struct Case {
        const char* name;
        std::vector<std::array<int, 3>> source;  // source pixels (x, y, index) on a surface of index 7
        std::vector<std::array<int, 2>> screen;  // screen pixels set to white before the blit
        int x, y, width, height, sx, sy;
    };
    // In "clipped left" the blit starts at x = -3, so source pixel (0, 0) stays hidden, (4, 0)
    // lands at (1, 2) and (20, 1) at (17, 3), for a box of {1, 2, 18, 4}. In "source offset" pixel
    // (2, 1) lies before the offset, (3, 1) lands at (5, 3) and (36, 4) at (38, 6), for a box of
    // {5, 3, 39, 7}.
    const Case cases[] = {
        {"nothing differs", {}, {}, 5, 3, kW, kH, 0, 0},
        {"first pixel of a row", {{0, 2, 9}}, {}, 5, 3, kW, kH, 0, 0},
        {"last pixel of a row", {{kW - 1, 2, 9}}, {}, 5, 3, kW, kH, 0, 0},
        {"first and last pixel", {{0, 1, 9}, {kW - 1, 3, 9}}, {}, 5, 3, kW, kH, 0, 0},
        {"last of a block of eight", {{7, 0, 9}}, {}, 5, 3, kW, kH, 0, 0},
        {"first of the second block", {{8, 4, 9}}, {}, 5, 3, kW, kH, 0, 0},
        {"in the tail behind the last block", {{33, 1, 9}, {35, 1, 9}}, {}, 5, 3, kW, kH, 0, 0},
        {"one pixel in a run, first column of the screen", {{13, 2, 9}}, {}, 0, 0, kW, kH, 0, 0},
        {"another index, the same colour", {{3, 1, 200}, {20, 2, 200}}, {}, 5, 3, kW, kH, 0, 0},
        {"a changed screen pixel under a run", {}, {{5 + 12, 3 + 2}}, 5, 3, kW, kH, 0, 0},
        {"changed screen pixels at both ends", {}, {{5, 4}, {5 + kW - 1, 4}}, 5, 3, kW, kH, 0, 0},
        {"screen and source changes in one row", {{30, 0, 9}}, {{5 + 2, 3}}, 5, 3, kW, kH, 0, 0},
        {"clipped left", {{0, 0, 9}, {4, 0, 9}, {20, 1, 9}}, {}, -3, 2, kW, kH, 0, 0},
        {"clipped right", {{kW - 1, 0, 9}, {kW - 8, 0, 9}, {1, 4, 9}}, {}, kScreenW - 20, 2, kW, kH, 0, 0},
        {"clipped top and bottom", {{6, 0, 9}, {6, 2, 9}, {6, 4, 9}}, {}, 4, -1, kW, kH + 1, 0, 0},
        {"source offset", {{2, 1, 9}, {3, 1, 9}, {kW - 1, 4, 9}}, {}, 5, 3, kW, kH, 3, 1},
        {"narrower than a block", {{1, 0, 9}, {5, 3, 9}}, {{5 + 6, 3 + 1}}, 5, 3, 7, kH, 0, 0},
        {"one column", {{0, 1, 9}}, {}, 5, 3, 1, kH, 0, 0},
        {"one row", {{kW - 1, 0, 9}}, {}, 5, 3, kW, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SetScreenSize(kScreenW, kScreenH);
        Surface surface(kW, kH, colours);
        ASSERT_TRUE(surface.Ready());
        for (int yy = 0; yy < kH; ++yy)
            for (int xx = 0; xx < kW; ++xx) surface.At(xx, yy) = 7;
        HDC screenDc = GetDC(nullptr);
        // The screen first shows the plain surface, then the changes are made.
        WinGBitBlt(screenDc, c.x, c.y, c.width, c.height, surface.Dc(), c.sx, c.sy);
        for (const auto& [px, py, index] : c.source) surface.At(px, py) = uint8_t(index);
        // These pixels change behind the blit's back while the source stays the same. A blit that
        // compared the source with its own earlier contents, not with the screen, would leave them
        // white.
        for (const auto& [px, py] : c.screen) platform::MutableScreen().pixels[size_t(py) * kScreenW + px] = 0xFFFFFF;
        // Clears the marks of the first blit, which would otherwise be taken for those of the
        // second.
        platform::TakeDirtyRects();
        const BlitModel expected = ModelBlit(platform::Screen().pixels, kScreenW, kScreenH, surface, kW, kH, colours,
                                             c.x, c.y, c.width, c.height, c.sx, c.sy);
        ASSERT_TRUE(WinGBitBlt(screenDc, c.x, c.y, c.width, c.height, surface.Dc(), c.sx, c.sy));
        ReleaseDC(nullptr, screenDc);
        EXPECT_EQ(platform::Screen().pixels, expected.screen);
        EXPECT_EQ(Box(MarkedByOneBlit()), Box(expected.marked));
    }
    // Each pass destroys its Surface at the end of the loop body, so no bitmap should be left by
    // now.
    EXPECT_EQ(platform::LiveBitmaps(), 0);
}

// Blits of every size and place over a screen holding what earlier blits and stray pixels left,
// their sources made of runs of one index and of scattered ones, against the pixel-by-pixel model.
TEST(OffScreenSurface, BlitsMatchThePixelByPixelModel) {
    // A fixed seed makes a failing trial come back under the same number with the same standard
    // library.
    std::mt19937 random(19);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    uint32_t colours[256];
    // The six possible values run from 0 to 0xFFFFFF in equal grey steps, so many index changes
    // are not colour changes.
    for (uint32_t& c : colours) c = uint32_t(uniform(0, 5)) * 0x333333u;  // few colours: many indices share one
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        const int screenW = uniform(1, 70), screenH = uniform(1, 12);
        const int w = uniform(1, 60), h = uniform(1, 10);
        platform::SetScreenSize(screenW, screenH);
        Surface surface(w, h, colours);
        ASSERT_TRUE(surface.Ready());
        // At either extreme the blit misses the screen: with x = -w its last source column falls
        // at -1, and with x = screenW its first column is already past the edge.
        const int x = uniform(-w, screenW), y = uniform(-h, screenH);
        // A size may be zero, or run past the source by up to four columns and two rows.
        const int width = uniform(0, w + 4), height = uniform(0, h + 2);
        // About one trial in six moves the source origin on each axis. The range takes in negative
        // values and the source's full size, both of which leave nothing to draw.
        const int sx = uniform(0, 5) == 0 ? uniform(-2, w) : 0, sy = uniform(0, 5) == 0 ? uniform(-2, h) : 0;
        auto fill = [&] {
            for (int yy = 0; yy < h; ++yy) {
                int index = uniform(0, 255);
                for (int xx = 0; xx < w; ++xx) {
                    // A run goes on for about ten pixels on average, while the stray pixels set on
                    // the next line leave the run's index as it was.
                    if (uniform(0, 9) == 0) index = uniform(0, 255);  // a new run
                    surface.At(xx, yy) = uniform(0, 19) == 0 ? uint8_t(uniform(0, 255)) : uint8_t(index);
                }
            }
        };
        HDC screenDc = GetDC(nullptr);
        fill();
        // Draws the same surface up to two pixels away from the place under test, so the screen
        // already agrees with the coming blit in some places and not in others.
        WinGBitBlt(screenDc, x + uniform(-2, 2), y + uniform(-2, 2), width, height, surface.Dc(), 0, 0);
        for (int k = uniform(0, 4); k > 0; --k)
            platform::MutableScreen().pixels[size_t(uniform(0, screenH - 1)) * screenW + uniform(0, screenW - 1)] =
                colours[uniform(0, 255)];
        // Half of the trials keep the source as it was, so the screen and the source then differ
        // mostly by the shift and the stray pixels.
        if (uniform(0, 1)) fill();
        platform::TakeDirtyRects();
        const BlitModel expected =
            ModelBlit(platform::Screen().pixels, screenW, screenH, surface, w, h, colours, x, y, width, height, sx, sy);
        ASSERT_TRUE(WinGBitBlt(screenDc, x, y, width, height, surface.Dc(), sx, sy));
        ReleaseDC(nullptr, screenDc);
        ASSERT_EQ(platform::Screen().pixels, expected.screen);
        ASSERT_EQ(Box(MarkedByOneBlit()), Box(expected.marked));
    }
    EXPECT_EQ(platform::LiveBitmaps(), 0);
}

TEST(Drawing, ExclusiveOrPixelTwiceRestoresIt) {
    platform::SetScreenSize(4, 4);
    HDC dc = GetDC(nullptr);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // Paints the whole screen white first. On black, XOR gives the plain colour, and a SetPixel
    // that ignored the mode would still pass the first check.
    Rectangle(dc, 0, 0, 4, 4);
    SetROP2(dc, R2_XORPEN);
    SetPixel(dc, 1, 2, RGB(0x12, 0x34, 0x56));
    // For red, 0xFF ^ 0x12 is 0xED, and the second SetPixel turns 0xED ^ 0x12 back into 0xFF.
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
    // Right and bottom are exclusive: columns 1 and 2 and rows 1 to 3 are painted, six pixels in
    // all.
    Rectangle(dc, 1, 1, 3, 4);
    ReleaseDC(nullptr, dc);
    const auto& p = platform::Screen().pixels;
    int white = 0;
    // Counting the whole screen catches paint outside the box, which the single pixels checked
    // below could miss. It needs SetScreenSize to leave no white from an earlier test.
    for (uint32_t v : p) white += v == 0xFFFFFF;
    EXPECT_EQ(white, 2 * 3);
    EXPECT_EQ(p[1 * 6 + 1], 0xFFFFFFu);
    EXPECT_EQ(p[3 * 6 + 2], 0xFFFFFFu);
    // Row 4 is the bottom coordinate itself and must stay unpainted.
    EXPECT_EQ(p[4 * 6 + 2], 0u);
}

// Outline and fill of every pen and brush, for boxes inside the screen, clipped on each side and thin,
// through a window's origin: the outline runs along the box's own edges (a clipped edge is not drawn),
// the fill inside it, the outline's place filled when there is no pen.
TEST(Drawing, RectangleOutlinesAndFillsOnlyItsBoxOnTheScreen) {
    // kBefore differs from the black, white and grey drawn here, so an untouched pixel cannot pass
    // for a painted one.
    constexpr int kW = 12, kH = 9, kBefore = 0x123456;
    constexpr int kLightGrayBrush = 1, kNullPen = 8;
    const int pens[] = {BLACK_PEN, WHITE_PEN, kNullPen};
    const int brushes[] = {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, kLightGrayBrush};
    // Among the thin boxes, {4, 2, 5, 7} is a single column and {3, 3, 5, 5} is all edge with no
    // inside. {5, 5, 5, 8} has no width and {7, 2, 6, 4} has its sides reversed; both must draw
    // and mark nothing.
    const std::array<int, 4> boxes[] = {
        {2, 2, 7, 6}, {-2, 1, 4, 5}, {6, 3, 15, 8}, {1, -3, 5, 3}, {3, 5, 6, 12},
        {-1, -1, 13, 10}, {4, 2, 5, 7}, {2, 4, 9, 5}, {3, 3, 5, 5}, {5, 5, 5, 8}, {7, 2, 6, 4},
    };
    const POINT origins[] = {{0, 0}, {3, 2}};
    for (const POINT& origin : origins) {
        for (int pen : pens) {
            for (int brush : brushes) {
                for (const auto& [left, top, right, bottom] : boxes) {
                    SCOPED_TRACE(testing::Message() << "origin " << origin.x << "," << origin.y << " pen " << pen
                                                    << " brush " << brush << " box " << left << "," << top << ","
                                                    << right << "," << bottom);
                    platform::SetScreenSize(kW, kH);
                    std::fill(platform::MutableScreen().pixels.begin(), platform::MutableScreen().pixels.end(), kBefore);
                    // The window is created and destroyed after this point, so the test also
                    // expects neither step to add a mark.
                    platform::TakeDirtyRects();
                    HWND window = CreatePlatformWindow(origin.x, origin.y, kW, kH);
                    HDC dc = GetDC(window);
                    SelectObject(dc, GetStockObject(pen));
                    SelectObject(dc, GetStockObject(brush));
                    ASSERT_TRUE(Rectangle(dc, left, top, right, bottom));
                    ReleaseDC(window, dc);
                    DestroyPlatformWindow(window);
                    const uint32_t outline = pen == WHITE_PEN ? 0xFFFFFF : 0;
                    const bool outlined = pen != kNullPen;
                    const bool filled = brush != NULL_BRUSH;
                    const uint32_t fill = brush == WHITE_BRUSH ? 0xFFFFFF : brush == kLightGrayBrush ? 0xC0C0C0 : 0;
                    // Rectangle takes window coordinates, while the framebuffer and the dirty
                    // boxes use screen coordinates.
                    const int l = left + origin.x, t = top + origin.y, r = right + origin.x, b = bottom + origin.y;
                    for (int y = 0; y < kH; ++y) {
                        for (int x = 0; x < kW; ++x) {
                            uint32_t expected = kBefore;
                            if (x >= l && x < r && y >= t && y < b) {
                                // The edges come from the unclipped box. For {-2, 1, 4, 5} at
                                // origin (0, 0) the left edge would be column -2, so column 0
                                // shows fill in rows 2 and 3 and not an outline.
                                const bool edge = x == l || x == r - 1 || y == t || y == b - 1;
                                if (edge && outlined) expected = outline;
                                else if (filled) expected = fill;
                            }
                            ASSERT_EQ(platform::Screen().pixels[size_t(y) * kW + x], expected) << x << "," << y;
                        }
                    }
                    const std::vector<RECT> rects = platform::TakeDirtyRects();
                    // Unlike a blit, Rectangle marks the whole visible part of its box whether or
                    // not pixels changed. Even with neither pen nor brush one mark is expected.
                    const RECT clipped = {std::max(l, 0), std::max(t, 0), std::min(r, kW), std::min(b, kH)};
                    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) {
                        EXPECT_TRUE(rects.empty());
                    } else {
                        ASSERT_EQ(rects.size(), 1u);
                        EXPECT_EQ(Box(rects[0]), Box(clipped));
                    }
                }
            }
        }
    }
}

TEST(RandomGenerator, FifteenBitResultsRepeatForTheSameSeed) {
    platform::srand(1);
    int first[5];
    for (int& v : first) v = platform::rand();
    // Seeding again must restart the sequence, so the next five values have to match the stored
    // ones in order.
    platform::srand(1);
    for (int v : first) EXPECT_EQ(platform::rand(), v);
    // Carries on from the sixth value of the sequence and checks that each fits in fifteen bits, 0
    // to 32767.
    for (int i = 0; i < 10000; ++i) {
        const int v = platform::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

}  // namespace
