// Live counts and injected failures of the counted handles, kept by the files that create them.
#pragma once

#include <atomic>

#include "platform/runtime/owner.h"

namespace platform {

class ResourceLedger {
public:
    // False when an injected failure is due.
    bool MayCreate() {
        const long left = left_.load();
        if (left < 0) return true;
        if (left == 0) return false;
        left_.store(left - 1);
        return true;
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
