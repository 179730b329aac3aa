// The configuration dialog and the about box.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "dialogs/resources.h"
#include "platform/ui/dialog.h"
#include "settings/settings.h"

namespace klvr {

inline constexpr const char* kHelpFile = "KLVR.HLP";

// Rings and Sides from the texts of their fields: "%d" (a text that is no number counts as 0), then
// rounded as the Custom object rounds them (RoundCustomCounts).
std::pair<int16_t, int16_t> NormaliseStats(const char* ringsText, const char* sidesText);
// "ChangeEvery" from the text of its field: "%d" (no number counts as 0), kept within 16 bits, then
// ChangeIntervalSeconds.
int16_t NormaliseChangeEvery(const char* text);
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
    // The library's choices (subfolders, change interval) count only for a random photo.
    void UpdateLibraryControls();
    // Set Password: the current password when one is stored, then the new one.
    void ChangePassword();

    TEdit FileNameEdit{this, IDC_FILENAME, kPathBuffer};
    TEdit RingsEdit{this, IDC_RINGS, 4};
    TEdit SidesEdit{this, IDC_SIDES, 4};
    TEdit ChangeEveryEdit{this, IDC_CHANGE_EVERY, 6};
    TButton BrowseButton{this, IDC_BROWSE};
    TButton SetPasswordButton{this, IDC_SET_PASSWORD};
    TCheckBox Roll{this, IDC_ROLL}, Pitch{this, IDC_PITCH}, Yaw{this, IDC_YAW}, Zoom{this, IDC_ZOOM};
    TCheckBox Move{this, IDC_MOVE}, Bounce{this, IDC_BOUNCE}, Solid{this, IDC_SOLID};
    TCheckBox Wrap{this, IDC_WRAP}, Mirror{this, IDC_MIRROR}, RandomImage{this, IDC_RANDOM_IMAGE};
    TCheckBox Subfolders{this, IDC_SUBFOLDERS};
    TScrollBar SizeBar{this, IDC_SIZE};
    TScrollBar AspectBar{this, IDC_ASPECT};
    TRadioButton Flat{this, IDC_FLAT}, Cube{this, IDC_CUBE}, Custom{this, IDC_CUSTOM};
    TRadioButton Red{this, IDC_RED}, Green{this, IDC_GREEN}, Blue{this, IDC_BLUE}, Magenta{this, IDC_MAGENTA},
        Cyan{this, IDC_CYAN}, Gray{this, IDC_GRAY};
    TStatic AspectLabel{this, IDC_ASPECT_LABEL}, RingsLabel{this, IDC_RINGS_LABEL}, SidesLabel{this, IDC_SIDES_LABEL},
        SizeLabel{this, IDC_SIZE_LABEL}, ChangeLabel{this, IDC_CHANGE_LABEL}, SecondsLabel{this, IDC_SECONDS_LABEL};

    // As read from "Stats" at set-up, not normalised.
    int16_t Rings = 0;
    int16_t Sides = 0;
    uint16_t PolyCheckFailed = 0;
    std::string PasswordCopy;  // "Sight" as last read; empty: no password stored
    TOpenSaveDialog::TData FileData{0, nullptr, nullptr, kPathBuffer};

protected:
    LRESULT CmCancelWithHelp(WPARAM, LPARAM);
    LRESULT CmAbout(WPARAM, LPARAM);
    LRESULT CmBrowse(WPARAM, LPARAM);
    LRESULT CmHelp(WPARAM, LPARAM);
    LRESULT CmMove(WPARAM, LPARAM);
    LRESULT CmShape(WPARAM, LPARAM);
    LRESULT CmObject(WPARAM, LPARAM);
    LRESULT CmRandomImage(WPARAM, LPARAM);
    LRESULT CmUsePassword(WPARAM, LPARAM);
    LRESULT CmSetPassword(WPARAM, LPARAM);

    KLVR_DECLARE_RESPONSE_TABLE(TScrnSavDlg);

private:
    std::pair<int16_t, int16_t> StatsFromFields() const;
    std::string FileNameText() const;  // the image-path field, whole
    TRadioButton* ColorButton(int index);
};

class TAboutDlg : public TDialog {
public:
    explicit TAboutDlg(TWindow* parent, const char* resource = "IDD_ABOUT");
    void SetupWindow() override;
};

}  // namespace klvr
