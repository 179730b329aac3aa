/*
 * Keeps windows in stacking order in a treap: a node's in-order position is its place from the
 * bottom, and nodes are linked by index into one vector. Insert and Take cut the tree with Split
 * and join it with Merge, which refresh the subtree counts through Pull. Rank and the mapped
 * counts climb from a node by its up links, so these must be right after each change. Slot 0 means
 * no node and must stay zero, since its counts are read unchecked.
 */
#include "lock/window_stack.h"

namespace klvr::lock {

// Both children's counts must be right already, so callers work from the bottom up. The node's own
// up link is left to the caller.
void WindowStack::Pull(uint32_t n) {
    Node& x = nodes_[n];
    x.size = 1 + nodes_[x.left].size + nodes_[x.right].size;
    x.mappedCount = uint32_t(x.mapped) + nodes_[x.left].mappedCount + nodes_[x.right].mappedCount;
    if (x.left) nodes_[x.left].up = n;
    if (x.right) nodes_[x.right].up = n;
}

void WindowStack::Split(uint32_t t, uint32_t k, uint32_t& a, uint32_t& b) {
    if (!t) {
        a = b = 0;
        return;
    }
    const uint32_t below = nodes_[nodes_[t].left].size;
    // With two nodes on the left and k = 4, t and its left side go to a, and 4 - 2 - 1 = 1 more
    // comes from the right.
    if (below < k) {
        uint32_t right = 0;
        Split(nodes_[t].right, k - below - 1, right, b);
        nodes_[t].right = right;
        a = t;
    } else {
        uint32_t left = 0;
        Split(nodes_[t].left, k, a, left);
        nodes_[t].left = left;
        b = t;
    }
    Pull(t);
    // The root of a part has no parent; a caller that hangs it below another node sets the link
    // again in its Pull.
    nodes_[t].up = 0;
}

uint32_t WindowStack::Merge(uint32_t a, uint32_t b) {
    if (!a || !b) return a ? a : b;
    // The higher priority becomes the root. The windows of a stay below those of b, so the order
    // of the arguments matters.
    if (nodes_[a].priority > nodes_[b].priority) {
        const uint32_t right = Merge(nodes_[a].right, b);
        nodes_[a].right = right;
        Pull(a);
        return a;
    }
    const uint32_t left = Merge(a, nodes_[b].left);
    nodes_[b].left = left;
    Pull(b);
    return b;
}

uint32_t WindowStack::Rank(uint32_t n) const {
    uint32_t rank = nodes_[nodes_[n].left].size;
    // Reaching a parent from its right child adds the parent and its left side, all lower in the
    // stack; from a left child, nothing.
    for (uint32_t p = nodes_[n].up; p; n = p, p = nodes_[p].up)
        if (nodes_[p].right == n) rank += nodes_[nodes_[p].left].size + 1;
    return rank;
}

void WindowStack::Insert(uint32_t n, uint32_t at) {
    uint32_t a = 0, b = 0;
    Split(root_, at, a, b);
    root_ = Merge(Merge(a, n), b);
    nodes_[root_].up = 0;
}

uint32_t WindowStack::Take(WindowId id) {
    const auto found = index_.find(id);
    if (found == index_.end()) return 0;
    const uint32_t n = found->second;
    uint32_t a = 0, rest = 0, one = 0, b = 0;
    // For rank 3, a gets places 0 to 2, the second cut takes out place 3 alone, and b gets the
    // rest.
    Split(root_, Rank(n), a, rest);
    Split(rest, 1, one, b);
    root_ = Merge(a, b);
    if (root_) nodes_[root_].up = 0;
    return n;
}

void WindowStack::PutAbove(WindowId id, WindowId above, bool mapped) {
    uint32_t n = Take(id);
    if (!n) {
        if (!free_.empty()) {
            n = free_.back();
            free_.pop_back();
        } else {
            n = uint32_t(nodes_.size());
            nodes_.emplace_back();
        }
        index_[id] = n;
    }
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    nodes_[n] = Node{id, 0, 0, 0, 0, 0, seed_, mapped};
    Pull(n);
    uint32_t at = uint32_t(index_.size() - 1);  // on top: all the others below it
    if (!above) {
        at = 0;
    } else if (const auto a = index_.find(above); a != index_.end() && above != id) {
        // Take has already removed id, so the rank does not count it: `above` at rank 2 gives
        // place 3.
        at = Rank(a->second) + 1;
    }
    Insert(n, at);
}

void WindowStack::PutOnTop(WindowId id, bool mapped) {
    Remove(id);
    PutAbove(id, ~WindowId(0), mapped);  // no window has that id: on top
}

void WindowStack::Remove(WindowId id) {
    if (const uint32_t n = Take(id)) {
        index_.erase(id);
        nodes_[n] = Node{};
        free_.push_back(n);
    }
}

bool WindowStack::Mapped(WindowId id) const {
    const auto found = index_.find(id);
    return found != index_.end() && nodes_[found->second].mapped;
}

void WindowStack::SetMapped(WindowId id, bool mapped) {
    const auto found = index_.find(id);
    if (found == index_.end() || nodes_[found->second].mapped == mapped) return;
    nodes_[found->second].mapped = mapped;
    // The tree's shape is unchanged, so only the counts from here to the root are redone, children
    // before parents.
    for (uint32_t n = found->second; n; n = nodes_[n].up) {
        const Node& x = nodes_[n];
        nodes_[n].mappedCount = uint32_t(x.mapped) + nodes_[x.left].mappedCount + nodes_[x.right].mappedCount;
    }
}

bool WindowStack::Higher(WindowId a, WindowId b) const {
    const auto x = index_.find(a), y = index_.find(b);
    return x != index_.end() && y != index_.end() && Rank(x->second) > Rank(y->second);
}

std::size_t WindowStack::MappedAbove(WindowId id) const {
    const auto found = index_.find(id);
    if (found == index_.end()) return nodes_[root_].mappedCount;
    // The mapped ones up to and including it, counted on the way to the root.
    uint32_t n = found->second;
    uint32_t upTo = uint32_t(nodes_[n].mapped) + nodes_[nodes_[n].left].mappedCount;
    for (uint32_t p = nodes_[n].up; p; n = p, p = nodes_[p].up)
        if (nodes_[p].right == n) upTo += uint32_t(nodes_[p].mapped) + nodes_[nodes_[p].left].mappedCount;
    return nodes_[root_].mappedCount - upTo;
}

WindowId WindowStack::Top() const {
    uint32_t n = root_;
    while (n && nodes_[n].right) n = nodes_[n].right;
    return nodes_[n].id;
}

std::vector<WindowId> WindowStack::BottomFirst() const {
    std::vector<WindowId> out;
    out.reserve(index_.size());
    // In order, without recursion: the tree may be deep on an unlucky draw.
    std::vector<uint32_t> path;
    // The path holds the nodes whose left side is still being visited.
    for (uint32_t n = root_; n || !path.empty();) {
        if (n) {
            path.push_back(n);
            n = nodes_[n].left;
        } else {
            n = path.back();
            path.pop_back();
            out.push_back(nodes_[n].id);
            n = nodes_[n].right;
        }
    }
    return out;
}

}  // namespace klvr::lock
