/*
 * Feeds keysyms to a KeyText one press at a time and checks what a text field would receive: UTF-8
 * text, an editing key, or a mark for a key whose text cannot be told. The sequences come from
 * small Compose tables held in memory, so the results do not hang on the machine's locale files. A
 * KeyText carries a half-typed sequence from one press to the next, which is why the tests call
 * Reset() between unrelated inputs. The choice of a locale name for the table is checked apart, as
 * a plain function of three settings.
 */
#include "lock/key_text.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using klvr::lock::ComposeLocale;
using klvr::lock::KeyText;
using klvr::lock::TypedPiece;
using klvr::lock::TypedPieces;

// Compose file syntax: the keys in angle brackets, then the result as a string, a keysym name or
// both. The line for s and i gives 22 bytes (six letters of two, a space, three signs of three),
// too long for one piece. The last line has a keysym name and no string, so its text must be
// derived from the symbol.
const char kTable[] =
    "<dead_diaeresis> <a> : \"\xc3\xa4\" adiaeresis\n"
    "<dead_diaeresis> <A> : \"\xc3\x84\" Adiaeresis\n"
    "<Multi_key> <e> <equal> : \"\xe2\x82\xac\" EuroSign\n"
    "<Multi_key> <s> <i> : \"\xd0\xb6\xd0\xb6\xd0\xb6\xd0\xb6\xd0\xb6\xd0\xb6 \xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\"\n"
    "<Multi_key> <n> <s> : adiaeresis\n";

// What the field would be given, one line per piece: "t:<text>", "e:<keysym>" or "?".
std::vector<std::string> Type(KeyText& keys, const std::vector<uint32_t>& keysyms, bool command = false) {
    std::vector<std::string> got;
    for (uint32_t k : keysyms) {
        // Fresh for each press, so that pieces of an earlier key are not counted again.
        TypedPieces out;
        keys.Press(k, command, out);
        for (int i = 0; i < out.count; ++i) {
            const TypedPiece& p = out.piece[i];
            if (p.kind == TypedPiece::Text) {
                // A text piece is never empty and never longer than its buffer; longer text must
                // come as several pieces.
                EXPECT_GT(p.length, 0);
                EXPECT_LE(p.length, TypedPiece::kTextBytes);
                // The length is given to the string, so the check does not need a terminating NUL
                // in the piece.
                got.push_back("t:" + std::string(p.text, p.length));
            } else if (p.kind == TypedPiece::Edit) {
                got.push_back("e:" + std::to_string(p.keysym));
            } else {
                got.push_back("?");
            }
        }
    }
    return got;
}

using Lines = std::vector<std::string>;

struct Row {
    const char* what;
    std::vector<uint32_t> keysyms;
    Lines want;
};

TEST(KeyText, KeysGiveTheUtf8TheirSymbolsStandFor) {
    // The size without the closing NUL, which is no part of the table.
    KeyText keys(kTable, sizeof kTable - 1);
    ASSERT_TRUE(keys.HasTable());
    // A Unicode keysym is 0x01000000 plus the code point, so 0x0101F600 is U+1F600 and takes four
    // bytes. Shift within a sequence neither ends it nor gives a piece. A sequence that fails
    // gives one "?" for all its keys: dead_diaeresis and q leave a single mark, and the 1 after
    // them is plain text again. Enter also ends a sequence, but still arrives as an editing key
    // after the mark.
    const Row rows[] = {
        {"ASCII", {XKB_KEY_a, XKB_KEY_1, XKB_KEY_space}, {"t:a", "t:1", "t: "}},
        {"Latin-1", {XKB_KEY_adiaeresis, XKB_KEY_ssharp}, {"t:\xc3\xa4", "t:\xc3\x9f"}},
        {"Cyrillic", {XKB_KEY_Cyrillic_zhe, XKB_KEY_Cyrillic_ZHE}, {"t:\xd0\xb6", "t:\xd0\x96"}},
        {"the euro sign", {XKB_KEY_EuroSign}, {"t:\xe2\x82\xac"}},
        {"a Unicode keysym past the basic plane", {0x0101F600}, {"t:\xf0\x9f\x98\x80"}},
        {"keypad digits", {XKB_KEY_KP_1, XKB_KEY_KP_Decimal}, {"t:1", "t:."}},
        {"a dead key and its letter", {XKB_KEY_dead_diaeresis, XKB_KEY_a}, {"t:\xc3\xa4"}},
        {"a modifier inside a sequence", {XKB_KEY_dead_diaeresis, XKB_KEY_Shift_L, XKB_KEY_A}, {"t:\xc3\x84"}},
        {"the Compose key", {XKB_KEY_Multi_key, XKB_KEY_e, XKB_KEY_equal, XKB_KEY_1}, {"t:\xe2\x82\xac", "t:1"}},
        {"a sequence whose result is a symbol only", {XKB_KEY_Multi_key, XKB_KEY_n, XKB_KEY_s}, {"t:\xc3\xa4"}},
        {"editing keys", {XKB_KEY_BackSpace, XKB_KEY_Return, XKB_KEY_KP_Enter, XKB_KEY_Escape},
         {"e:" + std::to_string(XKB_KEY_BackSpace), "e:" + std::to_string(XKB_KEY_Return),
          "e:" + std::to_string(XKB_KEY_KP_Enter), "e:" + std::to_string(XKB_KEY_Escape)}},
        {"keys that are no text", {XKB_KEY_Tab, XKB_KEY_Delete, XKB_KEY_Left, XKB_KEY_F1, XKB_KEY_Shift_L,
                                   XKB_KEY_ISO_Level3_Shift, XKB_KEY_XF86AudioMute}, {}},
        // Never dropped: a key whose text cannot be told stands in the field.
        {"a sequence that matches nothing", {XKB_KEY_dead_diaeresis, XKB_KEY_q, XKB_KEY_1}, {"?", "t:1"}},
        {"a sequence ended by Enter", {XKB_KEY_Multi_key, XKB_KEY_e, XKB_KEY_Return},
         {"?", "e:" + std::to_string(XKB_KEY_Return)}},
        {"a dead key the table has no sequence for", {XKB_KEY_dead_cedilla, XKB_KEY_1}, {"?", "t:1"}},
        {"a key with no symbol", {XKB_KEY_NoSymbol}, {"?"}},
    };
    for (const Row& row : rows) {
        // Drops whatever sequence the row before may have left open, so each row stands alone.
        keys.Reset();
        EXPECT_EQ(Type(keys, row.keysyms), row.want) << row.what;
    }
}

TEST(KeyText, LongComposedTextComesInWholeCharacters) {
    KeyText keys(kTable, sizeof kTable - 1);
    const Lines got = Type(keys, {XKB_KEY_Multi_key, XKB_KEY_s, XKB_KEY_i});
    // Without a second piece the loop below would not test any cut.
    ASSERT_GT(got.size(), 1u);
    std::string joined;
    for (const std::string& line : got) {
        ASSERT_EQ(line.substr(0, 2), "t:");
        const std::string text = line.substr(2);
        // Each piece ends on a character's end: its last lead byte has all its continuation bytes.
        std::size_t lead = text.size();
        while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
        // The loop stops with lead one past the last byte that is no continuation byte; 0 would
        // mean a piece made of continuation bytes only.
        ASSERT_GT(lead, 0u);
        const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
        // The lead byte tells the length of its character: 0xD0 gives 2, 0xE2 gives 3.
        const std::size_t size = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
        // For a piece ending in d0 b6, lead - 1 is the place of d0, two bytes remain from there,
        // and two are due. A character cut after d0 would leave one.
        EXPECT_EQ(text.size() - (lead - 1), size) << line;
        joined += text;
    }
    // The cuts lose and repeat nothing: the pieces in order are the table's whole string.
    EXPECT_EQ(joined, "\xd0\xb6\xd0\xb6\xd0\xb6\xd0\xb6\xd0\xb6\xd0\xb6 \xe2\x82\xac\xe2\x82\xac\xe2\x82\xac");
}

TEST(KeyText, CommandKeysGiveNothingAndAnAttemptStartsAfresh) {
    KeyText keys(kTable, sizeof kTable - 1);
    // With the command flag set even Return, otherwise an editing key, gives no piece.
    EXPECT_EQ(Type(keys, {XKB_KEY_v, XKB_KEY_Return}, true), Lines{});
    // Leaves a sequence open on purpose; if Reset() kept it, the a below would come out as the
    // composed letter.
    Type(keys, {XKB_KEY_dead_diaeresis});
    EXPECT_TRUE(keys.Composing());
    keys.Reset();
    EXPECT_FALSE(keys.Composing());
    EXPECT_EQ(Type(keys, {XKB_KEY_a}), Lines{"t:a"});
}

TEST(KeyText, WithoutTheirSequencesDeadKeysCannotBeTold) {
    const char none[] = "# no sequences\n";
    KeyText keys(none, sizeof none - 1);
    // With a table of comments only, the dead key and the Compose key give their mark at once and
    // do not swallow the next key, so a and the Cyrillic letter still arrive.
    EXPECT_EQ(Type(keys, {XKB_KEY_dead_diaeresis, XKB_KEY_a, XKB_KEY_Multi_key, XKB_KEY_Cyrillic_zhe}),
              (Lines{"?", "t:a", "?", "t:\xd0\xb6"}));
}

TEST(KeyText, TheLocaleOfTheTable) {
    struct Case {
        const char *all, *ctype, *lang, *want;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de_DE.UTF-8"},
        {nullptr, "ru_RU.utf8", "de_DE.UTF-8", "ru_RU.utf8"},
        {"pt_BR.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "pt_BR.UTF-8"},
        {"", "", "sr_RS.UTF-8@latin", "sr_RS.UTF-8@latin"},
        {nullptr, nullptr, "C", "C.UTF-8"},
        {nullptr, nullptr, nullptr, "C.UTF-8"},
        {nullptr, "ru_RU.KOI8-R", nullptr, "C.UTF-8"},
        {nullptr, nullptr, "en_US.UTF-16", "C.UTF-8"},
    };
    // The first setting outranks the second and the second the third. The winner is returned as
    // spelled if it names UTF-8, also as "utf8" or with a modifier such as "@latin"; any other
    // charset here ends in "C.UTF-8".
    for (const Case& c : cases) EXPECT_STREQ(ComposeLocale(c.all, c.ctype, c.lang), c.want) << (c.lang ? c.lang : "");
}

}  // namespace
