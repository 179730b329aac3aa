// The display's frames as the X server counts them, for frames sent ahead of their time: which
// display frame shows what is drawn for a given moment, and when the saver must wake to keep a few
// frames waiting at the server.
#pragma once

#include <cstdint>

namespace platform::fltk {

// Times are microseconds on the monotonic clock, which is also the clock of the server's frame times.
class DisplayFrames {
public:
    static constexpr uint64_t kAssumedPeriod = 16667;  // 60 Hz, until the display shows its own
    static constexpr uint64_t kPresentInterval = 16667;  // about 60 presents a second on any display

    // A display frame the server reported: its counter (msc) and about when it began (ust). A counter
    // that goes back or a time far from where the frames fall is a new display, measured afresh.
    void Observed(uint64_t msc, uint64_t ust);
    bool Known() const { return known_; }
    // Microseconds between display frames.
    uint64_t Period() const { return period_; }
    // Display frames from one present to the next: 1 up to about 80 Hz, more on faster displays.
    uint64_t Stride() const;
    uint64_t Interval() const { return Stride() * period_; }

    struct Frame {
        uint64_t msc = 0;   // the display frame's counter
        uint64_t time = 0;  // when it is shown
    };
    // The first presented frame shown at or after `time`; presented frames are `Stride` apart.
    Frame At(uint64_t time) const;
    // The latest display frame reported.
    Frame Latest() const { return {msc_, ust_}; }
    // The presented frame `count` after `frame`.
    Frame After(const Frame& frame, uint64_t count) const;

private:
    bool known_ = false;
    uint64_t period_ = kAssumedPeriod;
    uint64_t first_msc_ = 0, first_ust_ = 0;  // the start of the span the period is measured over
    uint64_t msc_ = 0, ust_ = 0;              // the latest report, placed on the frames
    uint64_t measured_at_ = 0;                // the span the period was last measured over
};

// Frames sent ahead: the idle passes run `Lead` ahead of the real clock, so that what they draw for
// a display frame is at the server before that frame; the loop wakes once for `framesPerWake`
// frames, each sent on its own for its own display frame.
class FramesAhead {
public:
    explicit FramesAhead(uint64_t framesPerWake) : per_wake_(framesPerWake) {}
    // Fixed once sending ahead begins, so that the passes' clock never runs back: one frame's
    // margin beyond the frames of a wakeup.
    uint64_t LeadFor(const DisplayFrames& frames) const { return (per_wake_ + 1) * frames.Interval(); }
    // The real time to wake for a pass due at `deadline` on the passes' clock (lead ahead): at a
    // wakeup the passes of the next `framesPerWake` frames run together.
    uint64_t WakeTime(const DisplayFrames& frames, uint64_t deadline, uint64_t lead) const;
    uint64_t FramesPerWake() const { return per_wake_; }

private:
    uint64_t per_wake_;
};

}  // namespace platform::fltk
