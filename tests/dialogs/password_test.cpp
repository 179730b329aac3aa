// Password protection: the stored forms, the prompt over the running saver, and the flows of the
// configuration dialog's Enable Password Protection check box and Set Password button.
#include <sodium.h>
#include <sys/stat.h>

#include "dialogs/config_dialog.h"
#include "dialogs/password.h"
#include "dialogs/resources.h"
#include "platform/runtime/file_open.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/full_tmpfs.h"

namespace klvr::testing {
namespace {

// XORs each byte with the mask, so the length stays the same and the same step would undo it: 'T'
// (0x54) under 0xA5 becomes 0xF1. It neither changes case nor cuts, so callers pass the text in
// capitals and at most 20 bytes long. Under 0xA5 an ASCII byte comes out with its top bit set, so
// no zero byte can end the string early when it is handed on through c_str().
std::string Legacy(const std::string& plain, uint8_t mask) {
    std::string out = plain;
    for (char& c : out) c = char(uint8_t(c) ^ mask);
    return out;
}

// The form stored before passwords kept their case: a hash of the first 20 bytes in capitals.
std::string Earlier(const std::string& plain) {
    // The cut comes before the capitals, and substr returns the whole text when it is shorter than
    // 20 bytes. "abcdefghijklmnopqrstuvw" (23 letters) is therefore hashed as
    // "ABCDEFGHIJKLMNOPQRST".
    std::string text = plain.substr(0, 20);
    for (char& c : text) c = platform::UpperLetter(c);
    char out[crypto_pwhash_STRBYTES] = {};
    // libsodium must be initialised before it hashes. sodium_init gives 0 the first time and 1
    // when it was already done, so both count as success. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    EXPECT_EQ(sodium_init() >= 0, true);
    EXPECT_EQ(crypto_pwhash_str(out, text.data(), text.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    // crypto_pwhash_str ends its text with a zero byte, so the conversion takes the hash and not
    // the rest of the buffer.
    return out;
}

// The base fixture is set up first, then the prompt's state is reset. That state lives outside the
// fixture, so without the reset one test's prompt could affect the close checks of the next.
class PasswordTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ResetPasswordPrompt();
    }
};

// ---- Stored forms ----

TEST_F(PasswordTest, AnEmptyStoredValueMatchesOnlyAnEmptyEntry) {
    // An empty stored value does match an empty entry here, but this alone does not end a
    // protected saver: the Form::None cases of PromptEntryTest show the close check refusing
    // without a prompt.
    EXPECT_TRUE(PasswordMatches("", ""));
    EXPECT_FALSE(PasswordMatches("A", ""));
}

TEST_F(PasswordTest, StoredPasswordsAreSaltedArgon2idStringsOnlyTheirOwnerReads) {
    EXPECT_EQ(StorePassword("SECRET"), 0);
    const std::string first = Stored("Sight");
    // rfind with position 0 can only match at the start, so this tests the prefix without
    // searching the rest of the string.
    EXPECT_EQ(first.rfind("$whole$argon2id$", 0), 0u);
    EXPECT_EQ(first.find("SECRET"), std::string::npos);
    EXPECT_EQ(StorePassword("SECRET"), 0);
    const std::string second = Stored("Sight");
    EXPECT_NE(first, second);  // a fresh salt each time
    // Both strings verify although they differ, because the salt is part of the stored text. The
    // near misses cover a missing last letter, a trailing space that must not be trimmed, another
    // case and an empty entry.
    for (const std::string& stored : {first, second}) {
        EXPECT_TRUE(PasswordMatches("SECRET", stored));
        EXPECT_FALSE(PasswordMatches("SECRE", stored));
        EXPECT_FALSE(PasswordMatches("SECRET ", stored));
        EXPECT_FALSE(PasswordMatches("secret", stored));  // the case is kept
        EXPECT_FALSE(PasswordMatches("", stored));
    }
    struct stat st {};
    ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
    // The mask drops the file type bits of st_mode, leaving the permissions: read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PasswordTest, LegacyValuesMatchWithTheMaskOfTheSettings) {
    const std::string stored = Legacy("OPEN SESAME", 0xA5);
    // No mask has been stored yet, so this is the default. PasswordMatches with two arguments
    // takes its mask from the settings, which is why the same stored bytes stop matching once the
    // mask becomes 7.
    EXPECT_EQ(LegacyMask(), 0xA5);
    EXPECT_TRUE(PasswordMatches("OPEN SESAME", stored));
    EXPECT_FALSE(PasswordMatches("OPEN SESAMF", stored));
    EXPECT_FALSE(PasswordMatches("OPEN SESAM", stored));
    Store("LegacyMask", "7");
    EXPECT_EQ(LegacyMask(), 7);
    EXPECT_FALSE(PasswordMatches("OPEN SESAME", stored));
    EXPECT_TRUE(PasswordMatches("OPEN SESAME", Legacy("OPEN SESAME", 7)));
    // A corrupted current form is not read as a legacy value.
    EXPECT_FALSE(PasswordMatches("$argon2id$", "$argon2id$"));
}

// Each form is told by its start and length; what fits none cannot be checked.
TEST_F(PasswordTest, EveryStoredValueHasOneForm) {
    // Hashed once and reused: the last row takes off the 6 characters of "$whole", puts them back
    // and adds 40 more, so only the overlong tail makes it unreadable.
    const std::string whole = HashPassword("Tiger");
    // Up to 20 characters may be a legacy value, with one exception: "$argon2id$v=19$m=1" has just
    // 18 but begins like an earlier hash, so it is unreadable. "$whole$argon2id$v=19" has exactly
    // 20 and counts as legacy; one more character makes it unreadable.
    const struct {
        std::string stored;
        PasswordForm form;
    } cases[] = {
        {"", PasswordForm::Empty},
        {whole, PasswordForm::Whole},
        {Earlier("TIGER"), PasswordForm::Earlier},
        {Legacy("TIGER", 0xA5), PasswordForm::Legacy},
        {"$whole$argon2id$v=19", PasswordForm::Legacy},  // 20 characters: a legacy value may be anything
        {"$whole$argon2id$v=19$", PasswordForm::Unreadable},
        {"$argon2id$v=19$m=1", PasswordForm::Unreadable},
        {std::string(21, 'x'), PasswordForm::Unreadable},  // longer than any legacy value
        {"$whole" + whole.substr(6) + std::string(40, 'x'), PasswordForm::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(StoredPasswordForm(c.stored), c.form);
    }
    // The marker says the hash is of the entry as typed, not in capitals.
    const std::string earlier = Earlier("tiger");
    // The earlier hash was made from "TIGER", and without the marker the entry is put in capitals
    // before the check, so "tiger" matches. With "$whole" in front of the same hash, only "TIGER"
    // itself does.
    EXPECT_TRUE(PasswordMatches("tiger", earlier));
    EXPECT_FALSE(PasswordMatches("tiger", "$whole" + earlier));
    EXPECT_TRUE(PasswordMatches("TIGER", "$whole" + earlier));
}

// A password keeps its case and is hashed whole, however long; older forms verify as they did: from
// the first 20 bytes in capitals.
TEST_F(PasswordTest, WholeEntriesMatchExactlyAndOlderFormsAsTheyDid) {
    // 29 characters of words and 99 of 'q' make 128 bytes, the most that the dialog fields keep.
    const std::string longOne = "Correct Horse Battery Staple " + std::string(99, 'q');  // 128 bytes
    ASSERT_EQ(longOne.size(), 128u);
    const std::string whole = HashPassword(longOne);
    EXPECT_TRUE(PasswordMatches(longOne, whole));
    // One byte short at the end must fail, which shows that the tail counts. The 20-byte entry
    // below must fail too, which shows that the older cut is not applied to this form.
    EXPECT_FALSE(PasswordMatches(longOne.substr(0, 127), whole));
    EXPECT_FALSE(PasswordMatches(longOne.substr(0, 20), whole));
    const std::string earlier = Earlier("abcdefghijklmnopqrstuvw");
    // The three entries come down to the same 20 capitals: the first as it stands, the second by
    // its case, the third also by losing "XYZ". The 19-letter entry after the loop is too short to
    // equal them.
    for (const char* typed : {"ABCDEFGHIJKLMNOPQRST", "abcdefghijklmnopqrst", "abcdefghijklmnopqrstXYZ"})
        EXPECT_TRUE(PasswordMatches(typed, earlier)) << typed;
    EXPECT_FALSE(PasswordMatches("ABCDEFGHIJKLMNOPQRS", earlier));
    const std::string legacy = Legacy("OPEN SESAME", 0xA5);
    // The third argument gives the mask directly. The same entry fails with 7 although the
    // settings still hold the default, so the argument is what decides.
    EXPECT_TRUE(PasswordMatches("open sesame", legacy, 0xA5));
    EXPECT_FALSE(PasswordMatches("open sesame", legacy, 7));
}

// A match against an older form stores the entry again, whole; only over the value that was checked.
TEST_F(PasswordTest, AnOlderFormThatMatchesIsStoredAgainWhole) {
    // Both values were made from "TIGER", so they accept the password in either case until a match
    // replaces them.
    for (const std::string& old : {Earlier("Tiger"), Legacy("TIGER", 0xA5)}) {
        SCOPED_TRACE(old);
        Store("Sight", old.c_str());
        // A failed check must leave the stored value alone; otherwise a wrong guess would replace
        // the password.
        EXPECT_FALSE(CheckPassword("lion", old, 0xA5));
        EXPECT_EQ(Stored("Sight"), old);
        // The entry is hashed as typed, so the first successful entry fixes the case. From here
        // "Tiger" matches and "TIGER", which the old form accepted, does not.
        EXPECT_TRUE(CheckPassword("Tiger", old, 0xA5));
        const std::string now = Stored("Sight");
        EXPECT_EQ(StoredPasswordForm(now), PasswordForm::Whole);
        EXPECT_TRUE(PasswordMatches("Tiger", now));
        EXPECT_FALSE(PasswordMatches("TIGER", now));
        // Checked again against the value read before: "Sight" changed meanwhile and stays.
        EXPECT_TRUE(CheckPassword("Tiger", old, 0xA5));
        EXPECT_EQ(Stored("Sight"), now);
    }
    const std::string whole = HashPassword("Tiger");
    Store("Sight", whole.c_str());
    // Comparing the strings is enough to show that nothing was written: storing the password again
    // would use a new salt and give a different text.
    EXPECT_TRUE(CheckPassword("Tiger", whole, 0xA5));
    EXPECT_EQ(Stored("Sight"), whole);  // already whole: not written again
}

TEST_F(PasswordTest, TheStateOfAProtectedSaverFollowsItsStoredPassword) {
    // A file error outweighs the other two fields. With UsePW 0 it gives Unreadable and not Off,
    // and with UsePW 1 even a good hash becomes Unreadable. Only without an error does an empty
    // Sight mean Missing and a recognised form mean Verifiable.
    const struct {
        int16_t usePW;
        std::string sight;
        int fileError;
        PasswordState state;
    } cases[] = {
        {0, "", 0, PasswordState::Off},
        {0, "", EACCES, PasswordState::Unreadable},  // not read: protection may have been asked
        {0, "", EFBIG, PasswordState::Unreadable},
        {0, "", platform::kNotRegularFile, PasswordState::Unreadable},  // a FIFO or a device
        {0, "", EISDIR, PasswordState::Unreadable},
        {1, "", 0, PasswordState::Missing},
        {1, "$argon2id$broken", 0, PasswordState::Unreadable},
        {1, HashPassword("x"), 0, PasswordState::Verifiable},
        {1, Legacy("X", 0xA5), 0, PasswordState::Verifiable},
        {1, HashPassword("x"), EACCES, PasswordState::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sight + " " + std::to_string(c.fileError));
        SaverSettings s{};
        s.UsePW = c.usePW;
        s.Sight = c.sight;
        s.FileError = c.fileError;
        EXPECT_EQ(StoredPasswordState(s), c.state);
    }
}

// ---- The prompt over the saver ----

// Stands for the saver window: a close request goes through the close check.
class GuardedWindow : public TWindow {
public:
    // UsePW and Sight are read at each close request and not fixed at creation, so a test can
    // attach an unprotected window and set them afterwards.
    GuardedWindow(int16_t usePW, std::string sight) : TWindow(nullptr, "saver"), UsePW(usePW), Sight(std::move(sight)) {}
    bool CanClose() override {
        // Counted before the check runs, so requests refused while a prompt is already open are
        // included.
        ++Checks;
        return PasswordCloseCheck(*this, UsePW, Sight);
    }
    int16_t UsePW;
    std::string Sight;
    int Checks = 0;
};

class PromptTest : public PasswordTest {
protected:
    void SetUp() override {
        PasswordTest::SetUp();
        // Starts without protection; tests that need a password set UsePW and Sight on window_
        // before they call Closes.
        Attach(0, "");
    }
    void Attach(int16_t usePW, std::string sight) {
        app_->SetMainWindow(window_ = new GuardedWindow(usePW, std::move(sight)));
        // The window needs a handle before Closes can post to it.
        window_->Create();
    }
    // Posts a close request and runs the loop until the window is gone or the script ends.
    bool Closes() {
        // The request is posted, not sent, so it is handled inside Run, and a prompt that it opens
        // runs there together with the script. The script must therefore be set before Closes is
        // called. window_ has to remain a valid object after the run, because its handle is read
        // again.
        PostMessage(window_->GetHandle(), WM_CLOSE, 0, 0);
        app_->Run();
        return !IsWindow(window_->GetHandle());
    }
    // Counts the prompts opened since the test began, including those already closed, so a second
    // call to Closes adds to the first.
    size_t Prompts() const {
        size_t n = 0;
        for (const auto& d : hl::ShownDialogs()) n += d.name == "IDD_GET_PW_DLG";
        return n;
    }
    GuardedWindow* window_ = nullptr;
};

TEST_F(PromptTest, WithoutProtectionTheFirstRequestEndsTheSaver) {
    EXPECT_TRUE(Closes());
    EXPECT_EQ(Prompts(), 0u);
}

enum class Form { None, Whole, Earlier, Legacy };

// Both texts are plain pointers that the case does not own, so the strings behind them must
// outlive the parameterised tests.
struct PromptCase {
    Form form;
    const char* stored;  // plain text, stored in `form` before the test
    const char* typed;
    bool ends;
};

class PromptEntryTest : public PromptTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptEntryTest, OnlyTheStoredPasswordEndsTheSaver) {
    // `stored` is plain text, and the switch turns it into the wanted form. Legacy cases must give
    // it in capitals, since Legacy does not change the case that the check will compare with.
    const PromptCase c = GetParam();
    window_->UsePW = 1;
    switch (c.form) {
        case Form::None: window_->Sight = ""; break;
        case Form::Whole: window_->Sight = HashPassword(c.stored); break;
        case Form::Earlier: window_->Sight = Earlier(c.stored); break;
        case Form::Legacy: window_->Sight = Legacy(c.stored, 0xA5); break;
    }
    // With nothing stored the saver fails closed: no prompt, nothing accepted.
    if (c.form != Form::None)
        Script({[&] {
                    // The conditional gives an empty title when no dialog is open, so the step
                    // fails with a message instead of using a null pointer.
                    ASSERT_EQ(hl::TopDialog() ? hl::TopDialog()->GetTitle() : "", "Enter Password");
                    EXPECT_EQ(hl::FocusedId(), IDC_PASSWORD);
                    hl::TypeChars(c.typed);
                    // The number of asterisks is taken from what the field holds, not from what
                    // was typed: 129 typed characters leave 128 in the field.
                    EXPECT_EQ(hl::ShownText(IDC_PASSWORD), std::string(hl::Text(IDC_PASSWORD).size(), '*'));
                    hl::Key(VK_RETURN);
                }});
    EXPECT_EQ(Closes(), c.ends);
    // One prompt for a wrong entry as well: a refusal ends the request and does not ask again by
    // itself.
    EXPECT_EQ(Prompts(), c.form == Form::None ? 0u : 1u);
    if (c.ends || c.form == Form::None) {
        EXPECT_TRUE(hl::Messages().empty());
    } else {
        ASSERT_EQ(hl::Messages().size(), 1u);
        EXPECT_EQ(hl::Messages()[0].text, "Access Denied");
        EXPECT_EQ(hl::Messages()[0].caption, "Incorrect Password");
        EXPECT_EQ(hl::Messages()[0].type, MB_OK | MB_ICONSTOP);
        // The message belongs to the saver window, unlike in the configuration dialog, where the
        // verify dialog owns it.
        EXPECT_EQ(hl::Messages()[0].owner, window_->GetHandle());
    }
    // Must be cleared whether the entry was right or wrong, because a close request is refused at
    // once while a prompt counts as open.
    EXPECT_FALSE(PasswordPromptOpen());
}

// The cases below keep c_str() pointers into these strings. They stand at namespace scope to live
// for the whole run; temporaries in the list would leave the pointers dangling.
const std::string kLongPassword = "Long " + std::string(123, 'x');  // 128 bytes
// 129 characters. The field drops the last one and then shows exactly the right password, so the
// entry can only fail if the dropped character is remembered.
const std::string kPastTheEnd = kLongPassword + "x";                  // the field keeps the first 128
const std::string kFarPastTheEnd = "abc" + std::string(130, 'z');
// 133 characters are typed and the stored password is the 128 that remain, so here too the field's
// text alone would match.
const std::string kFarPastTheEndKept = kFarPastTheEnd.substr(0, 128);
// The earlier forms look at the first 20 bytes only, but an entry cut at the field's end is refused
// as well.
const std::string kEarlierPastTheEnd = "abcdefghijklmnopqrst" + std::string(109, 'u');

// The pairs mark the limits of each form. An earlier password of 20 letters accepts 23 typed ones,
// since the cut drops "uvw", but refuses 129 that begin alike, since those ran past the field.
// "TIGERS" fails against "TIGER" because the cut at 20 bytes is not a prefix match.
INSTANTIATE_TEST_SUITE_P(Entries, PromptEntryTest,
                         ::testing::Values(PromptCase{Form::None, "", "", false},
                                           PromptCase{Form::None, "", "A", false},
                                           PromptCase{Form::Whole, "TIGER", "TIGER", true},
                                           PromptCase{Form::Whole, "Tiger", "Tiger", true},
                                           PromptCase{Form::Whole, "TIGER", "tiger", false},
                                           PromptCase{Form::Whole, "TIGER", "TIGERS", false},
                                           PromptCase{Form::Whole, "TIGER", "", false},
                                           PromptCase{Form::Whole, kLongPassword.c_str(), kLongPassword.c_str(), true},
                                           PromptCase{Form::Whole, kLongPassword.c_str(), kPastTheEnd.c_str(), false},
                                           PromptCase{Form::Whole, kFarPastTheEndKept.c_str(), kFarPastTheEnd.c_str(), false},
                                           PromptCase{Form::Earlier, "ABCDEFGHIJKLMNOPQRST", kEarlierPastTheEnd.c_str(), false},
                                           PromptCase{Form::Legacy, "ABCDEFGHIJKLMNOPQRST", kEarlierPastTheEnd.c_str(), false},
                                           PromptCase{Form::Whole, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRSTU", false},
                                           PromptCase{Form::Earlier, "ABCDEFGHIJKLMNOPQRST", "abcdefghijklmnopqrstuvw", true},
                                           PromptCase{Form::Earlier, "TIGER", "tiger", true},
                                           PromptCase{Form::Earlier, "TIGER", "TIGERS", false},
                                           PromptCase{Form::Legacy, "TIGER", "tiger", true},
                                           PromptCase{Form::Legacy, "TIGER", "TIGE", false}));

TEST_F(PromptTest, ThePromptFieldTakes128BytesAsTyped) {
    window_->UsePW = 1;
    window_->Sight = HashPassword("x");
    // 3 letters and 130 'z' make 133 characters, 5 more than the field takes. The mixed case must
    // come back unchanged.
    const std::string typed = "aBc" + std::string(130, 'z');
    Script({[&] {
                hl::TypeChars(typed);
                EXPECT_EQ(hl::Text(IDC_PASSWORD), typed.substr(0, 128));
            },
            [] { hl::Key(VK_ESCAPE); }});
    EXPECT_FALSE(Closes());
}

// Sent, not posted, to the control with the focus, so the field has already changed when the next
// line reads it.
void Backspace() { SendMessage(GetFocus(), WM_CHAR, '\b', 0); }

// What went past the end is remembered: erased back to the password, the entry still fails; erased
// to nothing, it counts no more.
TEST_F(PromptTest, AnEntryTypedPastTheEndFailsUntilTheFieldIsEmptied) {
    window_->UsePW = 1;
    // 127 bytes leave room for one more: of "ab" the field takes 'a' and drops 'b'. One Backspace
    // then restores the exact password, yet the entry must still be refused.
    const std::string password(127, 'p');
    window_->Sight = HashPassword(password);
    Script({[&] {
                hl::TypeChars(password + "ab");
                EXPECT_EQ(hl::Text(IDC_PASSWORD), password + "a");
                Backspace();
                EXPECT_EQ(hl::Text(IDC_PASSWORD), password);
                hl::Key(VK_RETURN);
            },
            [] { hl::Key(VK_RETURN); }});  // "Access Denied"
    EXPECT_FALSE(Closes());
    ASSERT_EQ(hl::Messages().size(), 1u);
    EXPECT_EQ(hl::Messages()[0].text, "Access Denied");
    Script({[&] {
        hl::TypeChars(password + "ab");
        // 128 steps, the 127 bytes of the password and the 'a'; the dropped 'b' was not in the
        // field and needs none.
        for (size_t i = 0; i < password.size() + 1; ++i) Backspace();
        EXPECT_EQ(hl::Text(IDC_PASSWORD), "");
        hl::TypeChars(password);
        hl::Key(VK_RETURN);
    }});
    EXPECT_TRUE(Closes());
    // Still the single message of the first run: the second entry was accepted without one.
    EXPECT_EQ(hl::Messages().size(), 1u);
}

TEST_F(PromptTest, APromptLeftAloneClosesAfterThirtySecondsAndTheNextInputAsksAgain) {
    window_->UsePW = 1;
    window_->Sight = HashPassword("X");
    bool openBefore = false;
    // One millisecond before the limit the prompt must still be there. Together with the bounds on
    // the clock below, this places the timeout between 30000 and 30001 ms.
    ScriptAt(29999, [&] { openBefore = hl::TopDialog() != nullptr; });
    EXPECT_FALSE(Closes());
    EXPECT_TRUE(openBefore);
    EXPECT_GE(hl::NowMicros(), 30000u * 1000u);
    EXPECT_LT(hl::NowMicros(), 30001u * 1000u);
    EXPECT_TRUE(hl::Messages().empty());
    EXPECT_TRUE(IsWindow(window_->GetHandle()));
    // The next request opens a fresh prompt.
    ScriptAt(30010, [] {
        hl::TypeChars("X");
        hl::Key(VK_RETURN);
    });
    EXPECT_TRUE(Closes());
    EXPECT_EQ(Prompts(), 2u);
}

// Leaving the prompt counts as no attempt: the close is refused as after a wrong password, but
// without "Access Denied".
TEST_F(PromptTest, EscapeEndsThePromptWithoutAMessage) {
    window_->UsePW = 1;
    window_->Sight = HashPassword("x");
    Script({[] { hl::Key(VK_ESCAPE); }});
    EXPECT_FALSE(Closes());
    EXPECT_TRUE(hl::Messages().empty());
}

TEST_F(PromptTest, CloseRequestsWhileThePromptIsOpenOpenNoSecondPrompt) {
    window_->UsePW = 1;
    window_->Sight = HashPassword("KEY");
    Script({[&] {
                // Handled by the loop that runs under the open prompt, while the first request is
                // still waiting inside its own close check.
                for (int i = 0; i < 3; ++i) PostMessage(window_->GetHandle(), WM_CLOSE, 0, 0);
            },
            [&] {
                // The first request and the three posted here. Had one of them opened a prompt of
                // its own, the password typed next would have gone to that one.
                EXPECT_EQ(window_->Checks, 4);  // each refused at once
                EXPECT_TRUE(PasswordPromptOpen());
                hl::TypeChars("KEY");
                hl::Key(VK_RETURN);
            }});
    EXPECT_TRUE(Closes());
    EXPECT_EQ(Prompts(), 1u);
}

TEST_F(PromptTest, TheSaverUnderThePromptTakesNoInput) {
    window_->UsePW = 1;
    window_->Sight = HashPassword("x");
    Script({[&] {
                hl::MoveMouse(5, 5);
                // The point lies outside the prompt, which begins at 234, 205, so the click would
                // fall on the saver if the prompt did not block it.
                hl::PressButton(WM_LBUTTONDOWN, 5, 5);
                EXPECT_EQ(platform::QueuedMessages(), 0u);
                hl::Key(VK_ESCAPE);
            }});
    EXPECT_FALSE(Closes());
    // Only the posted close request was checked; the mouse input did not lead to another.
    EXPECT_EQ(window_->Checks, 1);
}

TEST_F(PromptTest, ThePromptIsCentredAndSystemModal) {
    window_->UsePW = 1;
    window_->Sight = HashPassword("x");
    Script({[] { hl::Key(VK_ESCAPE); }});
    Closes();
    ASSERT_EQ(hl::ShownDialogs().size(), 1u);
    // 115 x 43 units are 173 x 70 pixels.
    const RECT r = hl::ShownDialogs()[0].rect;
    // Centred on 320, 240 with the halves rounded down: 173 / 2 is 86 and 70 / 2 is 35, which puts
    // the corner at 234, 205.
    EXPECT_EQ(r.left, 320 - 86);
    EXPECT_EQ(r.top, 240 - 35);
    EXPECT_EQ(r.right - r.left, 173);
    EXPECT_EQ(r.bottom - r.top, 70);
    EXPECT_TRUE(DialogResource("IDD_GET_PW_DLG").style & DS_SYSMODAL);
    EXPECT_FALSE(DialogResource("IDD_GET_PW_DLG").style & WS_SYSMENU);
}

// ---- The configuration dialog's flows ----

bool TopIs(const char* name) { return hl::TopDialog() && std::string(hl::TopDialog()->Template().name) == name; }

class FlowTest : public PasswordTest {
protected:
    size_t Shown(const char* name) const {
        size_t n = 0;
        for (const auto& d : hl::ShownDialogs()) n += d.name == name;
        return n;
    }
};

TEST_F(FlowTest, CheckingProtectionWithoutAPasswordAsksForOneAndCancelUnchecksIt) {
    TScrnSavDlg dialog(nullptr);
    // The script is set before Execute, which returns only when the dialog closes. Each step acts
    // on the dialog on top at that time, so their order must follow the dialogs as they open and
    // close.
    Script({[] { hl::Click(IDC_USE_PASSWORD); },
            [&] {
                EXPECT_TRUE(TopIs("IDD_SET_PW_DLG"));
                hl::Click(IDCANCEL);
            },
            [] {
                EXPECT_TRUE(TopIs("IDD_CONFIGURE"));
                EXPECT_EQ(hl::Checked(IDC_USE_PASSWORD), 0u);
                EXPECT_FALSE(hl::Enabled(IDC_SET_PASSWORD));
                hl::Click(IDOK);
            }});
    EXPECT_EQ(dialog.Execute(), IDOK);
    EXPECT_EQ(Stored("UsePW"), "0");
    // Cancelling must not leave even an empty Sight behind.
    EXPECT_EQ(Stored("Sight"), "<missing>");
}

TEST_F(FlowTest, ANewPasswordIsStoredAtOnceAndSurvivesCancel) {
    // Written beforehand so that the "0" read at the end shows that the value was left alone,
    // rather than that the key is missing.
    Store("UsePW", "0");
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_USE_PASSWORD); },
            [] {
                hl::Type(IDC_NEW_PASSWORD, "Moon");
                hl::Type(IDC_VERIFY_PASSWORD, "Moon");
                EXPECT_EQ(hl::Text(IDC_NEW_PASSWORD), "Moon");
                EXPECT_EQ(hl::ShownText(IDC_NEW_PASSWORD), "****");
                hl::Click(IDOK);
            },
            [&] {
                EXPECT_TRUE(TopIs("IDD_CONFIGURE"));
                EXPECT_EQ(hl::Checked(IDC_USE_PASSWORD), 1u);
                EXPECT_TRUE(hl::Enabled(IDC_SET_PASSWORD));
                // The dialog's copy holds the stored form, not the plain text, and is up to date
                // as soon as the password dialog closes.
                EXPECT_TRUE(PasswordMatches("Moon", dialog.PasswordCopy));
                hl::Click(IDCANCEL);
            }});
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    EXPECT_TRUE(PasswordMatches("Moon", Stored("Sight")));
    EXPECT_FALSE(PasswordMatches("MOON", Stored("Sight")));
    EXPECT_EQ(Stored("UsePW"), "0");  // only the dialog's OK writes it
    EXPECT_TRUE(hl::Messages().empty());
}

// The fields keep 128 bytes; a password typed past that is refused, never stored cut short.
TEST_F(FlowTest, TheNewPasswordDialogRefusesAPasswordTypedPastTheEnd) {
    Store("UsePW", "0");
    const std::string longest(128, 'w'), longer = longest + "!";
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_USE_PASSWORD); },
            [&] {
                // Both fields keep the same 128 bytes, so comparing them would find no difference.
                // The refusal has to come from remembering that the '!' was dropped.
                hl::Type(IDC_NEW_PASSWORD, longer);
                hl::Type(IDC_VERIFY_PASSWORD, longer);
                EXPECT_EQ(hl::Text(IDC_NEW_PASSWORD), longest);
                hl::Click(IDOK);
            },
            [&] {
                ASSERT_TRUE(TopIs("IDD_SET_PW_DLG"));
                EXPECT_EQ(hl::Text(IDC_NEW_PASSWORD), "");
                EXPECT_EQ(hl::Text(IDC_VERIFY_PASSWORD), "");
                EXPECT_EQ(hl::FocusedId(), IDC_NEW_PASSWORD);
                // Past the end in the second field only.
                hl::Type(IDC_NEW_PASSWORD, longest);
                hl::Type(IDC_VERIFY_PASSWORD, longer);
                hl::Click(IDOK);
            },
            [&] {
                ASSERT_TRUE(TopIs("IDD_SET_PW_DLG"));
                hl::Type(IDC_NEW_PASSWORD, longest);
                hl::Type(IDC_VERIFY_PASSWORD, longest);
                hl::Click(IDOK);
            },
            [] { hl::Click(IDCANCEL); }});
    dialog.Execute();
    // One message for each refused attempt: first both fields too long, then only the second. The
    // third attempt, with exactly 128 bytes, is accepted.
    ASSERT_EQ(hl::Messages().size(), 2u);
    for (const auto& m : hl::Messages()) {
        EXPECT_EQ(m.caption, "Password Too Long");
        EXPECT_EQ(m.text, "The password must be 128 characters or less.");
    }
    EXPECT_TRUE(PasswordMatches(longest, Stored("Sight")));
}

TEST_F(FlowTest, AWrongCurrentPasswordIsDeniedAndCancelSkipsTheNewPassword) {
    StorePassword("OLD");
    Store("UsePW", "1");
    const std::string before = Stored("Sight");
    TScrnSavDlg dialog(nullptr);
    // Declared outside the steps because one records the handle while the dialog is open and a
    // later one compares it with the message's owner.
    HWND verifyHandle = nullptr;
    Script({[] { hl::Click(IDC_SET_PASSWORD); },
            [&] {
                ASSERT_TRUE(TopIs("IDD_VERIFY_PW_DLG"));
                verifyHandle = hl::TopDialog()->GetHandle();
                hl::Type(IDC_PASSWORD, "new");
                hl::Click(IDOK);
            },
            [&] {
                EXPECT_TRUE(TopIs("IDD_VERIFY_PW_DLG"));
                // A wrong entry leaves the dialog open with an empty field, so the user can try
                // again or cancel.
                EXPECT_EQ(hl::Text(IDC_PASSWORD), "");
                ASSERT_EQ(hl::Messages().size(), 1u);
                EXPECT_EQ(hl::Messages()[0].text, "Access Denied");
                EXPECT_EQ(hl::Messages()[0].caption, "Incorrect Password");
                EXPECT_EQ(hl::Messages()[0].type & MB_ICONSTOP, MB_ICONSTOP);
                EXPECT_EQ(hl::Messages()[0].owner, verifyHandle);
                hl::Click(IDCANCEL);
            },
            [&] {
                EXPECT_TRUE(TopIs("IDD_CONFIGURE"));
                EXPECT_EQ(hl::Checked(IDC_USE_PASSWORD), 1u);
                hl::Click(IDCANCEL);
            }});
    dialog.Execute();
    EXPECT_EQ(Shown("IDD_SET_PW_DLG"), 0u);
    EXPECT_EQ(Stored("Sight"), before);
}

TEST_F(FlowTest, TheNewPasswordDialogRefusesMismatchesAndEmptyEntries) {
    StorePassword("OLD");
    Store("UsePW", "1");
    const std::string before = Stored("Sight");
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_SET_PASSWORD); },
            [] {
                hl::Type(IDC_PASSWORD, "OLD");
                hl::Click(IDOK);
            },
            [] {
                ASSERT_TRUE(TopIs("IDD_SET_PW_DLG"));
                hl::Type(IDC_NEW_PASSWORD, "ONE");
                hl::Type(IDC_VERIFY_PASSWORD, "TWO");
                hl::Click(IDOK);
            },
            [] {
                ASSERT_TRUE(TopIs("IDD_SET_PW_DLG"));
                EXPECT_EQ(hl::Text(IDC_NEW_PASSWORD), "");
                EXPECT_EQ(hl::Text(IDC_VERIFY_PASSWORD), "");
                EXPECT_EQ(hl::FocusedId(), IDC_NEW_PASSWORD);  // typed again from the first
                // Two empty fields are equal, so this is reported as "NULL Password". The next
                // step leaves only the first one empty, and that is a mismatch.
                hl::Click(IDOK);  // both empty
            },
            [] {
                ASSERT_TRUE(TopIs("IDD_SET_PW_DLG"));
                hl::Type(IDC_NEW_PASSWORD, "");
                hl::Type(IDC_VERIFY_PASSWORD, "X");
                hl::Click(IDOK);
            },
            [] { hl::Click(IDCANCEL); },
            [] {
                EXPECT_TRUE(TopIs("IDD_CONFIGURE"));
                EXPECT_EQ(hl::Checked(IDC_USE_PASSWORD), 1u);  // a password is still stored
                hl::Click(IDCANCEL);
            }});
    dialog.Execute();
    ASSERT_EQ(hl::Messages().size(), 3u);
    EXPECT_EQ(hl::Messages()[0].caption, "Password Mismatch");
    EXPECT_EQ(hl::Messages()[0].text,
              "You must enter the new password twice to verify that it was entered as intended!");
    EXPECT_EQ(hl::Messages()[1].caption, "NULL Password");
    EXPECT_EQ(hl::Messages()[1].text, "You have entered an invalid password!");
    EXPECT_EQ(hl::Messages()[2].caption, "Password Mismatch");
    for (const auto& m : hl::Messages()) {
        // These messages have no owner window, unlike "Access Denied", which the verify dialog
        // owns.
        EXPECT_EQ(m.owner, nullptr);
        EXPECT_EQ(m.type & MB_ICONSTOP, MB_ICONSTOP);
    }
    EXPECT_EQ(Stored("Sight"), before);
}

TEST_F(FlowTest, ALegacyPasswordIsAcceptedAndReplacedByTheCurrentForm) {
    // Uses the default mask because no LegacyMask is stored here; with another mask in the
    // settings the entry would be denied.
    Store("Sight", Legacy("FORTY TWO", 0xA5).c_str());
    Store("UsePW", "1");
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_SET_PASSWORD); },
            [] {
                hl::Type(IDC_PASSWORD, "forty two");
                hl::Click(IDOK);
            },
            [&] {
                ASSERT_TRUE(TopIs("IDD_SET_PW_DLG"));
                // The check stored the legacy password again in the whole form.
                EXPECT_EQ(StoredPasswordForm(Stored("Sight")), PasswordForm::Whole);
                // Stored as typed just now, in small letters, although the legacy value was in
                // capitals. This happens before a new password is chosen, so cancelling the next
                // dialog would keep the upgraded form.
                EXPECT_TRUE(PasswordMatches("forty two", Stored("Sight")));
                // Every character is used.
                hl::Type(IDC_NEW_PASSWORD, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
                // Agrees with the first field for 20 letters and then differs, so a comparison cut
                // at the old length would wrongly accept it.
                hl::Type(IDC_VERIFY_PASSWORD, "ABCDEFGHIJKLMNOPQRSTXYZ");
                hl::Click(IDOK);
            },
            [] {
                ASSERT_TRUE(TopIs("IDD_SET_PW_DLG"));
                EXPECT_EQ(hl::Messages().back().caption, "Password Mismatch");
                hl::Type(IDC_NEW_PASSWORD, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
                hl::Type(IDC_VERIFY_PASSWORD, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
                hl::Click(IDOK);
            },
            [] { hl::Click(IDOK); }});
    EXPECT_EQ(dialog.Execute(), IDOK);
    const std::string sight = Stored("Sight");
    EXPECT_EQ(sight.rfind("$whole$argon2id$", 0), 0u);
    EXPECT_TRUE(PasswordMatches("ABCDEFGHIJKLMNOPQRSTUVWXYZ", sight));
    EXPECT_FALSE(PasswordMatches("ABCDEFGHIJKLMNOPQRST", sight));
    EXPECT_EQ(Stored("UsePW"), "1");
}

TEST_F(FlowTest, UncheckingProtectionKeepsThePasswordAndOkWritesUsePwOff) {
    StorePassword("KEEP");
    Store("UsePW", "1");
    const std::string before = Stored("Sight");
    TScrnSavDlg dialog(nullptr);
    Script({[] {
                EXPECT_TRUE(hl::Enabled(IDC_SET_PASSWORD));
                // The three clicks turn protection off, on and off again, and the Set Password
                // button follows at once. The last one leaves it off for OK to write.
                hl::Click(IDC_USE_PASSWORD);
                EXPECT_FALSE(hl::Enabled(IDC_SET_PASSWORD));
                hl::Click(IDC_USE_PASSWORD);  // on again: a password is stored, so no dialog
                EXPECT_TRUE(hl::Enabled(IDC_SET_PASSWORD));
                EXPECT_TRUE(TopIs("IDD_CONFIGURE"));
                hl::Click(IDC_USE_PASSWORD);
                hl::Click(IDOK);
            }});
    EXPECT_EQ(dialog.Execute(), IDOK);
    EXPECT_EQ(Stored("UsePW"), "0");
    EXPECT_EQ(Stored("Sight"), before);
    // Only the configuration dialog was shown: neither turning protection off nor on again asked
    // for the password.
    EXPECT_EQ(hl::ShownDialogs().size(), 1u);
}

// A password stored in the earlier form is still checked on its first 20 characters.
TEST_F(FlowTest, TheCurrentPasswordDialogUsesTheFirstTwentyCharactersOfAnEarlierForm) {
    Store("Sight", Earlier("ABCDEFGHIJKLMNOPQRST").c_str());
    Store("UsePW", "1");
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_SET_PASSWORD); },
            [] {
                // 23 small letters against a hash of 20 capitals: the cut and the change of case
                // both have to happen for the check to pass and the next dialog to open.
                hl::Type(IDC_PASSWORD, "abcdefghijklmnopqrstuvw");
                hl::Click(IDOK);
            },
            [] {
                EXPECT_TRUE(TopIs("IDD_SET_PW_DLG"));
                hl::Click(IDCANCEL);
            },
            [] { hl::Click(IDCANCEL); }});
    dialog.Execute();
    EXPECT_TRUE(hl::Messages().empty());
    EXPECT_EQ(Shown("IDD_SET_PW_DLG"), 1u);
}

// On a full disk nothing turns protection on: Set Password says which file and why, and the dialog
// keeps protection off; OK's write says so too.
TEST_F(FlowTest, AFailedWriteShowsTheFileAndTheReasonAndLeavesProtectionOff) {
    klvr::testing::FullTmpfs disk(folder_);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    // Written while there is still room, so the file exists with a known value before the disk is
    // filled.
    Store("UsePW", "0");
    ASSERT_TRUE(disk.Fill());
    // Taken after the disk is full, to show at the end that the failed writes neither cut short
    // nor changed the file.
    const std::vector<std::string> before = IniLines();
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_USE_PASSWORD); },
            [] {
                ASSERT_TRUE(TopIs("IDD_SET_PW_DLG"));
                hl::Type(IDC_NEW_PASSWORD, std::string(100, 'm'));
                hl::Type(IDC_VERIFY_PASSWORD, std::string(100, 'm'));
                hl::Click(IDOK);
            },
            [] {
                EXPECT_TRUE(TopIs("IDD_SET_PW_DLG"));  // not stored: it stays
                hl::Click(IDCANCEL);
            },
            [] {
                EXPECT_TRUE(TopIs("IDD_CONFIGURE"));
                EXPECT_EQ(hl::Checked(IDC_USE_PASSWORD), 0u);
                EXPECT_FALSE(hl::Enabled(IDC_SET_PASSWORD));
                hl::Click(IDC_OBJECT);
                hl::Click(IDOK);
            }});
    // OK still closes the dialog with IDOK when its write fails; the message is what tells the
    // user.
    EXPECT_EQ(dialog.Execute(), IDOK);
    const std::string why = "Could not write " + IniPath().string() + ": No space left on device";
    // One from Set Password and one from OK, with the same text, since both failed on the same
    // file for the same reason.
    ASSERT_EQ(hl::Messages().size(), 2u);
    for (const auto& m : hl::Messages()) {
        EXPECT_EQ(m.text, why);
        EXPECT_EQ(m.caption, "Settings Not Saved");
        EXPECT_EQ(m.type & MB_ICONSTOP, MB_ICONSTOP);
    }
    EXPECT_EQ(IniLines(), before);
}

TEST_F(FlowTest, PasswordDialogsAreCentred) {
    StorePassword("A");
    Store("UsePW", "1");
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_SET_PASSWORD); },
            [] {
                hl::Type(IDC_PASSWORD, "A");
                hl::Click(IDOK);
            },
            [] { hl::Click(IDCANCEL); },
            [] { hl::Click(IDCANCEL); }});
    dialog.Execute();
    // The configuration dialog comes first, then verify and set, in the order they opened; the
    // indexes below rely on this.
    ASSERT_EQ(hl::ShownDialogs().size(), 3u);
    // 131 x 67 units: 197 x 109 pixels; 140 x 123 units: 210 x 200 pixels.
    const RECT verify = hl::ShownDialogs()[1].rect, fresh = hl::ShownDialogs()[2].rect;
    // Half of 197 rounds down to 98 and half of 109 to 54, so the corner is at 222, 186. The
    // larger dialog, 210 by 200, begins at 215, 140.
    EXPECT_EQ(verify.left, 320 - 98);
    EXPECT_EQ(verify.top, 240 - 54);
    EXPECT_EQ(verify.right - verify.left, 197);
    EXPECT_EQ(fresh.left, 320 - 105);
    EXPECT_EQ(fresh.top, 240 - 100);
    EXPECT_EQ(fresh.bottom - fresh.top, 200);
}

}  // namespace
}  // namespace klvr::testing
