// The children of one window in their stacking order, each mapped or not. Another client may make
// as many windows as the server gives it ids, so every change and every question costs O(log n): a
// tree ordered by place in the stack (a treap), found by id through a hash map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace klvr::lock {

using WindowId = unsigned long;  // an X window id; 0: none

class WindowStack {
public:
    bool Contains(WindowId id) const { return index_.count(id) != 0; }
    std::size_t Size() const { return index_.size(); }
    // Takes `id` out (when it is in) and puts it directly above `above`; `above` 0: at the bottom;
    // a window not in the stack: on top.
    void PutAbove(WindowId id, WindowId above, bool mapped);
    void PutOnTop(WindowId id, bool mapped);
    void PutAtBottom(WindowId id, bool mapped) { PutAbove(id, 0, mapped); }
    void Remove(WindowId id);
    // Whether `id` is mapped; false for a window not in the stack.
    bool Mapped(WindowId id) const;
    void SetMapped(WindowId id, bool mapped);
    // Whether `a` stands above `b`, both in the stack.
    bool Higher(WindowId a, WindowId b) const;
    // How many mapped windows stand above `id`; those of the whole stack when `id` is not in it.
    std::size_t MappedAbove(WindowId id) const;
    WindowId Top() const;
    std::vector<WindowId> BottomFirst() const;

private:
    struct Node {
        WindowId id = 0;
        uint32_t left = 0, right = 0, up = 0;
        uint32_t size = 0, mappedCount = 0;  // of the subtree
        uint32_t priority = 0;
        bool mapped = false;
    };
    void Pull(uint32_t n);
    void Split(uint32_t t, uint32_t k, uint32_t& a, uint32_t& b);  // a: the first k
    uint32_t Merge(uint32_t a, uint32_t b);
    uint32_t Rank(uint32_t n) const;  // windows below n
    void Insert(uint32_t n, uint32_t at);
    uint32_t Take(WindowId id);  // out of the tree, still allocated; 0 when not in it

    std::vector<Node> nodes_ = std::vector<Node>(1);  // [0]: none
    std::vector<uint32_t> free_;
    std::unordered_map<WindowId, uint32_t> index_;
    uint32_t root_ = 0;
    uint32_t seed_ = 0x9E3779B9u;  // the tree's shape must not depend on ids another client picks
};

}  // namespace klvr::lock
