/*
 * Rounds wakeups up to display frames and remembers whether the picture was hidden.
 */
#include "platform/backend/fltk/wake_schedule.h"

namespace platform::fltk {

uint64_t FrameGrid::WakeTime(uint64_t deadline) {
    if (deadline == kNever) return kNever;
    if (origin_ == kNever) origin_ = deadline;
    // The grid runs both ways from its origin.
    if (deadline <= origin_) return origin_ - (origin_ - deadline) / period_ * period_;
    // With origin 100 and period 16, a deadline of 101 wakes at 116; below the origin, 75 wakes at
    // 84.
    const uint64_t frames = (deadline - origin_ + period_ - 1) / period_;
    return origin_ + frames * period_;
}

void Visibility::Set(bool& field, bool value) {
    field = value;
    // Showing again leaves the mark set, for TakeShownAgain to report and clear.
    if (!Showing()) hidden_since_ = true;
}

bool Visibility::TakeShownAgain() {
    if (!Showing() || !hidden_since_) return false;
    hidden_since_ = false;
    return true;
}

}  // namespace platform::fltk
