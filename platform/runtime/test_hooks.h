// What exists for the tests (and the fuzzer) alone: live counts, injected failures, resets, and views
// of state the program itself never reads. The program's own code includes it only where a hook is
// defined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/drawing/gdi.h"
#include "platform/runtime/owner.h"

class TApplication;

// Stock objects the program never selects.
inline constexpr int WHITE_PEN = 6;

// The pixel at a point of a DC, as a colour.
COLORREF GetPixel(HDC dc, int x, int y);
// Ends a timer (and its waiting WM_TIMER); false when there was none.
BOOL KillTimer(HWND window, UINT id);

namespace platform {

// Handles created and not yet given back.
long LiveGlobalBlocks();
long LivePalettes();
long LiveDcs();
long LiveBitmaps();

// The next `successes` creations of `kind` succeed, every later one fails. A negative value
// switches failures off again.
void FailAfter(Resource kind, long successes);
// Makes the next off-screen bitmaps fail.
void FailWinGCreateBitmap(bool fail);

// Drops every queued message, timer and window registration.
void ResetFramework();
void ResetCursorState();
void ResetSystemPalette();
// Idle passes per second while the idle handler asks for more; 240 until changed.
void SetIdlePassRate(int passesPerSecond);

size_t QueuedMessages();
// How many modal loops of `app` run now.
int ModalDepth(const TApplication& app);
// The lock file writers of a profile share (beside the file a symbolic link names).
std::string ProfileLockPath(const char* fileName);
// The 20 static colours at 0-9 and 246-255 and the 236 free entries in between.
const PALETTEENTRY* SystemPalette();

// Converts 0x00BBGGRR to the framebuffer's 0x00RRGGBB.
constexpr uint32_t ToPixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace platform
