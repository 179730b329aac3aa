// How often the saver may restack itself over another client's window: at once for the first few
// times, then a few times a second. A client that raises itself whenever it is covered (another
// always-on-top window) would otherwise drive the two of them, and the X server, round as fast as
// they can go.
#pragma once

#include <cstdint>

namespace platform::fltk {

class RestackPace {
public:
    static constexpr int kBurst = 8;                      // restacks at once, after a quiet while
    static constexpr uint64_t kIntervalMicros = 250000;  // then one this often

    // Microseconds from `now` until the next restack may happen; 0: at once.
    uint64_t Wait(uint64_t now) const;
    void Restacked(uint64_t now);

private:
    // Where the spent allowance ends: a restack is free while this lies within the burst from now.
    uint64_t spentUntil_ = 0;
};

}  // namespace platform::fltk
