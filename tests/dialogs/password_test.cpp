// Password protection: the stored forms, the prompt over the running saver, and the flows of the
// configuration dialog's Enable Password Protection check box and Set Password button.
#include <sys/stat.h>

#include "dialogs/config_dialog.h"
#include "dialogs/password.h"
#include "dialogs/resources.h"
#include "tests/support/dialog_fixture.h"

namespace klvr::testing {
namespace {

std::string Legacy(const std::string& plain, uint8_t mask) {
    std::string out = plain;
    for (char& c : out) c = char(uint8_t(c) ^ mask);
    return out;
}

class PasswordTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ResetPasswordPrompt();
    }
};

// ---- Stored forms ----

TEST_F(PasswordTest, AnEmptyStoredValueMatchesOnlyAnEmptyEntry) {
    EXPECT_TRUE(PasswordMatches("", ""));
    EXPECT_FALSE(PasswordMatches("A", ""));
}

TEST_F(PasswordTest, StoredPasswordsAreSaltedArgon2idStringsOnlyTheirOwnerReads) {
    StorePassword("SECRET");
    const std::string first = Stored("Sight");
    EXPECT_EQ(first.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(first.find("SECRET"), std::string::npos);
    StorePassword("SECRET");
    const std::string second = Stored("Sight");
    EXPECT_NE(first, second);  // a fresh salt each time
    for (const std::string& stored : {first, second}) {
        EXPECT_TRUE(PasswordMatches("SECRET", stored));
        EXPECT_FALSE(PasswordMatches("SECRE", stored));
        EXPECT_FALSE(PasswordMatches("SECRET ", stored));
        EXPECT_FALSE(PasswordMatches("", stored));
    }
    struct stat st {};
    ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PasswordTest, LegacyValuesMatchWithTheMaskOfTheSettings) {
    const std::string stored = Legacy("OPEN SESAME", 0xA5);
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

// ---- The prompt over the saver ----

// Stands for the saver window: a close request goes through the close check.
class GuardedWindow : public TWindow {
public:
    GuardedWindow(int16_t usePW, std::string sight) : TWindow(nullptr, "saver"), UsePW(usePW), Sight(std::move(sight)) {}
    bool CanClose() override {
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
        Attach(0, "");
    }
    void Attach(int16_t usePW, std::string sight) {
        app_->SetMainWindow(window_ = new GuardedWindow(usePW, std::move(sight)));
        window_->Create();
    }
    // Posts a close request and runs the loop until the window is gone or the script ends.
    bool Closes() {
        PostMessage(window_->GetHandle(), WM_CLOSE, 0, 0);
        app_->MessageLoop();
        return !IsWindow(window_->GetHandle());
    }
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

struct PromptCase {
    const char* stored;  // plain text, hashed before the test; "" for none
    const char* typed;
    bool ends;
};

class PromptEntryTest : public PromptTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptEntryTest, OnlyTheStoredPasswordEndsTheSaver) {
    const PromptCase c = GetParam();
    window_->UsePW = 1;
    window_->Sight = *c.stored ? HashPassword(c.stored) : std::string();
    Script({[&] {
                ASSERT_EQ(hl::TopDialog() ? hl::TopDialog()->GetTitle() : "", "Enter Password");
                EXPECT_EQ(hl::FocusedId(), IDC_PASSWORD);
                hl::TypeChars(c.typed);
                EXPECT_EQ(hl::ShownText(IDC_PASSWORD), std::string(hl::Text(IDC_PASSWORD).size(), '*'));
                hl::Key(VK_RETURN);
            }});
    EXPECT_EQ(Closes(), c.ends);
    EXPECT_EQ(Prompts(), 1u);
    if (c.ends) {
        EXPECT_TRUE(hl::Messages().empty());
    } else {
        ASSERT_EQ(hl::Messages().size(), 1u);
        EXPECT_EQ(hl::Messages()[0].text, "Access Denied");
        EXPECT_EQ(hl::Messages()[0].caption, "Incorrect Password");
        EXPECT_EQ(hl::Messages()[0].type, MB_OK | MB_ICONSTOP);
        EXPECT_EQ(hl::Messages()[0].owner, window_->GetHandle());
    }
    EXPECT_FALSE(PasswordPromptOpen());
}

INSTANTIATE_TEST_SUITE_P(Entries, PromptEntryTest,
                         ::testing::Values(PromptCase{"", "", true}, PromptCase{"", "A", false},
                                           PromptCase{"TIGER", "TIGER", true}, PromptCase{"TIGER", "tiger", true},
                                           PromptCase{"TIGER", "TIGERS", false}, PromptCase{"TIGER", "", false},
                                           PromptCase{"ABCDEFGHIJKLMNOPQRST", "abcdefghijklmnopqrstuvw", true}));

TEST_F(PromptTest, ThePromptFieldTakesTwentyCharactersInCapitals) {
    window_->UsePW = 1;
    Script({[] {
                hl::TypeChars("abcdefghijklmnopqrstuvwxyz");
                EXPECT_EQ(hl::Text(IDC_PASSWORD), "ABCDEFGHIJKLMNOPQRST");
            },
            [] { hl::Key(VK_ESCAPE); }});
    EXPECT_FALSE(Closes());
}

TEST_F(PromptTest, APromptLeftAloneClosesAfterThirtySecondsAndTheNextInputAsksAgain) {
    window_->UsePW = 1;
    window_->Sight = HashPassword("X");
    bool openBefore = false;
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

TEST_F(PromptTest, EscapeEndsThePromptWithoutAMessage) {
    window_->UsePW = 1;
    Script({[] { hl::Key(VK_ESCAPE); }});
    EXPECT_FALSE(Closes());
    EXPECT_TRUE(hl::Messages().empty());
}

TEST_F(PromptTest, CloseRequestsWhileThePromptIsOpenOpenNoSecondPrompt) {
    window_->UsePW = 1;
    window_->Sight = HashPassword("KEY");
    Script({[&] {
                for (int i = 0; i < 3; ++i) PostMessage(window_->GetHandle(), WM_CLOSE, 0, 0);
            },
            [&] {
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
    Script({[&] {
                hl::MoveMouse(5, 5);
                hl::PressButton(WM_LBUTTONDOWN, 5, 5);
                EXPECT_EQ(platform::QueuedMessages(), 0u);
                hl::Key(VK_ESCAPE);
            }});
    EXPECT_FALSE(Closes());
    EXPECT_EQ(window_->Checks, 1);
}

TEST_F(PromptTest, ThePromptIsCentredAndSystemModal) {
    window_->UsePW = 1;
    Script({[] { hl::Key(VK_ESCAPE); }});
    Closes();
    ASSERT_EQ(hl::ShownDialogs().size(), 1u);
    // 115 x 43 units are 173 x 70 pixels.
    const RECT r = hl::ShownDialogs()[0].rect;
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
    EXPECT_EQ(Stored("Sight"), "<missing>");
}

TEST_F(FlowTest, ANewPasswordIsStoredAtOnceAndSurvivesCancel) {
    Store("UsePW", "0");
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_USE_PASSWORD); },
            [] {
                hl::Type(IDC_NEW_PASSWORD, "moon");
                hl::Type(IDC_VERIFY_PASSWORD, "moon");
                EXPECT_EQ(hl::Text(IDC_NEW_PASSWORD), "MOON");
                EXPECT_EQ(hl::ShownText(IDC_NEW_PASSWORD), "****");
                hl::Click(IDOK);
            },
            [&] {
                EXPECT_TRUE(TopIs("IDD_CONFIGURE"));
                EXPECT_EQ(hl::Checked(IDC_USE_PASSWORD), 1u);
                EXPECT_TRUE(hl::Enabled(IDC_SET_PASSWORD));
                EXPECT_TRUE(PasswordMatches("MOON", dialog.PasswordCopy));
                hl::Click(IDCANCEL);
            }});
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    EXPECT_TRUE(PasswordMatches("MOON", Stored("Sight")));
    EXPECT_EQ(Stored("UsePW"), "0");  // only the dialog's OK writes it
    EXPECT_TRUE(hl::Messages().empty());
}

TEST_F(FlowTest, AWrongCurrentPasswordIsDeniedAndCancelSkipsTheNewPassword) {
    StorePassword("OLD");
    Store("UsePW", "1");
    const std::string before = Stored("Sight");
    TScrnSavDlg dialog(nullptr);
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
                hl::Type(IDC_PASSWORD, "old");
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
        EXPECT_EQ(m.owner, nullptr);
        EXPECT_EQ(m.type & MB_ICONSTOP, MB_ICONSTOP);
    }
    EXPECT_EQ(Stored("Sight"), before);
}

TEST_F(FlowTest, ALegacyPasswordIsAcceptedAndReplacedByTheCurrentForm) {
    Store("Sight", Legacy("FORTY TWO", 0xA5).c_str());
    Store("UsePW", "1");
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_SET_PASSWORD); },
            [] {
                hl::Type(IDC_PASSWORD, "forty two");
                hl::Click(IDOK);
            },
            [] {
                ASSERT_TRUE(TopIs("IDD_SET_PW_DLG"));
                // Characters past the twentieth are not used.
                hl::Type(IDC_NEW_PASSWORD, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
                hl::Type(IDC_VERIFY_PASSWORD, "ABCDEFGHIJKLMNOPQRSTXYZ");
                hl::Click(IDOK);
            },
            [] { hl::Click(IDOK); }});
    EXPECT_EQ(dialog.Execute(), IDOK);
    const std::string sight = Stored("Sight");
    EXPECT_EQ(sight.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(PasswordMatches("ABCDEFGHIJKLMNOPQRST", sight));
    EXPECT_EQ(Stored("UsePW"), "1");
}

TEST_F(FlowTest, UncheckingProtectionKeepsThePasswordAndOkWritesUsePwOff) {
    StorePassword("KEEP");
    Store("UsePW", "1");
    const std::string before = Stored("Sight");
    TScrnSavDlg dialog(nullptr);
    Script({[] {
                EXPECT_TRUE(hl::Enabled(IDC_SET_PASSWORD));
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
    EXPECT_EQ(hl::ShownDialogs().size(), 1u);
}

TEST_F(FlowTest, TheCurrentPasswordDialogUsesTheFirstTwentyCharacters) {
    StorePassword("ABCDEFGHIJKLMNOPQRST");
    Store("UsePW", "1");
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_SET_PASSWORD); },
            [] {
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
    ASSERT_EQ(hl::ShownDialogs().size(), 3u);
    // 131 x 67 units: 197 x 109 pixels; 140 x 123 units: 210 x 200 pixels.
    const RECT verify = hl::ShownDialogs()[1].rect, fresh = hl::ShownDialogs()[2].rect;
    EXPECT_EQ(verify.left, 320 - 98);
    EXPECT_EQ(verify.top, 240 - 54);
    EXPECT_EQ(verify.right - verify.left, 197);
    EXPECT_EQ(fresh.left, 320 - 105);
    EXPECT_EQ(fresh.top, 240 - 100);
    EXPECT_EQ(fresh.bottom - fresh.top, 200);
}

}  // namespace
}  // namespace klvr::testing
