// Password protection: the prompt over the running saver, the current-password and new-password
// dialogs, and the stored form of the password in "Sight".
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/resources.h"
#include "platform/ui/dialog.h"
#include "settings/password_store.h"

namespace klvr {

// The password fields take this many bytes; the prompt's buffer has room for them and a terminator.
inline constexpr int kPasswordChars = kPasswordBytes;
inline constexpr int kPromptBuffer = kPasswordBytes + 2;

// The saver window's close check: false at once while a prompt is open; true without protection;
// false without a prompt when the stored password cannot be checked (missing or unreadable: the
// saver fails closed); otherwise the prompt, and true only for the right password ("Access Denied"
// for a wrong one). A right password in an older form is stored again in the whole form.
bool PasswordCloseCheck(TWindow& saverWindow, const SaverSettings& settings);
bool PasswordCloseCheck(TWindow& saverWindow, int16_t usePW, const std::string& sight);
// One prompt-open flag for the whole program.
bool PasswordPromptOpen();
void ResetPasswordPrompt();  // tests

inline constexpr UINT kPromptTimerId = 1;
inline constexpr UINT kPromptTimeoutMs = 30000;

class TPWordGetDlg : public TDialog {
public:
    // `entry`: 22 bytes that receive the field's text when the prompt ends with OK.
    TPWordGetDlg(TWindow* parent, char* entry, const char* resource = "IDD_GET_PW_DLG");
    void SetupWindow() override;
    void TransferData() override;
    // More was typed than the field holds, when the entry was taken: no password matches it.
    bool Overflowed() const { return Overflow; }

    TEdit Field{this, IDC_PASSWORD, kPasswordChars + 1};

protected:
    LRESULT EvTimer(WPARAM, LPARAM);
    KLVR_DECLARE_RESPONSE_TABLE(TPWordGetDlg);

private:
    char* Entry;
    bool Overflow = false;
};

class TPWordVerDlg : public TDialog {
public:
    TPWordVerDlg(TWindow* parent, uint8_t& verified, const char* resource = "IDD_VERIFY_PW_DLG");
    ~TPWordVerDlg() override;
    void SetupWindow() override;
    bool CanClose() override;

    TEdit Field{this, IDC_PASSWORD, kPasswordChars + 1};

private:
    std::string Copy;  // "Sight" as read at set-up
    uint8_t Mask = 0;   // "LegacyMask" as read at set-up
    uint8_t& Verified;
};

// A message box over `owner` telling that the settings file could not be written, and why.
void ShowSettingsWriteFailure(HWND owner, int error);

class TPWordNewDlg : public TDialog {
public:
    explicit TPWordNewDlg(TWindow* parent, const char* resource = "IDD_SET_PW_DLG");
    void SetupWindow() override;
    bool CanClose() override;
    void CloseWindow(int retVal = IDOK) override;

    TEdit NewField{this, IDC_NEW_PASSWORD, kPasswordChars + 1};
    TEdit VerifyField{this, IDC_VERIFY_PASSWORD, kPasswordChars + 1};
};

}  // namespace klvr
