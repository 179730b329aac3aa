// What the lock knows of its password prompt: a child that reads the keys the lock passes on, answers
// once with the result of its check and then says it is done. No X and no processes here: the lock
// says what happened and asks what to do, so that every rule is tested without a display.
#pragma once

#include <cstdint>

namespace klvr::lock {

class PromptLink {
public:
    // A prompt that leaves a key unread this long after it was passed on has stopped answering:
    // it is replaced. Longer than a password check and a prompt's start on a loaded machine.
    static constexpr uint64_t kPatience = 5'000'000;  // microseconds
    // After a wrong password the next prompt waits 1 s, then 2, 4 ... up to this.
    static constexpr uint64_t kMaxDelay = 30'000'000;

    enum class Heard { Nothing, Granted, Denied, Done };

    // A new prompt runs (the one before it is stopped and reaped).
    void Started();
    // A byte the prompt sent, at `now` (microseconds).
    Heard Answer(char answer, uint64_t now);
    // Its socket closed: whatever it is doing, it reads no more keys.
    void HungUp();
    // It was stopped and reaped, or ended by itself and was reaped.
    void Ended();

    // The prompt reads the keys passed on: they go to it.
    bool TakesKeys() const { return state_ == kTaking; }
    // Its process still runs, but it takes no more keys: the lock stops it before any other.
    bool Going() const { return state_ == kGoing; }
    // Whether a new prompt may start now (the wait after a wrong password is over).
    bool Allowed(uint64_t now) const { return now >= allowedAt_; }
    uint64_t AllowedAt() const { return allowedAt_; }
    unsigned Failures() const { return failures_; }

    // A key was passed on at `now`; `unreadBefore`: keys passed earlier were still unread then.
    void Passed(uint64_t now, bool unreadBefore);
    // Asked at or after NextLook, with whether keys passed on are still unread: true when it hangs.
    bool Hung(uint64_t now, bool unread);
    // When the lock should next look whether the prompt read its keys; 0: nothing waits.
    uint64_t NextLook() const { return waitingSince_ ? waitingSince_ + kPatience : 0; }

private:
    enum State { kNone, kTaking, kGoing };
    State state_ = kNone;
    unsigned failures_ = 0;
    uint64_t allowedAt_ = 0;
    uint64_t waitingSince_ = 0;  // when the oldest key it has not read was passed on; 0: none
};

}  // namespace klvr::lock
