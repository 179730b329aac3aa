/*
 * Meters restacks with a single time stamp that each restack pushes one interval further ahead.
 */
#include "platform/backend/fltk/restack_pace.h"

#include <algorithm>

namespace platform::fltk {

namespace {
// Seven intervals may be outstanding: an eighth restack at the same moment still passes, a ninth
// waits 250000 microseconds.
constexpr uint64_t kBurstMicros = uint64_t(RestackPace::kBurst - 1) * RestackPace::kIntervalMicros;
}  // namespace

uint64_t RestackPace::Wait(uint64_t now) const {
    return spentUntil_ > now + kBurstMicros ? spentUntil_ - (now + kBurstMicros) : 0;
}

void RestackPace::Restacked(uint64_t now) { spentUntil_ = std::max(spentUntil_, now) + kIntervalMicros; }

}  // namespace platform::fltk
