#include "dialogs/password.h"

#include <sodium.h>

#include <cstring>
#include <mutex>

#include "dialogs/resources.h"
#include "settings/settings.h"
#include "platform/runtime/profile.h"

namespace klvr {

namespace {

bool prompt_open = false;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The first 20 characters of a field; the caller wipes the result.
std::string FirstChars(const TEdit& field) {
    char buffer[kPasswordChars + 1] = {};
    field.GetText(buffer, sizeof buffer);
    std::string text(buffer);
    sodium_memzero(buffer, sizeof buffer);
    return text;
}

void Wipe(std::string& text) { platform::SecureClear(text); }

}  // namespace

uint8_t LegacyMask() {
    int16_t mask = 0;
    ParseNumbers(kLegacyMaskDefault, &mask, 1);
    ParseNumbers(ReadSettingText(kLegacyMaskKey, kLegacyMaskDefault).c_str(), &mask, 1);
    return uint8_t(mask & 0xFF);
}

std::string HashPassword(const std::string& entry) {
    if (!SodiumReady()) return std::string();
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(out, entry.data(), entry.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::string();
    return std::string(out);
}

bool PasswordMatches(const std::string& entry, const std::string& stored) {
    if (stored.empty()) return entry.empty();
    if (stored.compare(0, std::strlen(kHashPrefix), kHashPrefix) == 0) {
        if (!SodiumReady() || stored.size() >= crypto_pwhash_STRBYTES) return false;
        return crypto_pwhash_str_verify(stored.c_str(), entry.data(), entry.size()) == 0;
    }
    if (entry.size() != stored.size()) return false;
    const uint8_t mask = LegacyMask();
    unsigned differ = 0;
    for (size_t i = 0; i < entry.size(); ++i) differ |= uint8_t(uint8_t(entry[i]) ^ mask) ^ uint8_t(stored[i]);
    return differ == 0;
}

void StorePassword(const std::string& entry) {
    const std::string hashed = HashPassword(entry);
    if (hashed.empty()) return;
    WritePrivateProfileString(kSection, "Sight", hashed.c_str(), SettingsFile());
}

bool PasswordPromptOpen() { return prompt_open; }
void ResetPasswordPrompt() { prompt_open = false; }

bool PasswordCloseCheck(TWindow& saverWindow, int16_t usePW, const std::string& sight) {
    // Close requests that wait while the prompt is open open no second one.
    if (prompt_open) return false;
    if (usePW == 0) return true;
    prompt_open = true;
    char entry[kPromptBuffer];
    sodium_memzero(entry, sizeof entry);
    bool result = false;
    {
        TPWordGetDlg prompt(&saverWindow, entry);
        if (prompt.Execute() == IDOK) {
            std::string typed(entry, strnlen(entry, sizeof entry));
            result = PasswordMatches(typed, sight);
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

void TPWordGetDlg::TransferData() {
    if (!Entry) return;
    sodium_memzero(Entry, kPromptBuffer);
    Field.GetText(Entry, kPromptBuffer);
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
    Copy = ReadSettingText("Sight", "", kSightBuffer);
    Verified = 0;
}

bool TPWordVerDlg::CanClose() {
    std::string entry = FirstChars(Field);
    const bool matches = PasswordMatches(entry, Copy);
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
    std::string first = FirstChars(NewField), second = FirstChars(VerifyField);
    const bool same = first == second;
    const bool empty = first.empty() && second.empty();
    Wipe(first);
    Wipe(second);
    if (same && !empty) return true;
    if (empty)
        MessageBox(nullptr, "You have entered an invalid password!", "NULL Password", MB_OK | MB_ICONSTOP);
    else
        MessageBox(nullptr, "You must enter the new password twice to verify that it was entered as intended!",
                   "Password Mismatch", MB_OK | MB_ICONSTOP);
    NewField.Clear();
    VerifyField.Clear();
    return false;
}

void TPWordNewDlg::CloseWindow(int retVal) {
    if (!CanClose()) return;
    std::string entry = FirstChars(NewField);
    StorePassword(entry);
    Wipe(entry);
    TDialog::CloseWindow(retVal);
}

}  // namespace klvr
