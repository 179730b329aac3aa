// The FLTK backend: the saver's window on a real X11 display.
#pragma once

#include <string>

namespace platform::fltk {

struct Options {
    // An X window to draw into (an X screen-saver daemon's); 0: a full-screen window of our own.
    unsigned long embed_window = 0;
    // The program icon (XPM rows) every window shows to the desktop; null: none.
    const char* const* icon = nullptr;
    // Where embed_window came from, for the message when it names no window.
    std::string embed_source = "XSCREENSAVER_WINDOW";
    // Whether the picture goes to a window of our own inside embed_window, so that nothing we sent
    // lands on it after the saver ends; not in the lock's drawing windows, where the lock puts out
    // any window another client makes (and ends every drawing with them).
    bool embed_inner = true;
    // The lock's prompt: every box of ours is put inside this window (the lock's cover), the saver's
    // own window is never made, and no input comes from X: the keys come from `keys_fd` as the lock
    // passes them on (PromptKey records), and X events a client sent are dropped.
    unsigned long inside_window = 0;
    int keys_fd = -1;
    // The part of the screen the prompt's boxes are centred on and sized for (the monitor the lock
    // chose), in the screen's pixels; inside_w 0: the whole screen.
    int inside_x = 0, inside_y = 0, inside_w = 0, inside_h = 0;
};

// How many monitors the display's screen shows (RandR's, else Xinerama's; 1 when it says none);
// 0 when there is no display. Opens a connection of its own for the question.
int CountMonitors();

// Opens the display, sizes the virtual screen (display size divided by the presentation scale) and
// installs the backend. False, with `error` set (one line), when there is no display or the embed
// window names no window.
bool Install(const Options& options, std::string& error);
void Uninstall();
int Scale();
// The window our boxes go inside (Options::inside_window); 0: none.
unsigned long InsideWindow();
// Where our boxes are centred: the part of the screen given to the prompt, else the whole screen.
void BoxArea(int& x, int& y, int& w, int& h);
// A box of ours is shown: the keys the lock passed on meanwhile reach it now.
void ResumeKeysFromTheLock();
// The prompt names `window` to the lock before it puts it inside the cover; nothing elsewhere.
void NameWindowToTheLock(unsigned long window);

}  // namespace platform::fltk
