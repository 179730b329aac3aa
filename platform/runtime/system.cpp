/*
 * Serves cursor, time, yield and random-number calls from state kept in this file's variables.
 * Yield and GetCurrentTime look up their hook on each call; with none installed, Yield does
 * nothing and the time comes from the steady clock. Cursor handles are addresses of two static
 * objects, so they are compared by address and need no release.
 */
#include "platform/runtime/system.h"

#include <chrono>

#include "platform/runtime/test_hooks.h"

struct klvr_cursor {
    int id;
};

namespace {
constexpr int IDC_ARROW = 32512;  // the cursor a program starts with
std::function<void()>& YieldHook() {
    static std::function<void()> hook;
    return hook;
}
std::function<DWORD()>& Clock() {
    static std::function<DWORD()> clock;
    return clock;
}
klvr_cursor arrow_cursor{IDC_ARROW};
klvr_cursor wait_cursor{IDC_WAIT};
HCURSOR current_cursor = &arrow_cursor;
int display_count = 0;
uint32_t rand_state = 1;
}  // namespace

extern "C" void Yield() {
    if (auto& hook = YieldHook()) hook();
}

DWORD GetCurrentTime() {
    if (auto& clock = Clock()) return clock();
    // The division is done in 64 bits and only the quotient is cut to 32, so the value wraps after
    // about 49.7 days.
    return DWORD(platform::MonotonicMicros() / 1000u);
}

HCURSOR LoadCursor(void*, int id) {
    if (id == IDC_WAIT) return &wait_cursor;
    if (id == IDC_ARROW) return &arrow_cursor;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = current_cursor;
    current_cursor = cursor;
    return previous;
}

HCURSOR GetCursor() { return current_cursor; }

int ShowCursor(BOOL show) { return show ? ++display_count : --display_count; }

namespace platform {

void SetYieldHook(std::function<void()> hook) { YieldHook() = std::move(hook); }
void SetClock(std::function<DWORD()> clock) { Clock() = std::move(clock); }

uint64_t MonotonicMicros() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}
int CursorDisplayCount() { return display_count; }
bool CursorIsWait(HCURSOR cursor) { return cursor == &wait_cursor; }
void ResetCursorState() {
    current_cursor = &arrow_cursor;
    display_count = 0;
}

// The linear congruential generator of the 16-bit C run time that came with the class library.
int rand() {
    // From seed 1 the state becomes 22695478, and its bits 16 to 30 give 346.
    rand_state = rand_state * 22695477u + 1u;
    return int((rand_state >> 16) & 0x7FFF);
}

void srand(unsigned seed) { rand_state = seed; }

}  // namespace platform
