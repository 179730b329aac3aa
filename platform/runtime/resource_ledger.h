// Live counts and injected failures of the counted handles, kept by the files that create them.
#pragma once

#include <atomic>

#include "platform/runtime/owner.h"

namespace platform {

class ResourceLedger {
public:
    // False when an injected failure is due.
    bool MayCreate() {
        // Loads run on worker threads too: each success is counted once.
        long left = left_.load();
        for (;;) {
            if (left < 0) return true;
            if (left == 0) return false;
            if (left_.compare_exchange_weak(left, left - 1)) return true;
        }
    }
    void Created() { ++live_; }
    void Freed() { --live_; }
    long Live() const { return live_.load(); }
    void FailAfter(long successes) { left_.store(successes); }

private:
    std::atomic<long> live_{0};
    std::atomic<long> left_{-1};  // creations that still succeed; negative: all of them
};

ResourceLedger& LedgerOf(Resource kind);

}  // namespace platform
