/*
 * Asks for the saver's password and changes it. PasswordCloseCheck decides whether the saver may
 * close: it runs TPWordGetDlg, which copies the typed text into the caller's buffer, and checks
 * that text once the dialog has ended. TPWordVerDlg and TPWordNewDlg do their checks in CanClose
 * instead; the first reports through a reference its owner supplies, the second stores the
 * password itself before it closes.
 */
#include "dialogs/password.h"

#include <sodium.h>

#include <cstring>

#include "dialogs/resources.h"
#include "settings/settings.h"
#include "platform/runtime/profile.h"

namespace klvr {

namespace {

// True while the close prompt runs. The dialog handles messages of its own, so another close
// request can reach PasswordCloseCheck before the first has returned.
bool prompt_open = false;

// A field's whole text; the caller wipes the result.
std::string FieldText(const TEdit& field) {
    char buffer[kPasswordChars + 1];
    sodium_memzero(buffer, sizeof buffer);
    field.GetText(buffer, sizeof buffer);
    std::string text(buffer, strnlen(buffer, sizeof buffer));
    // An ordinary memset of a buffer about to go out of scope may be optimised away;
    // sodium_memzero is not.
    sodium_memzero(buffer, sizeof buffer);
    return text;
}

void Wipe(std::string& text) { platform::SecureClear(text); }

}  // namespace

void ShowSettingsWriteFailure(HWND owner, int error) {
    MessageBox(owner, SettingsWriteFailure(error).c_str(), "Settings Not Saved", MB_OK | MB_ICONSTOP);
}

bool PasswordPromptOpen() { return prompt_open; }
void ResetPasswordPrompt() { prompt_open = false; }

// Takes everything but the two arguments from the settings file, including the LegacyMask the
// check needs, and leaves the decision to the other overload.
bool PasswordCloseCheck(TWindow& saverWindow, int16_t usePW, const std::string& sight) {
    SaverSettings settings = ReadSaverSettings();
    settings.UsePW = usePW;
    settings.Sight = sight;
    const bool result = PasswordCloseCheck(saverWindow, settings);
    Wipe(settings.Sight);
    return result;
}

bool PasswordCloseCheck(TWindow& saverWindow, const SaverSettings& settings) {
    // Close requests that wait while the prompt is open open no second one.
    if (prompt_open) return false;
    const PasswordState state = StoredPasswordState(settings);
    if (state == PasswordState::Off) return true;
    // Nothing typed can be checked: the saver stays.
    if (state != PasswordState::Verifiable) return false;
    prompt_open = true;
    char entry[kPromptBuffer];
    sodium_memzero(entry, sizeof entry);
    bool result = false;
    {
        // The prompt keeps a pointer to entry, so entry must outlive it, and the prompt must still
        // exist when Overflowed is asked.
        TPWordGetDlg prompt(&saverWindow, entry);
        if (prompt.Execute() == IDOK) {
            std::string typed(entry, strnlen(entry, sizeof entry));
            // An entry too long for the field is refused outright, since the part that was kept
            // might match by itself.
            result = !prompt.Overflowed() && CheckPassword(typed, settings.Sight, settings.LegacyMask);
            Wipe(typed);
            if (!result)
                MessageBox(saverWindow.GetHandle(), "Access Denied", "Incorrect Password", MB_OK | MB_ICONSTOP);
        }
    }
    sodium_memzero(entry, sizeof entry);
    prompt_open = false;
    return result;
}

// ---- TPWordGetDlg ----

KLVR_DEFINE_RESPONSE_TABLE(TPWordGetDlg, TDialog,
    KLVR_EV(WM_TIMER, EvTimer));

TPWordGetDlg::TPWordGetDlg(TWindow* parent, char* entry, const char* resource)
    : TDialog(parent, DialogResource(resource)), Entry(entry) {}

void TPWordGetDlg::SetupWindow() {
    TDialog::SetupWindow();
    CentreOnScreen();
    ::SetFocus(Handle);
    SetTimer(Handle, kPromptTimerId, kPromptTimeoutMs);
}

// Entry must point to at least kPromptBuffer bytes, as all of them are cleared before the copy. A
// null Entry skips the copy.
void TPWordGetDlg::TransferData() {
    if (!Entry) return;
    sodium_memzero(Entry, kPromptBuffer);
    Field.GetText(Entry, kPromptBuffer);
    Overflow = Field.Overflowed();  // the field is wiped when the prompt goes
}

LRESULT TPWordGetDlg::EvTimer(WPARAM id, LPARAM) {
    if (id != 0) EndDialog(IDCANCEL);
    return 0;
}

// ---- TPWordVerDlg ----

TPWordVerDlg::TPWordVerDlg(TWindow* parent, uint8_t& verified, const char* resource)
    : TDialog(parent, DialogResource(resource)), Verified(verified) {}

TPWordVerDlg::~TPWordVerDlg() { Wipe(Copy); }

void TPWordVerDlg::SetupWindow() {
    TDialog::SetupWindow();
    CentreOnScreen();
    // Copy and Mask come from one snapshot, so they belong to the same state of the file.
    const platform::ProfileSnapshot file = ReadSettingsFile();
    Wipe(Copy);
    Copy = SettingText(file, "Sight", "", kSightBuffer);
    Mask = ReadSaverSettings(file).LegacyMask;
    // Leaving by any way other than a match then reports no success.
    Verified = 0;
}

bool TPWordVerDlg::CanClose() {
    std::string entry = FieldText(Field);
    const bool matches = !Field.Overflowed() && CheckPassword(entry, Copy, Mask);
    Wipe(entry);
    if (matches) {
        Verified = 1;
        return true;
    }
    Verified = 0;
    MessageBox(Handle, "Access Denied", "Incorrect Password", MB_OK | MB_ICONSTOP);
    Field.Clear();
    return false;
}

// ---- TPWordNewDlg ----

TPWordNewDlg::TPWordNewDlg(TWindow* parent, const char* resource) : TDialog(parent, DialogResource(resource)) {}

void TPWordNewDlg::SetupWindow() {
    TDialog::SetupWindow();
    CentreOnScreen();
}

bool TPWordNewDlg::CanClose() {
    std::string first = FieldText(NewField), second = FieldText(VerifyField);
    const bool same = first == second;
    // One empty field alone is a mismatch, not an empty password.
    const bool empty = first.empty() && second.empty();
    Wipe(first);
    Wipe(second);
    // A password cut at the field's end would not be the one typed: refused, not stored short.
    const bool tooLong = NewField.Overflowed() || VerifyField.Overflowed();
    if (same && !empty && !tooLong) return true;
    // Length is reported first, because two entries cut at the same point can compare equal.
    if (tooLong)
        MessageBox(nullptr, "The password must be 128 characters or less.", "Password Too Long", MB_OK | MB_ICONSTOP);
    else if (empty)
        MessageBox(nullptr, "You have entered an invalid password!", "NULL Password", MB_OK | MB_ICONSTOP);
    else
        MessageBox(nullptr, "You must enter the new password twice to verify that it was entered as intended!",
                   "Password Mismatch", MB_OK | MB_ICONSTOP);
    NewField.Clear();
    VerifyField.Clear();
    // Both are typed again, from the first.
    NewField.SetFocus();
    return false;
}

// CanClose is asked before storing, so that only an accepted pair is written. It leaves the fields
// filled when it accepts, which lets the password be read again here.
void TPWordNewDlg::CloseWindow(int retVal) {
    if (!CanClose()) return;
    std::string entry = FieldText(NewField);
    const int error = StorePassword(entry);
    Wipe(entry);
    if (error != 0) {
        // Nothing protects with a password that is not stored: the dialog stays for another try or Cancel.
        ShowSettingsWriteFailure(Handle, error);
        NewField.Clear();
        VerifyField.Clear();
        return;
    }
    TDialog::CloseWindow(retVal);
}

}  // namespace klvr
