// The configuration dialog and the about box.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/dialog.h"

namespace klvr {

inline constexpr const char* kHelpFile = "KLVR.HLP";
inline constexpr int kMaxPolygons = 180;
inline constexpr int kFileNameChars = 63;  // what "FileName" holds
inline constexpr int kBrowsePathBytes = 80;

// Rings and Sides from the texts of their fields: "%d" (a text that is no number counts as 0),
// Sides made even by clearing its lowest bit, then each at least 2.
std::pair<int16_t, int16_t> NormaliseStats(const char* ringsText, const char* sidesText);
// The folder the file dialog opens in for the text of the image-path field: the part before the
// last directory separator ("\" or "/"); empty when there is none.
std::string BrowseInitialDirectory(const std::string& path);

class TScrnSavDlg : public TDialog {
public:
    explicit TScrnSavDlg(TWindow* parent, const char* resource = "IDD_CONFIGURE");

    void SetupWindow() override;
    bool CanClose() override;
    void CloseWindow(int retVal = IDOK) override;

    void EnableColorButtons(bool enable);
    void UpdateBounceControl();
    void UpdateShapeControls();
    void UpdateObjectControls();
    // Button 119: the current password when one is stored, then the new one.
    void ChangePassword();

    TEdit FileNameEdit{this, 700, kBrowsePathBytes};
    TEdit RingsEdit{this, 702, 4};
    TEdit SidesEdit{this, 703, 4};
    TButton BrowseButton{this, 301};
    TButton SetPasswordButton{this, 119};
    TCheckBox Roll{this, 400}, Pitch{this, 402}, Yaw{this, 403}, Zoom{this, 120};
    TCheckBox Move{this, 405}, Bounce{this, 404}, Solid{this, 406};
    TCheckBox Wrap{this, 501}, Mirror{this, 500}, RandomImage{this, 121};
    TScrollBar SizeBar{this, 409};
    TScrollBar AspectBar{this, 105};
    TRadioButton Flat{this, 410}, Cube{this, 411}, Custom{this, 412};
    TRadioButton Red{this, 109}, Green{this, 110}, Blue{this, 111}, Magenta{this, 112}, Cyan{this, 113},
        Gray{this, 114};
    TStatic AspectLabel{this, 901}, RingsLabel{this, 902}, SidesLabel{this, 903}, SizeLabel{this, 904};

    // As read from "Stats" at set-up, not normalised.
    int16_t Rings = 0;
    int16_t Sides = 0;
    uint16_t PolyCheckFailed = 0;
    std::string PasswordCopy;  // "Sight" as last read; empty: no password stored
    TOpenSaveDialog::TData FileData{0, nullptr, nullptr, kBrowsePathBytes};

protected:
    LRESULT CmCancelWithHelp(WPARAM, LPARAM);
    LRESULT CmAbout(WPARAM, LPARAM);
    LRESULT CmBrowse(WPARAM, LPARAM);
    LRESULT CmHelp(WPARAM, LPARAM);
    LRESULT CmMove(WPARAM, LPARAM);
    LRESULT CmShape(WPARAM, LPARAM);
    LRESULT CmObject(WPARAM, LPARAM);
    LRESULT CmUsePassword(WPARAM, LPARAM);
    LRESULT CmSetPassword(WPARAM, LPARAM);

    KLVR_DECLARE_RESPONSE_TABLE(TScrnSavDlg);

private:
    std::pair<int16_t, int16_t> StatsFromFields() const;
    TRadioButton* ColorButton(int index);
};

class TAboutDlg : public TDialog {
public:
    explicit TAboutDlg(TWindow* parent, const char* resource = "IDD_ABOUT");
    void SetupWindow() override;
};

}  // namespace klvr
