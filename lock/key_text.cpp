#include "lock/key_text.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <strings.h>

#include <cstring>

namespace klvr::lock {

namespace {

bool Editing(uint32_t keysym) {
    return keysym == XKB_KEY_BackSpace || keysym == XKB_KEY_Return || keysym == XKB_KEY_KP_Enter ||
           keysym == XKB_KEY_Escape;
}

// Keys that start a sequence: without a table their text cannot be told.
bool Composing(uint32_t keysym) {
    return (keysym >= XKB_KEY_dead_grave && keysym <= 0xfe8f) || keysym == XKB_KEY_Multi_key;
}

// Keys that never stand for text (moves, functions, modifiers, a vendor's keys): nothing to tell.
bool Textless(uint32_t keysym) {
    if (Composing(keysym)) return false;
    return (keysym >= 0xfe00 && keysym <= 0xffff) || (keysym >= 0x10080000 && keysym <= 0x1008ffff);
}

void Put(TypedPieces& out, const TypedPiece& p) {
    if (out.count < TypedPieces::kMost) out.piece[out.count++] = p;
}

void PutUntold(TypedPieces& out) {
    TypedPiece p;
    p.kind = TypedPiece::Untold;
    Put(out, p);
}

// The end of the longest run of whole characters from `at` that one record carries (`at` itself
// when the character there is longer than that).
size_t PieceEnd(const char* text, size_t length, size_t at) {
    size_t end = at;
    while (end < length) {
        size_t next = end + 1;
        while (next < length && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        if (next - at > size_t(TypedPiece::kTextBytes)) break;
        end = next;
    }
    return end;
}

// `text` (UTF-8) in pieces of whole characters; Untold when it is too long to pass on.
void PutText(TypedPieces& out, uint32_t keysym, const char* text, size_t length) {
    const unsigned char first = static_cast<unsigned char>(text[0]);
    // A control character (Tab, Delete ...) is a key the field has no use for, not text.
    if (length == 1 && (first < 0x20 || first == 0x7f)) return;
    int needed = 0;
    for (size_t at = 0; at < length; ++needed) {
        const size_t end = PieceEnd(text, length, at);
        if (end == at) {
            PutUntold(out);
            return;
        }
        at = end;
    }
    if (needed > TypedPieces::kMost - out.count) {
        PutUntold(out);
        return;
    }
    for (size_t at = 0; at < length;) {
        const size_t end = PieceEnd(text, length, at);
        TypedPiece p;
        p.keysym = at == 0 ? keysym : 0;
        p.length = uint8_t(end - at);
        std::memcpy(p.text, text + at, end - at);
        Put(out, p);
        explicit_bzero(&p, sizeof p);
        at = end;
    }
}

void PutKeysym(TypedPieces& out, uint32_t keysym) {
    char text[64] = {};
    const int length = xkb_keysym_to_utf8(keysym, text, sizeof text);
    // The count includes the terminator; 0 for a symbol with no character, -1 for a short buffer.
    if (length > 1) PutText(out, keysym, text, size_t(length - 1));
    else if (keysym == XKB_KEY_NoSymbol || !Textless(keysym)) PutUntold(out);
    explicit_bzero(text, sizeof text);
}

bool Utf8Locale(const char* name) {
    const char* dot = name ? std::strchr(name, '.') : nullptr;
    if (!dot) return false;
    std::size_t n = std::strcspn(dot + 1, "@");
    return (n == 5 && strncasecmp(dot + 1, "utf-8", 5) == 0) || (n == 4 && strncasecmp(dot + 1, "utf8", 4) == 0);
}

}  // namespace

TypedPieces::~TypedPieces() { explicit_bzero(piece, sizeof piece); }

const char* ComposeLocale(const char* all, const char* ctype, const char* lang) {
    const char* name = all && *all ? all : ctype && *ctype ? ctype : lang;
    return Utf8Locale(name) ? name : "C.UTF-8";
}

KeyText::KeyText(const char* locale) {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return;
    xkb_compose_table* table = xkb_compose_table_new_from_locale(context_, locale, XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (!table) table = xkb_compose_table_new_from_locale(context_, "C.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS);
    Table(table);
}

KeyText::KeyText(const char* composeText, unsigned long length) {
    context_ = xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context_) return;
    Table(xkb_compose_table_new_from_buffer(context_, composeText, length, "C.UTF-8", XKB_COMPOSE_FORMAT_TEXT_V1,
                                            XKB_COMPOSE_COMPILE_NO_FLAGS));
}

void KeyText::Table(xkb_compose_table* table) {
    if (!table) return;
    state_ = xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    xkb_compose_table_unref(table);  // the state keeps it
}

KeyText::~KeyText() {
    if (state_) xkb_compose_state_unref(state_);
    if (context_) xkb_context_unref(context_);
}

void KeyText::Reset() {
    if (state_) xkb_compose_state_reset(state_);
}

bool KeyText::Composing() const { return state_ && xkb_compose_state_get_status(state_) == XKB_COMPOSE_COMPOSING; }

void KeyText::Press(uint32_t keysym, bool command, TypedPieces& out) {
    if (command) return;
    if (Editing(keysym)) {
        // A sequence left unfinished: its keys are told as such before the key that ends it.
        if (Composing()) PutUntold(out);
        Reset();
        TypedPiece p;
        p.kind = TypedPiece::Edit;
        p.keysym = keysym;
        Put(out, p);
        return;
    }
    if (!state_) {
        PutKeysym(out, keysym);
        return;
    }
    if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return;  // a modifier
    switch (xkb_compose_state_get_status(state_)) {
        case XKB_COMPOSE_COMPOSING:
            return;
        case XKB_COMPOSE_COMPOSED: {
            char text[64] = {};
            const int length = xkb_compose_state_get_utf8(state_, text, sizeof text);
            const uint32_t symbol = xkb_compose_state_get_one_sym(state_);
            if (length > 0 && size_t(length) < sizeof text) PutText(out, symbol, text, size_t(length));
            else if (length == 0 && symbol != XKB_KEY_NoSymbol) PutKeysym(out, symbol);
            else PutUntold(out);
            explicit_bzero(text, sizeof text);
            Reset();
            return;
        }
        case XKB_COMPOSE_CANCELLED:
            // The sequence and the key that broke it: the key goes with it, as the dialogs' fields drop it.
            PutUntold(out);
            Reset();
            return;
        case XKB_COMPOSE_NOTHING:
            PutKeysym(out, keysym);
            return;
    }
}

}  // namespace klvr::lock
