#include "lock/cover_keeper.h"

#include <unordered_set>
#include <utility>

namespace klvr::lock {

CoverKeeper::CoverKeeper(WindowId parent, WindowId cover, Rect screen, std::vector<WindowId> stackBottomFirst,
                         const std::vector<WindowId>& mapped, WindowId root)
    : parent_(parent), cover_(cover), root_(root == parent ? 0 : root), screen_(screen), monitors_{screen} {
    const std::unordered_set<WindowId> shown(mapped.begin(), mapped.end());
    for (WindowId id : stackBottomFirst) stack_.PutOnTop(id, id == cover || shown.count(id));
    if (!stack_.Contains(cover_)) stack_.PutOnTop(cover_, true);
    if (root_)
        for (WindowId id : stackBottomFirst)
            if (id != cover_) before_.insert(id);
}

// A window of a compositor that was there first may come above the cover now and then: it is raised
// over this often before it is taken out as well.
constexpr unsigned kFightsBeforeOut = 3;

uint32_t CoverKeeper::Intruder(WindowId w) {
    if (!root_ || w == cover_ || !stack_.Mapped(w) || !stack_.Higher(w, cover_)) return kNone;
    if (before_.count(w) && ++fights_[w] <= kFightsBeforeOut) return kNone;
    stack_.Remove(w);  // it leaves the overlay; its reparent, heard back, asks nothing more
    fights_.erase(w);
    return kPutOut;
}

bool CoverKeeper::Covered() const { return !stack_.Contains(cover_) || stack_.MappedAbove(cover_) > 0; }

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
    if (stack_.Contains(cover_)) stack_.PutOnTop(cover_, stack_.Mapped(cover_));
    return kRaise;
}

uint32_t CoverKeeper::Due(uint64_t now) {
    if (!raiseAt_ || now < raiseAt_) return kNone;
    raiseAt_ = 0;
    return Covered() ? Raise(now) : kNone;
}

void CoverKeeper::Replaced(WindowId cover) {
    stack_.Remove(cover_);
    cover_ = cover;
    stack_.PutOnTop(cover_, true);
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
            return (e.rect == screen_ && !e.border ? kNone : kParentGeometry) | (e.onTop ? kNone : kParentRaise);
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
            if (Inside(e.parent) && !ours) return Owns(e.window) ? kNone : kPutOut;
            if (e.parent == parent_ && !ours) stack_.PutOnTop(e.window, false);
            return kNone;
        case CoverEvent::Destroyed:
            stack_.Remove(e.window);
            return ours ? kRecreate : kNone;
        case CoverEvent::Reparented:
            if (Inside(e.parent) && !ours) return Owns(e.window) ? kNone : kPutOut;
            if (e.parent != parent_) {
                stack_.Remove(e.window);
                return ours ? kReparent | kMap | kRaise | kGeometry : kNone;
            }
            // Into our parent: on top, unmapped until its map is heard (ours is mapped again by us).
            stack_.PutOnTop(e.window, false);
            if (ours) return kMap | kRaise | (e.rect.x || e.rect.y ? kGeometry : kNone);
            return kNone;
        case CoverEvent::Mapped:
            if (stack_.Contains(e.window)) stack_.SetMapped(e.window, true);
            else if (ours) stack_.PutOnTop(cover_, true);
            actions |= Intruder(e.window);
            if (Covered()) actions |= Raise(now);
            return actions;
        case CoverEvent::Unmapped:
            stack_.SetMapped(e.window, false);
            return ours ? kMap | kRaise : kNone;
        case CoverEvent::Configured: {
            const bool known = stack_.Contains(e.window);
            if (!known && !ours) return kNone;  // not a sibling of the cover
            stack_.PutAbove(e.window, e.above, known ? stack_.Mapped(e.window) : true);
            if (ours && (!(e.rect == screen_) || e.border)) actions |= kGeometry;
            if (!ours) actions |= Intruder(e.window);
            if (Covered()) actions |= Raise(now);
            return actions;
        }
        case CoverEvent::Circulated: {
            if (!stack_.Contains(e.window)) return kNone;
            const bool mapped = stack_.Mapped(e.window);
            if (e.onTop) stack_.PutOnTop(e.window, mapped);
            else stack_.PutAtBottom(e.window, mapped);
            actions |= Intruder(e.window);
            return actions | (Covered() ? Raise(now) : kNone);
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
