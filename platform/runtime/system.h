// Process services of the old desktop platform: yielding, time, cursors and the C run time's
// 15-bit random generator.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/runtime/handles.h"

// Lets the platform run other work (the backend pumps its events).
extern "C" void Yield();

// Milliseconds since some fixed start, wrapping at 32 bits.
DWORD GetCurrentTime();

inline constexpr int IDC_WAIT = 32514;

HCURSOR LoadCursor(void* instance, int id);
HCURSOR SetCursor(HCURSOR cursor);  // returns the previous cursor
HCURSOR GetCursor();
int ShowCursor(BOOL show);          // returns the new display count

namespace platform {

void SetYieldHook(std::function<void()> hook);

// Replaces the clock (tests and the headless backend); an empty function restores the real one.
void SetClock(std::function<DWORD()> clock);

// Microseconds on the monotonic clock (the X server's frame times run on it too); the real one,
// whatever SetClock put in place.
uint64_t MonotonicMicros();

// Cursor state, for backends and tests.
int CursorDisplayCount();
bool CursorIsWait(HCURSOR cursor);

// The old C run time's generator: 15-bit results 0..32767.
int rand();
void srand(unsigned seed);

}  // namespace platform
