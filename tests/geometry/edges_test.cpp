// Edge set-up: conversion to fixed point, merging, the top vertex, both sides' segments and offsets.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "geometry/edges.h"
#include "helpers.h"

namespace klvr {
namespace {

using testing::ScreenPolygon;

constexpr int32_t kPx = 1 << 18;     // one pixel in x
constexpr int32_t kHalf = 0x20000;   // half a pixel

RasterPolygon Front(const ClipPolygon& clip) {
    RasterPolygon r{};
    r.Visible = 2;
    SetupEdgesFront(r, clip);
    return r;
}

RasterPolygon Back(const ClipPolygon& clip) {
    RasterPolygon r{};
    r.Visible = 2;
    r.Flags = POLY_BACKFACING;
    SetupEdges(r, clip);
    return r;
}

TEST(SetupEdges, RowsRoundHalfAwayFromZeroInExtendedPrecision) {
    struct Case {
        double y;
        int16_t row;
    };
    // 0.49999999999999994 + 0.5 rounds to 1 in double arithmetic but stays below 1 in extended precision.
    for (Case c : {Case{2.5, 3}, Case{-2.5, -3}, Case{0.4, 0}, Case{-0.4, 0}, Case{2.49, 2}, Case{-7.5, -8},
                   Case{0.49999999999999994, 0}, Case{-0.49999999999999994, 0}, Case{1e-300, 0}}) {
        // A triangle from row 20 down to the row under test.
        const RasterPolygon r = Front(ScreenPolygon({{0, 20}, {10, c.y}, {-10, c.y}}));
        EXPECT_EQ(r.YTop, 20) << c.y;
        EXPECT_EQ(r.YBottom, c.row) << c.y;
    }
}

TEST(SetupEdges, FixedPointValuesTruncateTowardZeroAndKeepTheLow32Bits) {
    // x = -0.1 px: -26214.4 truncates to -26214, not -26215.
    RasterPolygon r = Front(ScreenPolygon({{-0.1, 10, 1.5, -2.25, 0.75}, {5, -10}, {-5, -10}}));
    EXPECT_EQ(r.RightX, -26214 + kHalf);
    EXPECT_EQ(r.RightU, int32_t(1.5 * kPx));
    EXPECT_EQ(r.RightV, int32_t(-2.25 * kPx));
    EXPECT_EQ(r.RightW, int32_t(0.75 * 268435456.0));
    // 8192 px is 2^31 in 14.18 form: the low 32 bits read as -2^31.
    r = Front(ScreenPolygon({{8192, 10}, {8200, -10}, {8190, -10}}));
    EXPECT_EQ(r.RightX, int32_t(uint32_t(0x80000000u) + uint32_t(kHalf)));
    // 3 x 2^32 + 5 px: only the low 32 bits of the 64-bit integer count.
    r = Front(ScreenPolygon({{(3.0 * 4294967296.0 + 5.0) / kPx, 10}, {1, -10}, {-1, -10}}));
    EXPECT_EQ(r.RightX, 5 + kHalf);
}

TEST(SetupEdges, AHorizontalTopEdgeStartsEachSideAtItsOwnTopVertex) {
    // Clockwise on the screen (y up): top left, top right, bottom.
    const RasterPolygon r = Front(ScreenPolygon({{-10, 10, 1}, {10, 10, 2}, {0, -10, 3}}));
    EXPECT_EQ(r.YTop, 10);
    EXPECT_EQ(r.YBottom, -10);
    EXPECT_EQ(r.RightX, 10 * kPx + kHalf);
    EXPECT_EQ(r.RightU, 2 * kPx);
    EXPECT_EQ(r.LeftX, -10 * kPx);
    EXPECT_EQ(r.LeftU, 1 * kPx);
    EXPECT_EQ(r.RightBreak[0], -10);
    EXPECT_EQ(r.LeftBreak[0], -10);
    EXPECT_EQ(r.RightStepX[0], (0 - 10 * kPx) / 20);
    EXPECT_EQ(r.LeftStepX[0], (0 + 10 * kPx) / 20);
    EXPECT_EQ(r.RightStepU[0], (3 * kPx - 2 * kPx) / 20);
    EXPECT_EQ(r.LeftStepU[0], (3 * kPx - 1 * kPx) / 20);
}

TEST(SetupEdges, ASingleTopVertexGetsTheOffsetOnBothSidesInFrontAndOnNeitherBehind) {
    const ClipPolygon clockwise = ScreenPolygon({{0, 10}, {10, -10}, {-10, -10}});
    const RasterPolygon front = Front(clockwise);
    EXPECT_EQ(front.RightX, kHalf);
    EXPECT_EQ(front.LeftX, kHalf);
    EXPECT_EQ(front.RightStepX[0], 10 * kPx / 20);
    EXPECT_EQ(front.LeftStepX[0], -10 * kPx / 20);
    // Seen from behind the same screen order turns the other way: the forward chain is the left side.
    const RasterPolygon back = Back(ScreenPolygon({{0, 10}, {-10, -10}, {10, -10}}));
    EXPECT_EQ(back.LeftX, 0);
    EXPECT_EQ(back.RightX, 0);
    EXPECT_EQ(back.LeftStepX[0], -10 * kPx / 20);
    EXPECT_EQ(back.RightStepX[0], 10 * kPx / 20);
}

TEST(SetupEdges, BehindATopEdgeStartsAtItsLeftVertexAndGivesTheRightOneTheOffset) {
    // Counter-clockwise: top right, top left, bottom. Ties on the top row go to the smallest x.
    const RasterPolygon r = Back(ScreenPolygon({{10, 10, 2}, {-10, 10, 1}, {0, -10, 3}}));
    EXPECT_EQ(r.LeftX, -10 * kPx);
    EXPECT_EQ(r.LeftU, 1 * kPx);
    EXPECT_EQ(r.RightX, 10 * kPx + kHalf);
    EXPECT_EQ(r.RightU, 2 * kPx);
    EXPECT_EQ(r.LeftStepX[0], 10 * kPx / 20);
    EXPECT_EQ(r.RightStepX[0], -10 * kPx / 20);
}

TEST(SetupEdges, SegmentsEndAtTheirBreakRowsDownToTheBottom) {
    // A clockwise pentagon: right side top -> (20, 0) -> (10, -20); left side top -> (-20, 5) -> (-10, -20).
    const RasterPolygon r = Front(ScreenPolygon({{0, 20}, {20, 0}, {10, -20}, {-10, -20}, {-20, 5}}));
    EXPECT_EQ(r.YTop, 20);
    EXPECT_EQ(r.YBottom, -20);
    EXPECT_EQ(r.RightBreak[0], 0);
    EXPECT_EQ(r.RightBreak[1], -20);
    EXPECT_EQ(r.RightStepX[0], 20 * kPx / 20);
    EXPECT_EQ(r.RightStepX[1], -10 * kPx / 20);
    // The bottom edge (10, -20) - (-10, -20) is not part of either side.
    EXPECT_EQ(r.LeftBreak[0], 5);
    EXPECT_EQ(r.LeftBreak[1], -20);
    EXPECT_EQ(r.LeftStepX[0], -20 * kPx / 15);
    EXPECT_EQ(r.LeftStepX[1], 10 * kPx / 25);
}

TEST(SetupEdges, AZeroHeightSegmentAtTheTopStoresItsPlainDifference) {
    // Front variant, counter-clockwise order: the forward chain first runs along the top row.
    const RasterPolygon r = Front(ScreenPolygon({{10, 10}, {-10, 10}, {0, -10}}));
    EXPECT_EQ(r.RightX, 10 * kPx + kHalf);
    EXPECT_EQ(r.RightBreak[0], 10);
    EXPECT_EQ(r.RightStepX[0], -20 * kPx);
    EXPECT_EQ(r.RightBreak[1], -10);
    EXPECT_EQ(r.RightStepX[1], 10 * kPx / 20);
    // The other side starts from a copy of the right start, offset included.
    EXPECT_EQ(r.LeftX, 10 * kPx + kHalf);
    EXPECT_EQ(r.LeftBreak[0], -10);
}

TEST(SetupEdges, APolygonOnOneRowCoversNoRow) {
    const RasterPolygon r = Front(ScreenPolygon({{-10, 3.2}, {10, 3.4}, {0, 2.6}}));
    EXPECT_EQ(r.YTop, 3);
    EXPECT_EQ(r.YBottom, 3);
}

TEST(SetupEdges, ARecordThatIsNotVisibleIsLeftAlone) {
    RasterPolygon r{};
    r.YTop = 77;
    r.YBottom = 12;
    r.LeftX = 5;
    SetupEdges(r, ScreenPolygon({{0, 10}, {10, -10}, {-10, -10}}));
    EXPECT_EQ(r.YTop, 77);
    EXPECT_EQ(r.YBottom, 12);
    EXPECT_EQ(r.LeftX, 5);
}

TEST(SetupEdges, AZeroQuotientTrapCannotHappen) {
    // Rows 40000 and -25535 are 65535 apart: the 16-bit height reads -1, and the u difference is -2^31.
    const RasterPolygon r = Front(ScreenPolygon({{0, 40000, 0}, {1, -25535, -8192}, {-1, -25535, -8192}}));
    EXPECT_EQ(r.YTop, int16_t(40000 - 65536));
    EXPECT_EQ(r.RightStepU[0], INT32_MIN);
}

// --- Merging ---

EdgeList List(std::initializer_list<EdgeVertex> entries) {
    EdgeList list{};
    for (const EdgeVertex& e : entries) list.Entries[list.Count++] = e;
    return list;
}

TEST(MergeVertices, KeepsTheLaterOfTwoEqualPositionsAndDropsALastEqualToTheFirst) {
    EdgeList list = List({{1, 1, 10, 0, 0}, {1, 1, 11, 0, 0}, {5, 1, 12, 0, 0}, {3, -4, 13, 0, 0}, {1, 1, 14, 0, 0}});
    MergeVertices(list);
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Entries[0].u, 11);
    EXPECT_EQ(list.Entries[1].u, 12);
    EXPECT_EQ(list.Entries[2].u, 13);
}

TEST(MergeVertices, ARunOfEqualPositionsBecomesItsLastEntry) {
    EdgeList list = List({{0, 0, 1, 0, 0}, {7, 2, 2, 0, 0}, {7, 2, 3, 0, 0}, {7, 2, 4, 0, 0}, {0, 5, 5, 0, 0}});
    MergeVertices(list);
    ASSERT_EQ(list.Count, 3);
    EXPECT_EQ(list.Entries[1].u, 4);
    // Only x and y count: equal u, v, w alone merge nothing.
    list = List({{0, 0, 1, 1, 1}, {1, 0, 1, 1, 1}, {0, 1, 1, 1, 1}});
    MergeVertices(list);
    EXPECT_EQ(list.Count, 3);
}

TEST(MergeVertices, EqualPositionsMergeToOneVertexOrToNothing) {
    // Two: the pair merges and the survivor, last and first at once, is dropped too.
    EdgeList list = List({{4, 4, 1, 0, 0}, {4, 4, 2, 0, 0}});
    MergeVertices(list);
    EXPECT_EQ(list.Count, 0);
    // Three: the first pair merges, the last equals the first and is dropped, one stays.
    list = List({{4, 4, 1, 0, 0}, {4, 4, 2, 0, 0}, {4, 4, 3, 0, 0}});
    MergeVertices(list);
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.Entries[0].u, 2);
    // Such a polygon is not drawn.
    RasterPolygon r = Front(ScreenPolygon({{1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0}}));
    EXPECT_EQ(r.YTop, r.YBottom);
}

TEST(SetupEdges, TwoVerticesOnTheSamePixelAreMergedBeforeTheTopIsChosen) {
    // (10.000001, 10) and (10.000002, 10) convert to the same 14.18 x: one vertex, the later one's u.
    const RasterPolygon r =
        Front(ScreenPolygon({{-10, 10, 1}, {10.000001, 10, 2}, {10.000002, 10.2, 5}, {0, -10, 3}}));
    EXPECT_EQ(r.RightX, int32_t(10.000002 * kPx) + kHalf);
    EXPECT_EQ(r.RightU, 5 * kPx);
    EXPECT_EQ(r.RightStepU[0], (3 * kPx - 5 * kPx) / 20);
}

}  // namespace
}  // namespace klvr
