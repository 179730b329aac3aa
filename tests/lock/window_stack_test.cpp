// The stacking order the cover keeper keeps, against a plain list doing the same moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lock/window_stack.h"

namespace {

using klvr::lock::WindowId;
using klvr::lock::WindowStack;

// What the stack must say: a vector, bottom first, with the same rules.
struct Plain {
    struct Entry {
        WindowId id;
        bool mapped;
    };
    std::vector<Entry> v;
    std::vector<Entry>::iterator Find(WindowId id) {
        return std::find_if(v.begin(), v.end(), [id](const Entry& e) { return e.id == id; });
    }
    void Remove(WindowId id) {
        if (auto at = Find(id); at != v.end()) v.erase(at);
    }
    void PutAbove(WindowId id, WindowId above, bool mapped) {
        Remove(id);
        auto at = v.end();
        if (!above) at = v.begin();
        else if (auto a = Find(above); a != v.end()) at = a + 1;
        v.insert(at, {id, mapped});
    }
    size_t MappedAbove(WindowId id) {
        auto at = Find(id);
        at = at == v.end() ? v.begin() : at + 1;
        return size_t(std::count_if(at, v.end(), [](const Entry& e) { return e.mapped; }));
    }
    std::vector<WindowId> Ids() const {
        std::vector<WindowId> ids;
        for (const Entry& e : v) ids.push_back(e.id);
        return ids;
    }
};

TEST(WindowStackTest, PlacesWindowsAsTheServerStacksThem) {
    WindowStack s;
    s.PutOnTop(1, false);
    s.PutOnTop(2, true);
    s.PutOnTop(3, false);
    s.PutAbove(4, 1, true);   // between 1 and 2
    s.PutAtBottom(5, true);
    s.PutAbove(6, 99, false);  // above a window it never heard of: on top
    EXPECT_EQ(s.BottomFirst(), (std::vector<WindowId>{5, 1, 4, 2, 3, 6}));
    EXPECT_EQ(s.Top(), 6u);
    EXPECT_EQ(s.MappedAbove(1), 2u);  // 4 and 2
    EXPECT_EQ(s.MappedAbove(2), 0u);
    EXPECT_EQ(s.MappedAbove(77), 3u);  // not in it: every mapped one
    EXPECT_TRUE(s.Higher(4, 1));
    EXPECT_FALSE(s.Higher(1, 4));
    EXPECT_FALSE(s.Higher(4, 4));
    EXPECT_FALSE(s.Higher(4, 77));
    s.PutAbove(2, 6, true);  // restacked to the top
    s.SetMapped(6, true);
    EXPECT_EQ(s.BottomFirst(), (std::vector<WindowId>{5, 1, 4, 3, 6, 2}));
    EXPECT_EQ(s.MappedAbove(3), 2u);
    s.Remove(4);
    s.Remove(4);  // twice: nothing more
    EXPECT_EQ(s.Size(), 5u);
    EXPECT_FALSE(s.Contains(4));
    EXPECT_FALSE(s.Mapped(4));
    EXPECT_EQ(s.MappedAbove(1), 2u);  // 6 and 2
}

// Many moves of every kind, on few ids so that they meet, and on many: after each, the same order
// and the same counts as the plain list.
TEST(WindowStackTest, AgreesWithAPlainListOverManyMoves) {
    for (const WindowId ids : {WindowId(8), WindowId(300)}) {
        SCOPED_TRACE(ids);
        WindowStack s;
        Plain p;
        uint32_t r = 12345;
        auto next = [&r] {
            r = r * 1103515245u + 12345u;
            return r >> 8;
        };
        for (int step = 0; step < 6000; ++step) {
            const WindowId id = 1 + next() % ids, other = next() % (ids + 2);  // 0: the bottom; ids + 1: none
            const bool mapped = next() % 2;
            switch (next() % 5) {
                case 0:
                case 1:
                    s.PutAbove(id, other, mapped);
                    p.PutAbove(id, other, mapped);
                    break;
                case 2:
                    s.Remove(id);
                    p.Remove(id);
                    break;
                case 3:
                    s.SetMapped(id, mapped);
                    if (auto at = p.Find(id); at != p.v.end()) at->mapped = mapped;
                    break;
                case 4:
                    s.PutOnTop(id, mapped);
                    p.PutAbove(id, ids + 1, mapped);
                    break;
            }
            ASSERT_EQ(s.Size(), p.v.size()) << step;
            const WindowId probe = 1 + next() % ids;
            ASSERT_EQ(s.MappedAbove(probe), p.MappedAbove(probe)) << step;
            ASSERT_EQ(s.Mapped(probe), p.Find(probe) != p.v.end() && p.Find(probe)->mapped) << step;
            const WindowId against = 1 + next() % ids;
            ASSERT_EQ(s.Higher(probe, against),
                      p.Find(probe) != p.v.end() && p.Find(against) != p.v.end() && p.Find(probe) > p.Find(against))
                << step;
            if (step % 50 == 0) {
                ASSERT_EQ(s.BottomFirst(), p.Ids()) << step;
            }
        }
        EXPECT_EQ(s.BottomFirst(), p.Ids());
        EXPECT_EQ(s.Top(), p.v.empty() ? 0 : p.v.back().id);
    }
}

}  // namespace
