// Span filling: rows and columns covered, fill mode per polygon, the per-pixel division and its bounds.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "geometry/edges.h"
#include "geometry/spans.h"
#include "helpers.h"
#include "platform/runtime/system.h"

namespace klvr {
namespace {

using testing::GuardedSurface;
using testing::MakeTexture;
using testing::ScreenPolygon;

constexpr int32_t kPx = 1 << 18;
constexpr int32_t kOneOverW = 1 << 28;  // w for W = 1: q = 2^18, so u / q is the texel column

// Texel values: 0 on a checkerboard of odd (u + v) in the left half, otherwise 20 + u + 10 v (mod 200).
uint8_t Checker(int u, int v) { return (u < 8 && (u + v) % 2) ? 0 : uint8_t(20 + (u + 10 * v) % 200); }
uint8_t Grid(int u, int v) { return uint8_t(20 + (u + 10 * v) % 200); }

// A rectangle covering screen columns x0 to x1 - 1 and rows yTop down to yBottom whose texel coordinates
// are the pixel's offset from its top-left corner. Drawn with its back turned, it is given in the
// opposite screen order, as a polygon seen from behind is.
RasterPolygon TexelRect(int x0, int x1, int yTop, int yBottom, int16_t mode, uint16_t flags, const platform::GlobalBlock& texture,
                        int16_t W, int16_t H, int16_t colour = 200) {
    const double uRight = x1 - x0 + 1, vBottom = yTop - yBottom;
    const testing::ScreenPoint tl{double(x0), double(yTop), 0, 0}, tr{double(x1), double(yTop), uRight, 0},
        br{double(x1), double(yBottom), uRight, vBottom}, bl{double(x0), double(yBottom), 0, vBottom};
    const ClipPolygon clip =
        (flags & POLY_BACKFACING) ? ScreenPolygon({tl, bl, br, tr}) : ScreenPolygon({tl, tr, br, bl});
    RasterPolygon r{};
    r.Visible = 2;
    r.Mode = mode;
    r.Flags = flags;
    r.Colour = colour;
    r.Texture = texture.get();
    r.TextureWidth = W;
    r.TextureHeight = H;
    SetupEdges(r, clip);
    return r;
}

struct Drawn {
    int rows = 0, top = INT_MAX, bottom = INT_MIN, left = INT_MAX, right = INT_MIN;
};

Drawn Extent(const GuardedSurface& s, uint8_t background) {
    Drawn d;
    for (int row = 0; row < s.height(); ++row)
        for (int col = 0; col < s.width(); ++col)
            if (s.At(col, row) != background) {
                d.top = std::min(d.top, row);
                d.bottom = std::max(d.bottom, row);
                d.left = std::min(d.left, col);
                d.right = std::max(d.right, col);
            }
    return d;
}

TEST(Fill, FlatOmitsTheBottomRowAndTexturedIncludesIt) {
    // Screen y from 10 down to -10 on a 64 x 64 surface: rows 22 to 41 flat, 22 to 42 textured.
    const platform::GlobalBlock texture = MakeTexture(32, 32, Grid);
    GuardedSurface surface(64, 64, 1);
    RasterPolygon flat = TexelRect(-5, 5, 10, -10, MODE_FLAT, 0, texture, 32, 32, 77);
    DrawPolygon(surface, flat);
    Drawn d = Extent(surface, 1);
    EXPECT_EQ(d.top, 22);
    EXPECT_EQ(d.bottom, 41);
    EXPECT_EQ(d.left, 27);
    EXPECT_EQ(d.right, 36);
    EXPECT_EQ(surface.Count(77), 10 * 20);
    surface.Clear(1);
    RasterPolygon textured = TexelRect(-5, 5, 10, -10, MODE_TEXTURED, 0, texture, 32, 32);
    DrawPolygon(surface, textured);
    d = Extent(surface, 1);
    EXPECT_EQ(d.top, 22);
    EXPECT_EQ(d.bottom, 42);
    EXPECT_EQ(d.left, 27);
    EXPECT_EQ(d.right, 36);
    // Texel coordinates are the offsets from the top-left pixel.
    for (int row = 22; row <= 42; ++row)
        for (int col = 27; col <= 36; ++col) ASSERT_EQ(surface.At(col, row), Grid(col - 27, row - 22)) << col << "," << row;
    EXPECT_TRUE(surface.GuardsIntact());
}

TEST(DrawPolygon, ModeAndFlagsChooseTheFill) {
    struct Case {
        const char* what;
        int16_t mode;
        uint16_t flags;
        // What pixel (u, v) of the rectangle shows; -1 leaves it unchanged.
        std::function<int(int u, int v)> expect;
    };
    constexpr int kColour = 200, kBackground = 3;
    const auto texel = [](int u, int v) { return int(Checker(u, v)); };
    const Case cases[] = {
        {"flat", MODE_FLAT, 0, [](int, int) { return kColour; }},
        {"opaque draws texel 0", MODE_TEXTURED, 0, texel},
        {"flat object seen from behind is textured", MODE_TEXTURED, 0x6000 | POLY_BACKFACING, texel},
        {"back textured and back stencil: textured", MODE_TEXTURED, 0x7000 | POLY_BACKFACING, texel},
        {"two-sided from behind: colour", MODE_TEXTURED, 0x4000 | POLY_BACKFACING, [](int, int) { return kColour; }},
        {"back stencil: silhouette", MODE_TEXTURED, 0x5000 | POLY_BACKFACING,
         [](int u, int v) { return Checker(u, v) ? kColour : -1; }},
        {"transparent skips 0", MODE_TEXTURED, POLY_TRANSPARENT, [](int u, int v) { return Checker(u, v) ? int(Checker(u, v)) : -1; }},
        {"stencil beats transparent", MODE_TEXTURED, 0x5000 | POLY_BACKFACING | POLY_TRANSPARENT,
         [](int u, int v) { return Checker(u, v) ? kColour : -1; }},
        {"tiled two-sided from behind: colour", MODE_TILED, 0x4000 | POLY_BACKFACING | 0x33, [](int, int) { return kColour; }},
        {"tiled skips 0", MODE_TILED, 0x44, [](int u, int v) { return Checker(u, v) ? int(Checker(u, v)) : -1; }},
        {"other mode: nothing", 3, 0, [](int, int) { return -1; }},
        {"negative mode: nothing", -1, 0, [](int, int) { return -1; }},
    };
    const platform::GlobalBlock texture = MakeTexture(16, 16, Checker);
    for (const Case& c : cases) {
        GuardedSurface surface(32, 32, kBackground);
        RasterPolygon r = TexelRect(-8, 4, 8, -3, c.mode, c.flags, texture, 16, 16, kColour);
        DrawPolygon(surface, r);
        // Screen (-8, 8) is surface column 8, row 8; the textured fill covers 12 columns and 12 rows.
        for (int v = 0; v < 11; ++v)
            for (int u = 0; u < 12; ++u) {
                const int expected = c.expect(u, v);
                ASSERT_EQ(surface.At(8 + u, 8 + v), expected < 0 ? kBackground : expected)
                    << c.what << " at texel " << u << "," << v;
            }
        EXPECT_TRUE(surface.GuardsIntact()) << c.what;
    }
}

TEST(DrawPolygon, TilingExponentsMaskTheTexelCoordinates) {
    const platform::GlobalBlock texture = MakeTexture(32, 32, Grid);
    struct Case {
        uint16_t exponents;
        int umask, vmask;
    };
    for (Case c : {Case{0x00, 0, 0}, Case{0x33, 7, 7}, Case{0x21, 3, 1}, Case{0xF0, 0x7FFF, 0}}) {
        GuardedSurface surface(64, 64, 1);
        RasterPolygon r = TexelRect(-10, 10, 10, -10, MODE_TILED, c.exponents, texture, 32, 32);
        DrawPolygon(surface, r);
        const TileMasks masks = TileMasksOf(c.exponents);
        EXPECT_EQ(masks.U, uint32_t(c.umask));
        EXPECT_EQ(masks.V, uint32_t(c.vmask));
        for (int v = 0; v <= 20; ++v)
            for (int u = 0; u < 20; ++u)
                ASSERT_EQ(surface.At(22 + u, 22 + v), Grid(u & c.umask, v & c.vmask)) << c.exponents << " " << u << "," << v;
    }
    // The masks belong to the polygon: an untiled polygon drawn after a tiled one is not masked.
    GuardedSurface surface(64, 64, 1);
    RasterPolygon tiled = TexelRect(-10, 10, 10, -10, MODE_TILED, 0x11, texture, 32, 32);
    DrawPolygon(surface, tiled);
    RasterPolygon plain = TexelRect(-10, 10, 10, -10, MODE_TEXTURED, 0, texture, 32, 32);
    DrawPolygon(surface, plain);
    for (int v = 0; v <= 20; ++v)
        for (int u = 0; u < 20; ++u) ASSERT_EQ(surface.At(22 + u, 22 + v), Grid(u, v)) << u << "," << v;
}

TEST(FillTexturedPolygon, ASpanOfOnePixelStepUsesTheWholeEdgeDifference) {
    // Left x 0.9 px, right x 2.1 px: pixels 0 and 1, n = (1.2 + 0.5) >> 0 = 1, so du = ur - ul.
    const platform::GlobalBlock texture = MakeTexture(16, 16, Grid);
    GuardedSurface surface(16, 16, 1);
    RasterPolygon r{};
    r.Visible = 1;
    r.Mode = MODE_TEXTURED;
    r.YTop = 1;
    r.YBottom = 0;
    r.LeftX = int32_t(0.9 * kPx);
    r.RightX = int32_t(2.1 * kPx);
    r.LeftW = r.RightW = kOneOverW;
    r.RightU = 5 * kPx;
    r.LeftBreak[0] = r.RightBreak[0] = 0;
    r.Texture = texture.get();
    r.TextureWidth = r.TextureHeight = 16;
    DrawPolygon(surface, r);
    EXPECT_EQ(surface.At(8, 7), Grid(0, 0));
    EXPECT_EQ(surface.At(9, 7), Grid(5, 0));
    EXPECT_EQ(surface.At(10, 7), 1);
    EXPECT_EQ(surface.At(8, 8), Grid(0, 0));  // the row YBottom
    EXPECT_EQ(surface.At(9, 8), Grid(5, 0));
}

// DrawTexturedSpan on row 0 of a 16 x 4 surface, from screen x = -8 (column 0).
struct SpanCase {
    int32_t u, v, w, du, dv, dw;
    int16_t x0 = -8, x1 = 8;
    int32_t dest = 0;
};

void DrawSpan(const FrameSurfaceRecord& surface, const SpanCase& c, const platform::GlobalBlock& texture,
              int16_t stride, int16_t height, int16_t mode = SPAN_OPAQUE) {
    SpanParams p{};
    p.Stride = stride;
    p.SpanMode = mode;
    p.Colour = 250;
    p.Texels = texture.as<uint8_t>();
    p.LastIndex = uint32_t(stride * height - 1);
    DrawTexturedSpan(surface, p, c.dest, c.x0, c.x1, c.u, c.v, c.w, c.du, c.dv, c.dw);
}

TEST(DrawTexturedSpan, DividesExactlyAtEveryPixel) {
    const platform::GlobalBlock texture = MakeTexture(16, 16, Grid);
    GuardedSurface surface(16, 4, 1);
    // w = (k + 1) 2^28: q = (k + 1) 2^18 and tu = 1000000 / q = 3, 1, 1, 0, 0, ...
    DrawSpan(surface, {1000000, 0, kOneOverW, 0, 0, kOneOverW, -8, -3}, texture, 16, 16);
    const int expected[5] = {3, 1, 1, 0, 0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(surface.At(k, 0), Grid(expected[k], 0)) << k;
    EXPECT_EQ(surface.At(5, 0), 1);
    // Unsigned: u = -1 is a huge column, outside the texture, so the pixel stays.
    surface.Clear(1);
    DrawSpan(surface, {-1, 0, kOneOverW, 0, 0, 0, -8, -7}, texture, 16, 16);
    EXPECT_EQ(surface.At(0, 0), 1);
    // v picks the row: tv 2 with stride 16.
    DrawSpan(surface, {3 * kPx, 2 * kPx, kOneOverW, kPx, 0, 0, -8, -6}, texture, 16, 16);
    EXPECT_EQ(surface.At(0, 0), Grid(3, 2));
    EXPECT_EQ(surface.At(1, 0), Grid(4, 2));
}

// The division through doubles gives the integer quotient where rounding would be nearest to going
// wrong: numerators just below, at and above a multiple of the divisor, the largest numerators and
// divisors (the fill's divisors stay below 2^22, the quotient holds for any), and many at random.
TEST(Quotient, IsTheIntegerQuotientForEvery32BitPair) {
    std::vector<uint32_t> divisors = {1, 2, 3, 5, 7, 10, 255, 1023, 1024, 1025, 65535, 65536, 65537, 999983,
                                      (1u << 21) - 1, 1u << 21, (1u << 22) - 1, 1u << 22, 0x7FFFFFFFu, 0x80000000u,
                                      0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    std::mt19937 random(4);
    for (int i = 0; i < 40; ++i) divisors.push_back(random() >> (random() % 32) | 1u);
    for (uint32_t d : divisors) {
        std::vector<uint64_t> numerators = {0, 1, d - 1u, d, d + 1u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u};
        const uint64_t most = 0xFFFFFFFFu / d;  // the largest quotient
        for (uint64_t k : {uint64_t(1), uint64_t(2), most / 2, most - 1, most, most + 1, uint64_t(random() % (most + 1))})
            for (int64_t off : {-1, 0, 1}) numerators.push_back(k * d + uint64_t(off));
        for (uint64_t n : numerators) {
            if (n > 0xFFFFFFFFu) continue;
            ASSERT_EQ(Quotient(uint32_t(n), double(d)), uint32_t(n) / d) << n << " / " << d;
        }
    }
    for (int i = 0; i < 1000000; ++i) {
        const uint32_t n = random(), d = (random() >> (random() % 32)) | 1u;
        ASSERT_EQ(Quotient(n, double(d)), n / d) << n << " / " << d;
    }
}

TEST(DrawTexturedSpan, OnlyTheWholeTextureBoundsApply) {
    const platform::GlobalBlock texture = MakeTexture(8, 4, Grid);
    GuardedSurface surface(16, 4, 1);
    // u = 7, 8, 9 on row 0: column 8 is texel (0, 1), column 9 texel (1, 1).
    DrawSpan(surface, {7 * kPx, 0, kOneOverW, kPx, 0, 0, -8, -5}, texture, 8, 4);
    EXPECT_EQ(surface.At(0, 0), Grid(7, 0));
    EXPECT_EQ(surface.At(1, 0), Grid(0, 1));
    EXPECT_EQ(surface.At(2, 0), Grid(1, 1));
    // Last row: index 31 is the last texel, 32 and on (the block's spare row) are not read.
    surface.Clear(1);
    DrawSpan(surface, {6 * kPx, 3 * kPx, kOneOverW, kPx, 0, 0, -8, -4}, texture, 8, 4);
    EXPECT_EQ(surface.At(0, 0), Grid(6, 3));
    EXPECT_EQ(surface.At(1, 0), Grid(7, 3));
    EXPECT_EQ(surface.At(2, 0), 1);
    EXPECT_EQ(surface.At(3, 0), 1);
}

TEST(DrawTexturedSpan, ADivisorOfZeroLeavesThePixel) {
    const platform::GlobalBlock texture = MakeTexture(16, 16, Grid);
    GuardedSurface surface(16, 4, 1);
    // w falls by 512 a pixel from 2048: q = 2, 1, 1, 0, 0, then huge once w is below 0 (unsigned).
    DrawSpan(surface, {4, 0, 2048, 0, 0, -512, -8, 0}, texture, 16, 16);
    const int expected[8] = {Grid(2, 0), Grid(4, 0), Grid(4, 0), 1, 1, Grid(0, 0), Grid(0, 0), Grid(0, 0)};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(surface.At(k, 0), expected[k]) << k;
    // And w wrapping through zero from below: 0xFFFFFC00 + 1024 k.
    surface.Clear(1);
    DrawSpan(surface, {0, 0, int32_t(0xFFFFFC00u), 0, 0, 1024, -8, -4}, texture, 16, 16);
    EXPECT_EQ(surface.At(0, 0), Grid(0, 0));
    EXPECT_EQ(surface.At(1, 0), 1);
    EXPECT_EQ(surface.At(2, 0), Grid(0, 0));
}

TEST(DrawTexturedSpan, PixelsOutsideTheSurfaceAreSkippedButStillAdvance) {
    const platform::GlobalBlock texture = MakeTexture(64, 4, Grid);
    // The same span on a wide surface and on a narrow one: the narrow one shows the middle part.
    GuardedSurface wide(64, 4, 1);
    DrawSpan(wide, {0, 0, kOneOverW, kPx, 0, 0, -20, 20, 0 + 12}, texture, 64, 4);
    std::vector<uint8_t> row(64);
    for (int c = 0; c < 64; ++c) row[size_t(c)] = wide.At(c, 0);
    {
        GuardedSurface narrow(16, 4, 1);
        DrawSpan(narrow, {0, 0, kOneOverW, kPx, 0, 0, -20, 20, -12}, texture, 64, 4);
        for (int c = 0; c < 16; ++c) EXPECT_EQ(narrow.At(c, 0), row[size_t(c + 24)]) << c;
        // Nothing spills over the right edge into the next row.
        for (int c = 0; c < 16; ++c) EXPECT_EQ(narrow.At(c, 1), 1) << c;
        EXPECT_TRUE(narrow.GuardsIntact());
        // A destination before the surface's first byte: only the pixels that land inside are written.
        narrow.Clear(1);
        DrawSpan(narrow, {0, 0, kOneOverW, kPx, 0, 0, -8, 8, -4}, texture, 64, 4);
        for (int c = 0; c < 12; ++c) EXPECT_EQ(narrow.At(c, 0), Grid(c + 4, 0)) << c;
        EXPECT_TRUE(narrow.GuardsIntact());
    }
}

TEST(Fill, APolygonBiggerThanTheSurfaceCoversItAndNothingElse) {
    const platform::GlobalBlock texture = MakeTexture(16, 16, Grid);
    for (int16_t mode : {MODE_FLAT, MODE_TILED}) {
        GuardedSurface surface(16, 8, 1);
        RasterPolygon r = TexelRect(-3000, 5000, 4000, -2000, mode, 0x44, texture, 16, 16, 99);
        DrawPolygon(surface, r);
        EXPECT_EQ(surface.Count(1), 0) << mode;
        EXPECT_TRUE(surface.GuardsIntact()) << mode;
    }
}

TEST(Fill, TheRowBelowTheSurfaceIsNotWritten) {
    // Touching the bottom plane: the textured fill's last row would be row Hs.
    const platform::GlobalBlock texture = MakeTexture(16, 16, Grid);
    GuardedSurface surface(16, 8, 1);
    RasterPolygon r = TexelRect(-8, 8, 0, -4, MODE_TEXTURED, 0, texture, 16, 16);
    DrawPolygon(surface, r);
    EXPECT_NE(surface.At(0, 7), 1);
    EXPECT_NE(surface.At(15, 4), 1);
    EXPECT_EQ(surface.At(0, 3), 1);
    EXPECT_TRUE(surface.GuardsIntact());
}

TEST(DrawPolygon, YieldsOncePerPolygonWhetherVisibleOrNot) {
    int yields = 0;
    platform::SetYieldHook([&] { ++yields; });
    GuardedSurface surface(16, 8, 1);
    RasterPolygon hidden{};
    DrawPolygon(surface, hidden);
    const platform::GlobalBlock texture = MakeTexture(16, 16, Grid);
    RasterPolygon shown = TexelRect(-2, 2, 2, -2, MODE_TEXTURED, 0, texture, 16, 16);
    DrawPolygon(surface, shown);
    platform::SetYieldHook(nullptr);
    EXPECT_EQ(yields, 2);
    EXPECT_EQ(surface.Count(1), 16 * 8 - 4 * 5);
}

}  // namespace
}  // namespace klvr
