#include "platform/backend/fltk/display_frames.h"
#include "platform/backend/fltk/wake_schedule.h"

#include <algorithm>

namespace platform::fltk {
namespace {

// A measured period outside these bounds (10 to 500 Hz) is a clock fault, not a display.
constexpr uint64_t kShortestPeriod = 2000, kLongestPeriod = 100000;
// Measured over at least this many frames (about a second), so that a report half a frame off moves
// it by less than one per cent.
constexpr uint64_t kSpanFrames = 64, kFirstGuessFrames = 4;

}  // namespace

void DisplayFrames::Observed(uint64_t msc, uint64_t ust) {
    if (known_ && (msc < first_msc_ || ust < first_ust_)) known_ = false;
    if (known_ && msc > first_msc_ && measured_at_ >= kSpanFrames) {
        // A report far from where the frames are placed: the display changed (another mode or CRTC).
        const uint64_t span = msc - first_msc_;
        const uint64_t placed = first_ust_ + span * period_;
        const uint64_t off = ust > placed ? ust - placed : placed - ust;
        if (off > period_ + period_ / 2) known_ = false;
    }
    if (!known_) {
        known_ = true;
        first_msc_ = msc_ = msc;
        first_ust_ = ust_ = ust;
        measured_at_ = 0;
        return;
    }
    if (msc <= msc_) return;
    // A server may tell the time it ran its frame, or the time it was asked, which wander by up to
    // half a frame: the frames stay where the first report put them, at a period measured afresh
    // only when the span has doubled, so that each report moves no frame and no wakeup.
    const uint64_t span = msc - first_msc_;
    // Until a second's worth of frames, a first guess from what there is, which a report half a
    // frame off moves by an eighth at worst.
    if ((span >= kFirstGuessFrames && measured_at_ < kSpanFrames) || (span >= kSpanFrames && span >= 2 * measured_at_)) {
        const uint64_t measured = (ust - first_ust_ + span / 2) / span;
        if (measured >= kShortestPeriod && measured <= kLongestPeriod) period_ = measured;
        measured_at_ = span;
    }
    msc_ = msc;
    ust_ = first_ust_ + span * period_;
}

uint64_t DisplayFrames::Stride() const {
    const uint64_t stride = (kPresentInterval + period_ / 2) / period_;
    return stride < 1 ? 1 : stride;
}

DisplayFrames::Frame DisplayFrames::At(uint64_t time) const {
    // Counted from the first report, so that the presented frames keep their places on a display
    // where only every few frames is presented.
    const uint64_t interval = Interval(), stride = Stride();
    if (time <= first_ust_) {
        const uint64_t back = std::min((first_ust_ - time) / interval, first_msc_ / stride);
        return {first_msc_ - back * stride, first_ust_ - back * interval};
    }
    const uint64_t ahead = (time - first_ust_ + interval - 1) / interval;
    return {first_msc_ + ahead * stride, first_ust_ + ahead * interval};
}

DisplayFrames::Frame DisplayFrames::After(const Frame& frame, uint64_t count) const {
    return {frame.msc + count * Stride(), frame.time + count * Interval()};
}

uint64_t FramesAhead::WakeTime(const DisplayFrames& frames, uint64_t deadline, uint64_t lead) const {
    if (deadline == kNever) return deadline;
    // The frame the pass draws for, then the last frame of its group: the group ends on a counter
    // that is a whole number of groups, so every wakeup serves the same frames whenever it is asked.
    const DisplayFrames::Frame frame = frames.At(deadline);
    const uint64_t group = per_wake_ * frames.Stride();
    const uint64_t rest = (group - frame.msc % group) % group;
    const DisplayFrames::Frame last = frames.After(frame, rest / frames.Stride());
    return last.time > lead ? last.time - lead : 0;
}

}  // namespace platform::fltk
