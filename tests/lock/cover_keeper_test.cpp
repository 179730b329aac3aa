// The cover keeper on made-up events: what another client does to the cover, or beside it, and
// what the lock is told to do about it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lock/cover_keeper.h"

namespace {

using klvr::lock::CoverEvent;
using klvr::lock::CoverKeeper;
using klvr::lock::Rect;
using namespace klvr::lock;

constexpr WindowId kParent = 1, kCover = 10, kBelow = 20, kOther = 30, kStranger = 99;
constexpr Rect kScreen{0, 0, 800, 600};

CoverKeeper Keeper() { return CoverKeeper(kParent, kCover, kScreen, {kBelow, kCover}); }

CoverEvent Bordered(CoverEvent e, int border) {
    e.border = border;
    return e;
}

CoverEvent Event(CoverEvent::Kind kind, WindowId window, WindowId parent = kParent, WindowId above = 0,
                 Rect rect = kScreen) {
    CoverEvent e;
    e.kind = kind;
    e.window = window;
    e.parent = parent;
    e.above = above;
    e.rect = rect;
    return e;
}

struct Case {
    const char* attack;
    std::vector<CoverEvent> before;  // what happened first, answered as it came
    CoverEvent event;
    uint32_t actions;
};

TEST(CoverKeeperTest, EveryChangeToTheCoverIsUndone) {
    const Case cases[] = {
        {"reparented into another window", {}, Event(CoverEvent::Reparented, kCover, kStranger), kReparent | kMap | kRaise | kGeometry},
        {"back in its parent, but elsewhere", {}, Event(CoverEvent::Reparented, kCover, kParent, 0, {5, 5, 0, 0}), kMap | kRaise | kGeometry},
        {"unmapped", {}, Event(CoverEvent::Unmapped, kCover), kMap | kRaise},
        {"destroyed", {}, Event(CoverEvent::Destroyed, kCover), kRecreate},
        {"moved", {}, Event(CoverEvent::Configured, kCover, kParent, kBelow, {10, 0, 800, 600}), kGeometry},
        {"resized", {}, Event(CoverEvent::Configured, kCover, kParent, kBelow, {0, 0, 400, 600}), kGeometry},
        {"given a border", {}, Bordered(Event(CoverEvent::Configured, kCover, kParent, kBelow), 50), kGeometry},
        {"its own repair heard back", {}, Event(CoverEvent::Configured, kCover, kParent, kBelow), kNone},
        {"lowered under a mapped window", {Event(CoverEvent::Mapped, kBelow)},
         Event(CoverEvent::Configured, kCover, kParent, 0), kRaise},
        {"lowered under an unmapped window", {}, Event(CoverEvent::Configured, kCover, kParent, 0), kNone},
        {"shaped", {}, Event(CoverEvent::Shaped, kCover), kClearShape},
        {"the screen grew", {}, Event(CoverEvent::ScreenSized, 0, 0, 0, {0, 0, 1024, 768}), kGeometry | kResizeInside},
        {"the screen kept its size", {}, Event(CoverEvent::ScreenSized, 0, 0, 0, kScreen), kNone},
        {"focus taken", {}, Event(CoverEvent::FocusLost, kCover), kFocus},
        {"a grab let go", {}, Event(CoverEvent::GrabLost, 0), kRegrab},
        {"a new window mapped over it", {Event(CoverEvent::Created, kOther)}, Event(CoverEvent::Mapped, kOther), kRaise},
        {"a window raised over it", {Event(CoverEvent::Mapped, kBelow)},
         Event(CoverEvent::Configured, kBelow, kParent, kCover, {0, 0, 10, 10}), kRaise},
        {"a window circulated to the top", {Event(CoverEvent::Mapped, kBelow)},
         [] { CoverEvent e = Event(CoverEvent::Circulated, kBelow); e.onTop = true; return e; }(), kRaise},
        {"a window circulated to the bottom", {Event(CoverEvent::Mapped, kBelow)},
         [] { CoverEvent e = Event(CoverEvent::Circulated, kBelow); e.onTop = false; return e; }(), kNone},
        {"a new window put under it, then mapped",
         {Event(CoverEvent::Created, kOther), Event(CoverEvent::Configured, kOther, kParent, 0, {0, 0, 5, 5})},
         Event(CoverEvent::Mapped, kOther), kNone},
        {"a window reparented into its parent, then mapped", {Event(CoverEvent::Reparented, kOther, kParent)},
         Event(CoverEvent::Mapped, kOther), kRaise},
        {"a window of another parent configured", {}, Event(CoverEvent::Configured, kStranger, kStranger, 0), kNone},
        {"another window destroyed", {Event(CoverEvent::Mapped, kBelow)}, Event(CoverEvent::Destroyed, kBelow), kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        CoverKeeper keeper = Keeper();
        uint64_t now = 1000000;
        for (const CoverEvent& e : c.before) keeper.Heard(e, now++);
        EXPECT_EQ(keeper.Heard(c.event, now), c.actions);
    }
}

// After a raise the cover is taken to be on top: the events before the server's answer spend no
// more raises; a window that really is above it again is raised over again.
TEST(CoverKeeperTest, ARaiseIsTakenAsDoneUntilAWindowComesAboveAgain) {
    CoverKeeper keeper = Keeper();
    keeper.Heard(Event(CoverEvent::Created, kOther), 1);
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Mapped, kOther), 2), kRaise);
    EXPECT_FALSE(keeper.Covered());
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Configured, kCover, kParent, kOther), 3), kNone);  // the raise heard back
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Configured, kOther, kParent, kCover, {0, 0, 9, 9}), 4), kRaise);
    EXPECT_EQ(keeper.Raises(), 2u);
}

// Windows mapped before the lock began count from the start: lowered under one, the cover rises.
TEST(CoverKeeperTest, WindowsMappedBeforeTheStartCount) {
    CoverKeeper keeper(kParent, kCover, kScreen, {kBelow, kOther, kCover}, {kOther});
    EXPECT_FALSE(keeper.Covered());
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Configured, kCover, kParent, kBelow), 1), kRaise);
    CoverKeeper unmapped(kParent, kCover, kScreen, {kBelow, kOther, kCover});
    EXPECT_EQ(unmapped.Heard(Event(CoverEvent::Configured, kCover, kParent, kBelow), 1), kNone);
}

// A cover made again after it was destroyed is the one kept from then on.
TEST(CoverKeeperTest, ANewCoverIsKeptInstead) {
    CoverKeeper keeper = Keeper();
    keeper.Heard(Event(CoverEvent::Mapped, kBelow), 1);
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Destroyed, kCover), 2), kRecreate);
    EXPECT_TRUE(keeper.Covered());
    keeper.Replaced(11);
    EXPECT_EQ(keeper.Cover(), 11u);
    EXPECT_FALSE(keeper.Covered());
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Unmapped, 11), 3), kMap | kRaise);
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Unmapped, kCover), 4), kNone);  // the old one is no concern
}

// A window that raises itself whenever it is covered: eight raises at once, then one each quarter
// second, held back raises coming from Due; never more.
TEST(CoverKeeperTest, RaisesAgainstASelfRaisingWindowKeepAPace) {
    CoverKeeper keeper = Keeper();
    keeper.Heard(Event(CoverEvent::Created, kOther), 0);
    keeper.Heard(Event(CoverEvent::Mapped, kOther), 0);  // raise 1
    int raises = 1;
    const uint64_t start = 1000000, end = start + 2000000;
    for (uint64_t now = start; now < end; now += 1000) {
        // It answers every raise of ours at once.
        uint32_t actions = keeper.Due(now);
        if (!keeper.Covered() || actions)
            actions |= keeper.Heard(Event(CoverEvent::Configured, kOther, kParent, kCover, {0, 0, 9, 9}), now);
        raises += (actions & kRaise) != 0;
    }
    EXPECT_EQ(uint32_t(raises), keeper.Raises());
    // Eight at once, then four a second for two seconds.
    EXPECT_GE(raises, 8 + 7);
    EXPECT_LE(raises, 8 + 9);
    EXPECT_NE(keeper.NextDue(), 0u);  // it is still above: a raise waits
}

// With the cover in the Composite overlay window, what another client does to the overlay itself
// is undone on it; what the lock's own repairs echo back asks nothing more.
TEST(CoverKeeperTest, EveryChangeToTheOverlayIsUndone) {
    constexpr WindowId kRoot = 2;
    auto onTop = [](CoverEvent e, bool top) {
        e.onTop = top;
        return e;
    };
    const Case cases[] = {
        {"unmapped", {}, Event(CoverEvent::Unmapped, kParent, kRoot), kParentMap},
        {"reparented into another window", {}, Event(CoverEvent::Reparented, kParent, kStranger),
         kParentReparent | kParentMap | kParentGeometry | kParentRaise},
        {"back on the root, where it was", {}, Event(CoverEvent::Reparented, kParent, kRoot, 0, {0, 0, 0, 0}), kNone},
        {"back on the root, elsewhere", {}, Event(CoverEvent::Reparented, kParent, kRoot, 0, {5, 0, 0, 0}), kParentGeometry},
        {"lowered", {}, onTop(Event(CoverEvent::Configured, kParent, kRoot, 0), false), kParentRaise},
        {"moved, still on top", {}, onTop(Event(CoverEvent::Configured, kParent, kRoot, kOther, {400, 300, 800, 600}), true),
         kParentGeometry},
        {"given a border", {}, onTop(Bordered(Event(CoverEvent::Configured, kParent, kRoot, kOther), 50), true),
         kParentGeometry},
        {"its own raise heard back", {}, onTop(Event(CoverEvent::Configured, kParent, kRoot, kOther), true), kNone},
        {"circulated to the bottom", {}, onTop(Event(CoverEvent::Circulated, kParent, kRoot), false), kParentRaise},
        {"shaped", {}, Event(CoverEvent::Shaped, kParent), kParentClearShape},
        {"destroyed", {}, Event(CoverEvent::Destroyed, kParent), kNewParent},
        // The server does not resize the overlay window with the screen.
        {"the screen grew", {}, Event(CoverEvent::ScreenSized, 0, 0, 0, {0, 0, 1600, 1200}),
         kGeometry | kResizeInside | kParentGeometry},
        {"the screen grew, the overlay heard at its old size", {Event(CoverEvent::ScreenSized, 0, 0, 0, {0, 0, 1600, 1200})},
         onTop(Event(CoverEvent::Configured, kParent, kRoot, kOther, kScreen), true), kParentGeometry},
        {"the screen kept its size", {}, Event(CoverEvent::ScreenSized, 0, 0, 0, kScreen), kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        CoverKeeper keeper(kParent, kCover, kScreen, {kBelow, kCover}, {}, kRoot);
        uint64_t now = 1000000;
        for (const CoverEvent& e : c.before) keeper.Heard(e, now++);
        EXPECT_EQ(keeper.Heard(c.event, now), c.actions);
    }
    // On the root (no Composite) the parent is the root, and its events are the screen's.
    CoverKeeper onRoot(kRoot, kCover, kScreen, {kBelow, kCover}, {}, kRoot);
    EXPECT_EQ(onRoot.Heard(Event(CoverEvent::Unmapped, kRoot, 0), 1), kNone);
}

// A burst of windows beside the cover: each is placed where the server put it, and the cover's own
// changes after them are answered as with none.
TEST(CoverKeeperTest, ABurstOfWindowsBesideTheCoverKeepsItsOrder) {
    CoverKeeper keeper = Keeper();
    constexpr WindowId kFirst = 1000, kCount = 20000;
    uint64_t now = 1000000;
    for (WindowId w = kFirst; w < kFirst + kCount; ++w) keeper.Heard(Event(CoverEvent::Created, w), now);
    // Every other one put under the cover, then all mapped: only those left above it count.
    for (WindowId w = kFirst; w < kFirst + kCount; w += 2)
        keeper.Heard(Event(CoverEvent::Configured, w, kParent, 0, {0, 0, 1, 1}), now);
    for (WindowId w = kFirst; w < kFirst + kCount; w += 2)
        EXPECT_EQ(keeper.Heard(Event(CoverEvent::Mapped, w), now), kNone) << w;
    EXPECT_FALSE(keeper.Covered());
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Mapped, kFirst + kCount - 1), now), kRaise);  // on top
    EXPECT_FALSE(keeper.Covered());
    // The cover lowered to just above the middle one: the mapped ones over it make it rise.
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Configured, kCover, kParent, kFirst + kCount / 2, kScreen), now += 1000000),
              kRaise);
    // Lowered to just above the lowest: the highest one is mapped, so it rises again.
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Configured, kCover, kParent, kFirst + kCount - 2, kScreen), now += 1000000),
              kRaise);
    // Above the top one, the cover is not raised.
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Configured, kCover, kParent, kFirst + kCount - 1, kScreen), now += 1000000),
              kNone);
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Unmapped, kCover), now += 1000000), kMap | kRaise);
    for (WindowId w = kFirst; w < kFirst + kCount; ++w) keeper.Heard(Event(CoverEvent::Destroyed, w), now);
    EXPECT_FALSE(keeper.Covered());
}

// Inside the Composite overlay window another client's override-redirect window passes the lock's
// redirect; one that comes above the cover is put out of the overlay instead of raced. Without the
// overlay (the cover among the root's windows) it is raised over, as before.
TEST(CoverKeeperTest, AWindowAboveTheCoverInTheOverlayIsPutOut) {
    constexpr WindowId kRoot = 2;
    auto keeper = [] { return CoverKeeper(kParent, kCover, kScreen, {kBelow, kCover}, {}, kRoot); };
    const Case cases[] = {
        {"made and mapped", {Event(CoverEvent::Created, kOther)}, Event(CoverEvent::Mapped, kOther), kPutOut},
        {"reparented in and mapped", {Event(CoverEvent::Reparented, kOther, kParent)}, Event(CoverEvent::Mapped, kOther),
         kPutOut},
        {"made, put under the cover, mapped",
         {Event(CoverEvent::Created, kOther), Event(CoverEvent::Configured, kOther, kParent, 0, {0, 0, 5, 5})},
         Event(CoverEvent::Mapped, kOther), kNone},
        {"mapped under the cover, then raised over it",
         {Event(CoverEvent::Created, kOther), Event(CoverEvent::Configured, kOther, kParent, 0, {0, 0, 5, 5}),
          Event(CoverEvent::Mapped, kOther)},
         Event(CoverEvent::Configured, kOther, kParent, kCover, {0, 0, 5, 5}), kPutOut},
        {"mapped under the cover, then circulated to the top",
         {Event(CoverEvent::Created, kOther), Event(CoverEvent::Configured, kOther, kParent, 0, {0, 0, 5, 5}),
          Event(CoverEvent::Mapped, kOther)},
         Event(CoverEvent::Circulated, kOther), kPutOut},
        {"made above but left unmapped, moved", {Event(CoverEvent::Created, kOther)},
         Event(CoverEvent::Configured, kOther, kParent, kCover, {9, 9, 5, 5}), kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        CoverKeeper k = keeper();
        uint64_t now = 1000000;
        for (const CoverEvent& e : c.before) k.Heard(e, now++);
        EXPECT_EQ(k.Heard(c.event, now), c.actions);
        EXPECT_FALSE(k.Covered());
        EXPECT_EQ(k.Raises(), 0u);
        // Its reparent onto the root, heard back, asks nothing more.
        EXPECT_EQ(k.Heard(Event(CoverEvent::Reparented, kOther, kRoot), now + 1), kNone);
    }
    // A window there before the lock (a compositor's) is raised over a few times, then put out too.
    CoverKeeper k = keeper();
    k.Heard(Event(CoverEvent::Mapped, kBelow), 1);
    uint64_t now = 1000000;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(k.Heard(Event(CoverEvent::Configured, kBelow, kParent, kCover, {0, 0, 5, 5}), now += 10), kRaise) << i;
    EXPECT_EQ(k.Heard(Event(CoverEvent::Configured, kBelow, kParent, kCover, {0, 0, 5, 5}), now += 10), kPutOut);
    // The cover on the root: raised over, never put out.
    CoverKeeper onRoot = Keeper();
    onRoot.Heard(Event(CoverEvent::Created, kOther), 1);
    EXPECT_EQ(onRoot.Heard(Event(CoverEvent::Mapped, kOther), 2), kRaise);
}

// Inside the cover stand only the lock's own windows: the drawings' it made and the prompt's it was
// told of. Any other window made in or reparented into the cover or a drawing window is put out.
TEST(CoverKeeperTest, AWindowOfAnotherClientInsideTheCoverIsPutOut) {
    constexpr WindowId kDrawing = 40, kPromptBox = 50;
    struct Inside {
        const char* what;
        std::vector<WindowId> own;
        CoverEvent event;
        uint32_t actions;
    };
    const Inside cases[] = {
        {"made inside the cover", {kDrawing}, Event(CoverEvent::Created, kOther, kCover), kPutOut},
        {"reparented into the cover", {kDrawing}, Event(CoverEvent::Reparented, kOther, kCover), kPutOut},
        {"made inside a drawing window", {kDrawing}, Event(CoverEvent::Created, kOther, kDrawing), kPutOut},
        {"reparented into a drawing window", {kDrawing}, Event(CoverEvent::Reparented, kOther, kDrawing), kPutOut},
        {"the lock's drawing window made", {kDrawing}, Event(CoverEvent::Created, kDrawing, kCover), kNone},
        {"the prompt's named window reparented in", {kDrawing, kPromptBox},
         Event(CoverEvent::Reparented, kPromptBox, kCover), kNone},
        {"a window of the prompt's it never named", {kDrawing}, Event(CoverEvent::Reparented, kPromptBox, kCover),
         kPutOut},
        {"made inside a window of another client", {kDrawing}, Event(CoverEvent::Created, kOther, kStranger), kNone},
    };
    for (const Inside& c : cases) {
        SCOPED_TRACE(c.what);
        CoverKeeper keeper = Keeper();
        for (WindowId w : c.own) keeper.Own(w);
        EXPECT_EQ(keeper.Heard(c.event, 1000000), c.actions);
        EXPECT_FALSE(keeper.Covered());
    }
    // The prompt gone, the id it named is no longer the lock's.
    CoverKeeper keeper = Keeper();
    keeper.Own(kPromptBox);
    EXPECT_TRUE(keeper.Owns(kPromptBox));
    keeper.Disown(kPromptBox);
    EXPECT_EQ(keeper.Heard(Event(CoverEvent::Reparented, kPromptBox, kCover), 1), kPutOut);
}

TEST(CoverKeeperTest, MonitorsFollowTheScreen) {
    CoverKeeper keeper = Keeper();
    ASSERT_EQ(keeper.Monitors().size(), 1u);
    EXPECT_EQ(keeper.Monitors()[0], kScreen);
    keeper.Heard(Event(CoverEvent::ScreenSized, 0, 0, 0, {0, 0, 1280, 1024}), 1);
    EXPECT_EQ(keeper.Screen(), (Rect{0, 0, 1280, 1024}));
    EXPECT_EQ(keeper.Monitors()[0], (Rect{0, 0, 1280, 1024}));
}

}  // namespace
