#include "lock/cover_keeper.h"

#include <algorithm>
#include <utility>

namespace klvr::lock {

CoverKeeper::CoverKeeper(WindowId parent, WindowId cover, Rect screen, std::vector<WindowId> stackBottomFirst,
                         const std::vector<WindowId>& mapped, WindowId root)
    : parent_(parent), cover_(cover), root_(root == parent ? 0 : root), screen_(screen), monitors_{screen} {
    for (WindowId id : stackBottomFirst)
        stack_.push_back({id, id == cover || std::find(mapped.begin(), mapped.end(), id) != mapped.end()});
    if (Find(cover_) == stack_.end()) stack_.push_back({cover_, true});
}

std::vector<CoverKeeper::Sibling>::iterator CoverKeeper::Find(WindowId id) {
    return std::find_if(stack_.begin(), stack_.end(), [id](const Sibling& s) { return s.id == id; });
}

void CoverKeeper::Remove(WindowId id) {
    if (auto at = Find(id); at != stack_.end()) stack_.erase(at);
}

void CoverKeeper::PutAbove(WindowId id, WindowId above, bool mapped) {
    Remove(id);
    auto at = stack_.end();  // above a window we never heard of: on top, to be safe
    if (!above) at = stack_.begin();
    else if (auto a = Find(above); a != stack_.end()) at = a + 1;
    stack_.insert(at, {id, mapped});
}

bool CoverKeeper::Covered() const {
    const auto at = std::find_if(stack_.begin(), stack_.end(), [this](const Sibling& s) { return s.id == cover_; });
    if (at == stack_.end()) return true;
    return std::any_of(at + 1, stack_.end(), [](const Sibling& s) { return s.mapped; });
}

uint32_t CoverKeeper::Raise(uint64_t now) {
    if (const uint64_t wait = pace_.Wait(now)) {
        if (!raiseAt_) raiseAt_ = now + wait;
        return kNone;
    }
    pace_.Restacked(now);
    raiseAt_ = 0;
    ++raises_;
    // The raise will be heard back; until then the cover is taken to be on top already, so that
    // the events in between spend no more of the pace.
    if (auto at = Find(cover_); at != stack_.end()) {
        const bool mapped = at->mapped;
        stack_.erase(at);
        stack_.push_back({cover_, mapped});
    }
    return kRaise;
}

uint32_t CoverKeeper::Due(uint64_t now) {
    if (!raiseAt_ || now < raiseAt_) return kNone;
    raiseAt_ = 0;
    return Covered() ? Raise(now) : kNone;
}

void CoverKeeper::Replaced(WindowId cover) {
    Remove(cover_);
    cover_ = cover;
    PutAbove(cover_, stack_.empty() ? 0 : stack_.back().id, true);
}

// The overlay window is an ordinary window to other clients: one that unmaps, lowers, moves, shapes,
// reparents or destroys it shows the desktop even though the cover inside is whole.
uint32_t CoverKeeper::HeardParent(const CoverEvent& e) const {
    switch (e.kind) {
        case CoverEvent::Destroyed:
            return kNewParent;
        case CoverEvent::Unmapped:
            return kParentMap;
        case CoverEvent::Reparented:
            if (e.parent != root_) return kParentReparent | kParentMap | kParentGeometry | kParentRaise;
            return e.rect.x || e.rect.y ? kParentGeometry : kNone;
        case CoverEvent::Configured:
            return (e.rect == screen_ ? kNone : kParentGeometry) | (e.onTop ? kNone : kParentRaise);
        case CoverEvent::Circulated:
            return e.onTop ? kNone : kParentRaise;
        case CoverEvent::Shaped:
            return kParentClearShape;
        default:
            return kNone;
    }
}

uint32_t CoverKeeper::Heard(const CoverEvent& e, uint64_t now) {
    if (root_ && e.window == parent_) return HeardParent(e);
    const bool ours = e.window == cover_;
    uint32_t actions = kNone;
    switch (e.kind) {
        case CoverEvent::Created:
            if (e.parent == parent_ && !ours) PutAbove(e.window, stack_.empty() ? 0 : stack_.back().id, false);
            return kNone;
        case CoverEvent::Destroyed:
            Remove(e.window);
            return ours ? kRecreate : kNone;
        case CoverEvent::Reparented:
            if (e.parent != parent_) {
                Remove(e.window);
                return ours ? kReparent | kMap | kRaise | kGeometry : kNone;
            }
            // Into our parent: on top, unmapped until its map is heard (ours is mapped again by us).
            PutAbove(e.window, stack_.empty() ? 0 : stack_.back().id, false);
            if (ours) return kMap | kRaise | (e.rect.x || e.rect.y ? kGeometry : kNone);
            return kNone;
        case CoverEvent::Mapped:
            if (auto at = Find(e.window); at != stack_.end()) at->mapped = true;
            else if (ours) stack_.push_back({cover_, true});
            if (Covered()) actions |= Raise(now);
            return actions;
        case CoverEvent::Unmapped:
            if (auto at = Find(e.window); at != stack_.end()) at->mapped = false;
            return ours ? kMap | kRaise : kNone;
        case CoverEvent::Configured: {
            const auto at = Find(e.window);
            if (at == stack_.end() && !ours) return kNone;  // not a sibling of the cover
            const bool mapped = at != stack_.end() ? at->mapped : true;
            PutAbove(e.window, e.above, mapped);
            if (ours && !(e.rect == screen_)) actions |= kGeometry;
            if (Covered()) actions |= Raise(now);
            return actions;
        }
        case CoverEvent::Circulated: {
            const auto at = Find(e.window);
            if (at == stack_.end()) return kNone;
            const Sibling s = *at;
            stack_.erase(at);
            if (e.onTop) stack_.push_back(s);
            else stack_.insert(stack_.begin(), s);
            return Covered() ? Raise(now) : kNone;
        }
        case CoverEvent::Shaped:
            return ours ? kClearShape : kNone;
        case CoverEvent::ScreenSized: {
            const Rect screen{0, 0, e.rect.w, e.rect.h};
            if (screen == screen_) return kNone;
            screen_ = screen;
            monitors_ = {screen_};
            // The server leaves the overlay window at its old size: the cover inside it would be
            // clipped to the old screen.
            return kGeometry | kResizeInside | (root_ ? kParentGeometry : kNone);
        }
        case CoverEvent::FocusLost:
            return kFocus;
        case CoverEvent::GrabLost:
            return kRegrab;
    }
    return kNone;
}

}  // namespace klvr::lock
