// What the lock and its password prompt say to each other over their socket pair (SOCK_SEQPACKET,
// one record a message). The lock holds the keyboard, so it reads the keys and passes each on as a
// `PromptKey`; the prompt answers with one byte: the result of its check if it made one, then
// kPromptClosed once it takes no more keys (nothing follows Granted: the lock ends).
#pragma once

#include <cstdint>

namespace platform::fltk {

// Set by the lock in the environment of each drawing it starts: the drawing's window is the lock's,
// which puts out any window another client makes inside it.
inline constexpr char kLockDrawingVariable[] = "KLVR_LOCK_DRAWING";

struct PromptKey {
    uint32_t keysym = 0;  // the X keysym
    uint8_t length = 0;   // bytes of text (UTF-8), without a terminator
    char text[11] = {};
};
static_assert(sizeof(PromptKey) == 16);

// The text of a key the lock could not tell (a Compose sequence that matched nothing, a key with no
// symbol): U+FFFF, a noncharacter no keyboard layout types. The field takes it as one more
// character, so it shows and can be erased; an entry that still holds it matches no password.
inline constexpr char kUntoldText[] = "\xef\xbf\xbf";

enum PromptAnswer : char {
    kPromptGranted = 'Y',  // the right password: the lock ends
    kPromptDenied = 'N',   // a wrong one: the next prompt waits a while
    kPromptClosed = 'C',   // done with keys: after Esc or the time-out (nothing checked), or after Denied
};

// Before it shows a window inside the cover, the prompt names it in one record: the lock then tells
// the prompt's windows from one another client put there, which it puts out.
inline constexpr char kPromptWindow = 'W';
struct PromptWindow {
    char kind = kPromptWindow;
    char unused[7] = {};
    uint64_t window = 0;  // the X window id
};
static_assert(sizeof(PromptWindow) == 16);

// The prompt's descriptor for the socket, as the lock hands it over.
inline constexpr int kPromptFd = 3;
// The stored password ("Sight") as it was when the lock started, in a sealed memory file that klvr
// hands to the lock and the lock to each prompt: the prompt checks against that, never against the
// settings file, which another program may have changed meanwhile.
inline constexpr int kSightFd = 4;

}  // namespace platform::fltk
