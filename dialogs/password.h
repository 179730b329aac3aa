// Password protection: the prompt over the running saver, the current-password and new-password
// dialogs, and the stored form of the password in "Sight".
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/resources.h"
#include "platform/ui/dialog.h"

namespace klvr {

inline constexpr int kPasswordChars = 20;
inline constexpr int kPromptBuffer = 22;
// Where the legacy form's exclusive-or mask is set; 165 (0xA5) when the key is missing. With the
// high bit set, no typed character turns into a terminator, a blank or a line end.
inline constexpr const char* kLegacyMaskKey = "LegacyMask";
inline constexpr const char* kLegacyMaskDefault = "165";
inline constexpr const char* kHashPrefix = "$argon2id$";

// The mask of the legacy form, read from the settings file (its low 8 bits).
uint8_t LegacyMask();
// True when `entry` is the password `stored` holds: empty only for an empty entry; the current form
// by its salted hash; any other value in the legacy form, character by character.
bool PasswordMatches(const std::string& entry, const std::string& stored);
// Writes "Sight" in the current form, with a fresh salt. Nothing is written when hashing fails.
void StorePassword(const std::string& entry);
// The current form of `entry` (empty on failure).
std::string HashPassword(const std::string& entry);

// The saver window's close check: false at once while a prompt is open; true without protection;
// otherwise the prompt, and true only for the right password ("Access Denied" for a wrong one).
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

    TEdit Field{this, IDC_PASSWORD, kPasswordChars + 1};

protected:
    LRESULT EvTimer(WPARAM, LPARAM);
    KLVR_DECLARE_RESPONSE_TABLE(TPWordGetDlg);

private:
    char* Entry;
};

class TPWordVerDlg : public TDialog {
public:
    TPWordVerDlg(TWindow* parent, uint8_t& verified, const char* resource = "IDD_VERIFY_PW_DLG");
    ~TPWordVerDlg() override;
    void SetupWindow() override;
    bool CanClose() override;

    TEdit Field{this, IDC_PASSWORD};

private:
    std::string Copy;  // "Sight" as read at set-up
    uint8_t& Verified;
};

class TPWordNewDlg : public TDialog {
public:
    explicit TPWordNewDlg(TWindow* parent, const char* resource = "IDD_SET_PW_DLG");
    void SetupWindow() override;
    bool CanClose() override;
    void CloseWindow(int retVal = IDOK) override;

    TEdit NewField{this, IDC_NEW_PASSWORD};
    TEdit VerifyField{this, IDC_VERIFY_PASSWORD};
};

}  // namespace klvr
