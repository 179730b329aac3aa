/*
 * Decides which changed rectangles go out together, and when. PendingRegion gathers them and Take
 * hands the list over, leaving it empty; GroupRects and PackRects work on plain lists, one
 * limiting wasted area, the other filling rows. PresentClock separately keeps the time of the next
 * present.
 */
#include "platform/backend/fltk/present_schedule.h"

#include <algorithm>
#include <utility>

namespace platform::fltk {
namespace {

int64_t Area(const RECT& r) { return int64_t(r.right - r.left) * int64_t(r.bottom - r.top); }

RECT Bounds(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

bool OverlapOrTouch(const RECT& a, const RECT& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

}  // namespace

void PendingRegion::Add(const RECT& added) {
    if (added.right <= added.left || added.bottom <= added.top) return;
    RECT r = added;
    // A merged box may reach rectangles already passed over, so the scan starts again until
    // nothing merges; the break also leaves behind the iterator that erase invalidated.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = rects_.begin(); it != rects_.end(); ++it) {
            if (!OverlapOrTouch(*it, r)) continue;
            const RECT box = Bounds(*it, r);
            // Two 10 x 10 squares side by side have a box of 200, equal to their sum, and merge;
            // touching only at a corner they have 400 against 200 and stay apart.
            if (Area(box) > Area(*it) + Area(r)) continue;
            r = box;
            rects_.erase(it);
            merged = true;
            break;
        }
    }
    rects_.push_back(r);
    if (rects_.size() > kMaxRects) {
        RECT all = rects_.front();
        for (const RECT& each : rects_) all = Bounds(all, each);
        rects_.assign(1, all);
    }
}

void GroupRects(const std::vector<RECT>& rects, int64_t slack, std::vector<RectGroup>& groups) {
    groups.clear();
    for (size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        if (r.right <= r.left || r.bottom <= r.top) continue;
        // The first group with room takes the rectangle; a new one starts with zero covered, since
        // the area is added below in both cases.
        size_t g = 0;
        while (g < groups.size() && Area(Bounds(groups[g].box, r)) > groups[g].covered + Area(r) + slack) ++g;
        if (g == groups.size()) groups.push_back({r, {}, 0});
        groups[g].box = Bounds(groups[g].box, r);
        groups[g].members.push_back(i);
        groups[g].covered += Area(r);
    }
}

bool PackRects(const std::vector<POINT>& sizes, int width, int height, std::vector<POINT>& at) {
    at.clear();
    int x = 0, y = 0, row = 0;
    for (const POINT& size : sizes) {
        if (size.x > width) return false;
        if (x + size.x > width) {
            y += row;
            x = row = 0;
        }
        if (y + size.y > height) return false;
        at.push_back({x, y});
        x += size.x;
        row = std::max(row, int(size.y));
    }
    return true;
}

std::vector<RECT> PendingRegion::Take() { return std::exchange(rects_, {}); }

void PresentClock::Presented(uint64_t now) {
    // With a period of 16 and next_ at 100, a present at 98 or 110 moves it to 116, while one at
    // 120 restarts the grid at 136.
    next_ = (next_ == 0 || now >= next_ + period_) ? now + period_ : next_ + period_;
}

uint64_t PresentClock::WakeTime(uint64_t deadline) const {
    // A deadline close enough after the present's time serves it; otherwise wake for the present.
    return deadline <= next_ + slack_ ? deadline : next_;
}

}  // namespace platform::fltk
