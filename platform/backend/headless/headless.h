// The headless backend: a virtual screen of any size, a scripted clock and scripted input.
#pragma once

#include <functional>

#include "platform/ui/framework.h"

namespace platform::headless {

// Installs the backend with a black virtual screen; the clock starts at 0 and moves only when the
// message loop waits or a test moves it.
void Install(int width, int height);
void Uninstall();

uint64_t NowMicros();
void AdvanceMillis(DWORD ms);

// Loads run while the loop goes on, as on a real display (off by default: each load is waited for).
void SetBackgroundLoads(bool on);

// Runs `action` when the clock reaches `atMs`: during a wait of the message loop, or at its next
// poll when that time has passed already.
void At(DWORD atMs, std::function<void()> action);

// Input as a real display gives it. Positions are screen pixels.
void MoveMouse(int x, int y);                     // WM_MOUSEMOVE to the window under the pointer
void PressButton(UINT message, int x, int y);     // WM_LBUTTONDOWN, WM_RBUTTONDOWN or WM_MBUTTONDOWN
void PressKey(WPARAM virtualKey, bool alt = false);  // WM_KEYDOWN, or WM_SYSKEYDOWN with Alt
void ActivateOtherApplication();                  // WM_ACTIVATEAPP (false) to every window, WM_ACTIVATE (WA_INACTIVE)

// What the program asked of the display.
long Presents();
int ScreenSaverStarts();
HWND GrabbedWindow();

}  // namespace platform::headless
