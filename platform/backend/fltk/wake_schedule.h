// When the saver wakes: on the display's frames while its picture can be seen, for events alone
// while it cannot.
#pragma once

#include <cstdint>

namespace platform::fltk {

inline constexpr uint64_t kNever = ~uint64_t(0);

// Wakeups on a steady grid of display frames: a wakeup asked for anywhere within a frame happens at
// that frame's end, so the idle passes due within one frame run together on one wakeup.
class FrameGrid {
public:
    explicit FrameGrid(uint64_t periodMicros) : period_(periodMicros) {}
    // The grid runs through `origin` from now on.
    void Anchor(uint64_t origin) { origin_ = origin; }
    // The first grid point at or after `deadline` (kNever stays kNever). Without an anchor the grid
    // runs through the first deadline asked for.
    uint64_t WakeTime(uint64_t deadline);
    uint64_t Period() const { return period_; }

private:
    uint64_t period_;
    uint64_t origin_ = kNever;
};

// Whether what the saver draws can be seen: its window mapped and not fully covered, and the
// display not powered down.
class Visibility {
public:
    void Mapped(bool mapped) { Set(mapped_, mapped); }
    void FullyObscured(bool obscured) { Set(obscured_, obscured); }
    void DisplayOff(bool off) { Set(display_off_, off); }
    bool Showing() const { return mapped_ && !obscured_ && !display_off_; }
    // Whether the display's power is worth asking about: the window could be seen if it were on.
    bool WouldShow() const { return mapped_ && !obscured_; }
    // True once after the picture came back into view (the window's contents are then unknown).
    bool TakeShownAgain();

private:
    void Set(bool& field, bool value);
    bool mapped_ = true, obscured_ = false, display_off_ = false;
    bool hidden_since_ = false;  // hidden at some time since the last TakeShownAgain
};

// Asks at a slow pace: the server sends no event when the display powers down or up.
class SlowPoll {
public:
    explicit SlowPoll(uint64_t periodMicros) : period_(periodMicros) {}
    bool Due(uint64_t now) const { return now >= next_; }
    void Polled(uint64_t now) { next_ = now + period_; }
    uint64_t Next() const { return next_; }

private:
    uint64_t period_;
    uint64_t next_ = 0;
};

}  // namespace platform::fltk
