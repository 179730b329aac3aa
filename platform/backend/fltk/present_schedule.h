// What the saver window is sent, and when: the changed rectangles gathered between presents, sent
// together at most once a display frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/drawing/gdi.h"

namespace platform::fltk {

// The part of a rectangle inside the framebuffer.
inline RECT ClippedTo(RECT r, const Framebuffer& fb) {
    r.left = r.left < 0 ? 0 : r.left;
    r.top = r.top < 0 ? 0 : r.top;
    r.right = r.right > fb.width ? fb.width : r.right;
    r.bottom = r.bottom > fb.height ? fb.height : r.bottom;
    return r;
}

// Changed rectangles waiting to be shown. A rectangle that overlaps or touches one already waiting
// is merged with it when their bounding box is no larger than the two together.
class PendingRegion {
public:
    void Add(const RECT& r);  // empty ones are dropped
    bool Empty() const { return rects_.empty(); }
    const std::vector<RECT>& Rects() const { return rects_; }
    std::vector<RECT> Take();
    void Clear() { rects_.clear(); }  // keeps its room

    static constexpr size_t kMaxRects = 64;  // beyond this, everything waiting becomes one box

private:
    std::vector<RECT> rects_;
};

// Rectangles near each other, gathered so that each group goes in a buffer of its own box: the box
// of a group is at most `slack` pixels larger than its rectangles together.
struct RectGroup {
    RECT box{};
    std::vector<size_t> members;  // indices into the rectangles grouped
    int64_t covered = 0;          // the area of its own rectangles
};
void GroupRects(const std::vector<RECT>& rects, int64_t slack, std::vector<RectGroup>& groups);

// Places rectangles of these sizes (width, height) in rows from the top left of a width x height
// area, left to right, each row as tall as its tallest; false when they do not all fit.
bool PackRects(const std::vector<POINT>& sizes, int width, int height, std::vector<POINT>& at);

// Presents on a steady grid of display frames. A present due within `slack` of a wakeup the loop
// makes anyway rides on that wakeup, so presenting adds no wakeups of its own at the pass rate.
class PresentClock {
public:
    PresentClock(uint64_t periodMicros, uint64_t slackMicros) : period_(periodMicros), slack_(slackMicros) {}
    bool Due(uint64_t now) const { return now + slack_ >= next_; }
    // The next present follows the last on the grid, unless the loop fell a frame behind.
    void Presented(uint64_t now);
    // When a loop that would wake at `deadline` (kForever: on input only) wakes while changes wait.
    uint64_t WakeTime(uint64_t deadline) const;
    uint64_t Next() const { return next_; }

private:
    uint64_t period_, slack_;
    uint64_t next_ = 0;
};

}  // namespace platform::fltk
