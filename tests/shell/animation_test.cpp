// The animation step: view positions, bounces and wraps, zoom swing, strips, pacing of the object
// step, sparkles.
#include <set>
#include <vector>

#include "engine/world.h"
#include "saver_fixture.h"

namespace klvr::testing {
namespace {

// StepAnimation moves the object on the first of these calls, and the other eleven leave it where
// it is.
constexpr int kCallsPerObjectStep = 12;

// ViewPos after each of `steps` object steps.
std::vector<Point16> ObjectSteps(TMyScrnSavWindow& window, int steps) {
    // Expects a window that hasn't been stepped or has finished a whole group of calls; otherwise
    // the groups here don't line up with the object steps.
    std::vector<Point16> positions;
    for (int s = 0; s < steps; ++s) {
        for (int c = 0; c < kCallsPerObjectStep; ++c) window.StepAnimation();
        positions.push_back(window.Animated().State().ViewPos);
    }
    return positions;
}

// Where the position turns back (a maximum or minimum of the sequence), in order.
std::set<int> TurningPoints(const std::vector<int>& v) {
    // The set sorts the values and keeps one of each, so it tells where the turns lie but not how
    // many there were. The first and last positions can't count, as they lack a neighbour.
    std::set<int> turns;
    for (size_t i = 1; i + 1 < v.size(); ++i)
        if ((v[i] > v[i - 1] && v[i] > v[i + 1]) || (v[i] < v[i - 1] && v[i] < v[i + 1])) turns.insert(v[i]);
    return turns;
}

using AnimationTest = SaverTest;

TEST_F(AnimationTest, BouncesAtTheScreenEdges) {
    Settings(std::string(kQuickObject) + "Size=8\n");
    TMyScrnSavWindow& window = Start();
    ASSERT_EQ(window.ObjectWidth(), 194);
    // From 223 the view needs 110 steps to reach 443 and 222 more to reach -1, so 700 steps take
    // in turns at both ends on both axes.
    const auto positions = ObjectSteps(window, 700);
    // The view starts in the middle of the screen: (640 - 194) / 2 = 223 and (480 - 194) / 2 =
    // 143.
    EXPECT_EQ(positions[0].x, 223);
    EXPECT_EQ(positions[0].y, 143);
    EXPECT_EQ(positions[1].x, 225);
    EXPECT_EQ(positions[1].y, 145);
    EXPECT_EQ(window.Animated().State().Bounds[0], 0);
    // Four less than 640 - 194, while the lower bound is exactly 480 - 194 = 286.
    EXPECT_EQ(window.Animated().State().Bounds[1], 442);
    EXPECT_EQ(window.Animated().State().Bounds[2], 0);
    EXPECT_EQ(window.Animated().State().Bounds[3], 286);
    // From odd starting places in steps of two, the view turns at the first place at or past a bound.
    std::vector<int> xs, ys;
    for (const Point16& p : positions) xs.push_back(p.x), ys.push_back(p.y);
    EXPECT_EQ(TurningPoints(xs), (std::set<int>{-1, 443}));
    EXPECT_EQ(TurningPoints(ys), (std::set<int>{-1, 287}));
    ASSERT_TRUE(window.Settings().Object);
}

TEST_F(AnimationTest, WrapsAroundWithoutBounce) {
    Settings("Type=0\nMovement=1 0 1\nAttitude=0 0 0 0\nObjects=1 0\nSize=8\n");
    TMyScrnSavWindow& window = Start();
    // x leaves the screen after 208 further steps and y after 168, so 300 steps wrap each axis
    // once.
    const auto positions = ObjectSteps(window, 300);
    EXPECT_EQ(positions[0].x, 223);
    bool xWrapped = false, yWrapped = false;
    for (size_t i = 1; i < positions.size(); ++i) {
        const int dx = positions[i].x - positions[i - 1].x, dy = positions[i].y - positions[i - 1].y;
        // A difference other than 2 is taken for a wrap and must run from the last place on the
        // screen to one view's width before its edge.
        if (dx != 2) {
            EXPECT_EQ(positions[i - 1].x, 639);  // the next step reaches 641, past 640
            EXPECT_EQ(positions[i].x, -194);
            xWrapped = true;
        }
        if (dy != 2) {
            EXPECT_EQ(positions[i - 1].y, 479);
            EXPECT_EQ(positions[i].y, -194);
            yWrapped = true;
        }
    }
    // Without these flags the test would also pass if no wrap had taken place.
    EXPECT_TRUE(xWrapped);
    EXPECT_TRUE(yWrapped);
}

TEST_F(AnimationTest, ZoomSwingsFrom485To1885AndBack) {
    Settings("Type=0\nMovement=0 1 1\nAttitude=0 0 0 1\nObjects=1 0\n");
    TMyScrnSavWindow& window = Start();
    std::vector<float> zs;
    // One step gives the starting value and two full swings follow, which makes indexes 0 to 224.
    for (int s = 0; s < 1 + 112 * 2; ++s) {
        for (int c = 0; c < kCallsPerObjectStep; ++c) window.StepAnimation();
        zs.push_back(window.TheWorld()->cameras()->z);
    }
    for (int k = 0; k <= 224; ++k) {
        const int inSwing = k % 112;
        // Rises for 56 steps and falls for 56: at k = 60 this is 112 - 60 = 52, so z is 485 + 25 x
        // 52 = 1785. These values are whole numbers that a float holds exactly, so they are
        // compared without a tolerance.
        const int up = inSwing <= 56 ? inSwing : 112 - inSwing;
        ASSERT_EQ(zs[size_t(k)], 485.0f + 25.0f * float(up)) << "object step " << k;
    }
    EXPECT_EQ(zs[56], 1885.0f);
    EXPECT_EQ(zs[112], 485.0f);
}

TEST_F(AnimationTest, ObjectStepsOnCalls1And13And25) {
    Settings(kQuickObject);
    TMyScrnSavWindow& window = Start();
    std::vector<int> stepped;
    // Taken before the first call, because that call already moves the object and must appear in
    // the list.
    Point16 before = window.Animated().State().ViewPos;
    for (int call = 1; call <= 30; ++call) {
        window.StepAnimation();
        if (window.Animated().State().ViewPos.x != before.x || window.Animated().State().ViewPos.y != before.y) stepped.push_back(call);
        before = window.Animated().State().ViewPos;
    }
    EXPECT_EQ(stepped, (std::vector<int>{1, 13, 25}));
}

TEST_F(AnimationTest, OnlyMovingRepresentsTheSameFrameTwoPixelsFurther) {
    Settings(std::string("Type=1\nMovement=1 1 0\nAttitude=0 0 0 0\nObjects=1 0\n"));
    TMyScrnSavWindow& window = Start();
    for (int c = 0; c < kCallsPerObjectStep; ++c) window.StepAnimation();
    // Two pixels less than the view's 194 each way, so the copied square stays inside the view.
    std::vector<uint32_t> first(192 * 192);
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 192; ++x) first[size_t(y) * 192 + x] = Pixel(223 + x, 143 + y);
    // The second step still shows the view where the first did, the third two pixels further.
    for (int c = 0; c < 2 * kCallsPerObjectStep; ++c) window.StepAnimation();
    int lit = 0;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 192; ++x) {
            ASSERT_EQ(Pixel(225 + x, 145 + y), first[size_t(y) * 192 + x]);
            // Counts the pixels that aren't black, since two black squares would also compare
            // equal.
            lit += first[size_t(y) * 192 + x] != 0;
        }
    EXPECT_GT(lit, 1000);  // a cube was drawn
}

struct StripCase {
    Point16 velocity;
    // Pixels that turn black and pixels just beside them that stay as they were.
    std::vector<POINT> black, kept;
};

class StripTest : public SaverTest, public ::testing::WithParamInterface<StripCase> {};

TEST_P(StripTest, BlacksOutTheStripTheViewLeft) {
    Settings(kQuickObject);
    TMyScrnSavWindow& window = Start();
    window.StepAnimation();  // first object step at (223, 143)
    // Uses up the rest of the first group of twelve, so that the single call further down is the
    // second object step.
    for (int c = 1; c < kCallsPerObjectStep; ++c) window.StepAnimation();
    window.Animated().SetVelocity(GetParam().velocity);
    auto& screen = platform::MutableScreen();
    // On white, a pixel that was blacked out can be told from one that was left alone.
    std::fill(screen.pixels.begin(), screen.pixels.end(), 0xFFFFFFu);
    window.StepAnimation();  // second object step: strips, then the frame at (223, 143)
    // For velocity (2, 2) the left strip covers columns 221 and 222, and the top strip rows 141
    // and 142 from column 221 to 418. So (418, 142) is black, while (419, 142) and (300, 140) stay
    // white.
    for (const POINT& p : GetParam().black) EXPECT_EQ(Pixel(p.x, p.y), 0u) << p.x << "," << p.y;
    for (const POINT& p : GetParam().kept) EXPECT_EQ(Pixel(p.x, p.y), 0xFFFFFFu) << p.x << "," << p.y;
}

// View 194 x 194 at (223, 143): strips from x - 2 to x + w + 2, two pixels thick.
INSTANTIATE_TEST_SUITE_P(
    Directions, StripTest,
    ::testing::Values(StripCase{{2, 2},
                                {{221, 143}, {222, 336}, {221, 141}, {418, 142}, {300, 142}},
                                {{220, 200}, {221, 337}, {419, 142}, {300, 140}, {417, 200}, {420, 300}}},
                      StripCase{{-2, -2},
                                {{417, 143}, {418, 336}, {221, 337}, {418, 338}, {300, 338}},
                                {{419, 200}, {416, 140}, {220, 338}, {419, 338}, {300, 339}, {221, 200}}},
                      StripCase{{2, -2},
                                {{221, 143}, {222, 336}, {221, 337}, {418, 338}},
                                {{417, 200}, {300, 142}, {300, 339}, {220, 200}}}));

TEST_F(AnimationTest, ThousandSparkleStepsLeave600DotsAndRestoreEveryPixel) {
    Settings("Objects=0 1\n");
    TMyScrnSavWindow& window = Start();
    ASSERT_EQ(window.MakerCount(), 1);
    for (int i = 0; i < 1000; ++i) window.StepAnimation();
    // One dot is added per call. The numbers fit a ring of 900 slots: 1000 dots end at 1000 - 900
    // = 100, and the oldest 400 have been removed.
    EXPECT_EQ(window.Tail(), 400);
    EXPECT_EQ(window.Head(), 100);
    int live = 0;
    std::vector<uint32_t> expected(640 * 480, 0);
    for (int slot = 0; slot < kThingSlots; ++slot) {
        // The live stretch runs across the end of the ring: 500 slots from 400 up and 100 from the
        // start.
        const bool shouldLive = slot >= 400 || slot < 100;
        EXPECT_EQ(window.Thing(size_t(slot)) != nullptr, shouldLive) << "slot " << slot;
        if (const TScreenThing* t = window.Thing(size_t(slot))) {
            ++live;
            EXPECT_GE(t->x, 0);
            EXPECT_LE(t->x, 640);
            EXPECT_GE(t->y, 0);
            EXPECT_LE(t->y, 480);
            // Dots at the same place combine by exclusive or, so their order doesn't matter and
            // removing one leaves the others' share intact. A coordinate of 640 or 480 is allowed
            // for a dot but lies just off the screen, so it adds nothing here.
            if (t->x < 640 && t->y < 480) expected[size_t(t->y) * 640 + t->x] ^= platform::ToPixel(t->colour);
        }
    }
    EXPECT_EQ(live, 600);
    // The black screen holds the live dots alone: every removed dot gave its pixel back.
    EXPECT_EQ(platform::Screen().pixels, expected);
}

// The C run time's generator, written out for the expected values.
struct Lcg {
    uint32_t state;
    int Next() {
        // The 32-bit state wraps on overflow, and bits 16 to 30 make a draw from 0 to 32767. Seed
        // 7 gives the state 158868340 and the draw 2424.
        state = state * 22695477u + 1u;
        return int((state >> 16) & 0x7FFF);
    }
};

TEST_F(AnimationTest, ADotTakesMakerPlaceAndColourFromRandInThatOrder) {
    Settings("Objects=0 1\n");
    TMyScrnSavWindow& window = Start();
    // Seeded after Start, so draws made during set-up can't shift the sequence.
    platform::srand(7);
    window.StepAnimation();
    Lcg lcg{7};
    // Must be drawn even though its value isn't used, or the later draws would be off by one.
    lcg.Next();  // the maker's choice
    // Scales a draw to 0 to 640 and 0 to 480, both ends included. Declarators are evaluated from
    // left to right, so x takes its draw before y; the colour line relies on the same rule for
    // blue, green and red.
    const int x = lcg.Next() * 641 / 32768, y = lcg.Next() * 481 / 32768;
    const int blue = lcg.Next() * 256 / 32768, green = lcg.Next() * 256 / 32768, red = lcg.Next() * 256 / 32768;
    const TScreenThing& dot = *window.Thing(0);
    EXPECT_EQ(dot.x, x);
    EXPECT_EQ(dot.y, y);
    EXPECT_EQ(dot.colour, RGB(BYTE(red), BYTE(green), BYTE(blue)));
    if (x < 640 && y < 480) {
        EXPECT_EQ(Pixel(x, y), platform::ToPixel(dot.colour));
    }
}

TEST_F(AnimationTest, NoWorldSwitchesTheObjectOffAndSparklesGoOn) {
    Settings("Objects=1 1\nFileName=MISSING.BMP\n");
    TMyScrnSavWindow& window = Start();
    EXPECT_EQ(window.Settings().Object, 0);  // the load failed at set-up
    for (int i = 0; i < 30; ++i) window.StepAnimation();
    // Still 1 after 30 calls: no object step has been made.
    EXPECT_EQ(window.Animated().State().FirstStep, 1);
    // The sparkles advance on each call, without the object's wait of twelve.
    EXPECT_EQ(window.Head(), 30);
}

}  // namespace
}  // namespace klvr::testing
