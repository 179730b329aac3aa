// What the keys typed into the lock's password field say, as the UTF-8 text the dialogs' fields
// store: each key's symbol (as the server's keymap gives it) turned into text, dead keys and the
// Compose key combined through the Compose table of the user's locale. No X here, and no input
// method: nothing but this process ever sees the keys.
//
// A key whose text cannot be told (a sequence that matches nothing, a key with no symbol, a dead key
// without a table) is never dropped: it becomes an Untold piece, which the prompt's field takes as a
// character no password holds, so the attempt fails unless it is erased.
#pragma once

#include <cstdint>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace klvr::lock {

struct TypedPiece {
    enum Kind : uint8_t { Text, Edit, Untold };
    static constexpr int kTextBytes = 10;  // what one record to the prompt carries
    Kind kind = Text;
    uint32_t keysym = 0;  // Edit: the key; Text: its symbol (0 for a composed piece past the first)
    uint8_t length = 0;   // Text: bytes of UTF-8, whole characters only
    char text[kTextBytes] = {};
};

// The pieces one key press gives, in order; wiped when it goes.
struct TypedPieces {
    static constexpr int kMost = 8;
    TypedPiece piece[kMost];
    int count = 0;
    TypedPieces() = default;
    TypedPieces(const TypedPieces&) = delete;
    TypedPieces& operator=(const TypedPieces&) = delete;
    ~TypedPieces();
};

class KeyText {
public:
    // With the Compose table of `locale` (see ComposeLocale); none found, dead keys are Untold.
    explicit KeyText(const char* locale);
    // With a table in the Compose file format (for tests).
    KeyText(const char* composeText, unsigned long length);
    ~KeyText();
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;

    bool HasTable() const { return state_ != nullptr; }
    // One key pressed. `command`: Control, Alt or the logo key held: such a key is no text and none
    // the prompt takes (no paste), so it gives nothing.
    void Press(uint32_t keysym, bool command, TypedPieces& out);
    // A new attempt: a sequence begun before it counts for nothing.
    void Reset();
    bool Composing() const;

private:
    void Table(xkb_compose_table* table);
    xkb_context* context_ = nullptr;
    xkb_compose_state* state_ = nullptr;
};

// The locale whose Compose table the lock uses: the user's (LC_ALL, LC_CTYPE, LANG, as the C
// library reads them) when it is a UTF-8 one, else C.UTF-8, as the dialogs' fields hold UTF-8.
const char* ComposeLocale(const char* all, const char* ctype, const char* lang);

}  // namespace klvr::lock
