#include "lock/prompt_link.h"

#include <algorithm>

#include "platform/backend/fltk/prompt_keys.h"

namespace klvr::lock {

void PromptLink::Started() {
    state_ = kTaking;
    waitingSince_ = 0;
}

void PromptLink::HungUp() {
    if (state_ == kTaking) state_ = kGoing;
    waitingSince_ = 0;
}

void PromptLink::Ended() {
    state_ = kNone;
    waitingSince_ = 0;
}

PromptLink::Heard PromptLink::Answer(char answer, uint64_t now) {
    if (state_ != kTaking) return Heard::Nothing;
    switch (answer) {
        case platform::fltk::kPromptGranted:
            return Heard::Granted;
        case platform::fltk::kPromptDenied: {
            // It shows "Access Denied" now, which still takes keys; it says when it is done.
            ++failures_;
            const uint64_t delay = std::min<uint64_t>(kMaxDelay, uint64_t(1'000'000) << std::min(failures_ - 1, 5u));
            allowedAt_ = now + delay;
            return Heard::Denied;
        }
        case platform::fltk::kPromptClosed:
            // Its process may take a while yet to end; a key passed to it now would be lost.
            state_ = kGoing;
            waitingSince_ = 0;
            return Heard::Done;
        default:
            return Heard::Nothing;
    }
}

void PromptLink::Passed(uint64_t now, bool unreadBefore) {
    if (state_ != kTaking) return;
    if (!unreadBefore || !waitingSince_) waitingSince_ = now;
}

bool PromptLink::Hung(uint64_t now, bool unread) {
    if (state_ != kTaking || !unread) {
        waitingSince_ = 0;
        return false;
    }
    if (!waitingSince_) waitingSince_ = now;
    return now - waitingSince_ >= kPatience;
}

}  // namespace klvr::lock
