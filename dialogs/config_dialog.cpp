/*
 * Runs the configuration dialog: it loads the saver's settings into controls, disables those that
 * do not apply, and writes the settings back on closing. SetupWindow fills the controls from one
 * snapshot of the file; after that the controls themselves hold the choices. CanClose judges the
 * ring and side counts and leaves its verdict in PolyCheckFailed, which CloseWindow reads to
 * decide which counts to save. PasswordCopy carries the stored password text from set-up, through
 * ChangePassword, to that write.
 */
#include "dialogs/config_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "dialogs/password.h"
#include "dialogs/resources.h"
#include "geometry/object.h"
#include "settings/settings.h"
#include "imagelib/tylo.h"
#include "platform/runtime/secure_memory.h"
#include "settings/password_store.h"

namespace klvr {

namespace {

constexpr const char kTooManyPolys[] =
    "You have selected too many polygons!\n"
    "\n"
    "            # of Rings  X  # of Sides\n"
    "             must be less than 180.";

UINT CheckState(int value) { return value ? BF_CHECKED : BF_UNCHECKED; }

}  // namespace

std::pair<int16_t, int16_t> NormaliseStats(const char* ringsText, const char* sidesText) {
    int16_t rings = 0, sides = 0;
    ParseNumbers(ringsText, &rings, 1);
    ParseNumbers(sidesText, &sides, 1);
    const CustomCounts counts = RoundCustomCounts(rings, sides);
    return {counts.Rings, counts.Sides};
}

int16_t NormaliseChangeEvery(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long value = 0;
    // The clamp works at every digit, so value cannot overflow however long the text is: "99999"
    // reaches 9999, then 99999 is cut to 32767, and a further digit gives at least 327670, cut to
    // 32767 again.
    for (; *p >= '0' && *p <= '9'; ++p) value = std::min(value * 10 + (*p - '0'), 32767L);
    // A negative number counts as 0 before the interval rule is applied: "-5" passes 0 to
    // ChangeIntervalSeconds.
    return ChangeIntervalSeconds(int16_t(negative ? 0 : value));
}

std::string BrowseInitialDirectory(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return std::string();
    // "/FACE.BMP" lies in the root folder.
    if (cut == 0 && path[0] == '/') return "/";
    return path.substr(0, cut);
}

// ---- TScrnSavDlg ----

KLVR_DEFINE_RESPONSE_TABLE(TScrnSavDlg, TDialog,
    KLVR_EV_COMMAND(IDCANCEL, CmCancelWithHelp),
    KLVR_EV_COMMAND(IDC_ABOUT, CmAbout),
    KLVR_EV_COMMAND(IDC_BROWSE, CmBrowse),
    KLVR_EV_COMMAND(IDC_HELP, CmHelp),
    KLVR_EV_COMMAND(IDC_MOVE, CmMove),
    KLVR_EV_COMMAND(IDC_FLAT, CmShape),
    KLVR_EV_COMMAND(IDC_CUBE, CmShape),
    KLVR_EV_COMMAND(IDC_CUSTOM, CmShape),
    KLVR_EV_COMMAND(IDC_SOLID, CmShape),
    KLVR_EV_COMMAND(IDC_WRAP, CmShape),
    KLVR_EV_COMMAND(IDC_OBJECT, CmObject),
    KLVR_EV_COMMAND(IDC_RANDOM_IMAGE, CmRandomImage),
    KLVR_EV_COMMAND(IDC_USE_PASSWORD, CmUsePassword),
    KLVR_EV_COMMAND(IDC_SET_PASSWORD, CmSetPassword));

TScrnSavDlg::TScrnSavDlg(TWindow* parent, const char* resource) : TDialog(parent, DialogResource(resource)) {}

// The order of this table is the meaning of the stored Color: 0 is Red, 5 is Gray. Reordering it
// would change the colour that existing settings select. The index must lie in 0 to 5.
TRadioButton* TScrnSavDlg::ColorButton(int index) {
    TRadioButton* buttons[] = {&Red, &Green, &Blue, &Magenta, &Cyan, &Gray};
    return buttons[index];
}

void TScrnSavDlg::SetupWindow() {
    TDialog::SetupWindow();

    // The filter of every format and name the library reads, longer than the old 90 bytes.
    TYLO_INITIALIZE(TYLO_FILTER_FORM_ALL);
    char filter[TYLO_FILTER_ALL_BUFFER_SIZE + 1] = {};
    GETIMAGEFILTER(filter, 0, 0);
    FileData.SetFilter(filter);
    FileData.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_CREATEPROMPT;

    // One read of the file for every control.
    const platform::ProfileSnapshot file = ReadSettingsFile();
    const SaverSettings s = ReadSaverSettings(file);
    CheckDlgButton(IDC_OBJECT, CheckState(s.Object));
    CheckDlgButton(IDC_SPARKLES, CheckState(s.Sparkles));
    Roll.SetCheck(CheckState(s.Roll));
    Pitch.SetCheck(CheckState(s.Pitch));
    Yaw.SetCheck(CheckState(s.Yaw));
    Zoom.SetCheck(CheckState(s.Zoom));
    Move.SetCheck(CheckState(s.Move));
    Bounce.SetCheck(CheckState(s.Bounce));
    Solid.SetCheck(CheckState(s.Solid));
    // The counts are kept as read, besides being shown, so that CloseWindow can write them back
    // when the typed ones are refused.
    Rings = s.Rings;
    Sides = s.Sides;
    RingsEdit.SetText(std::to_string(Rings).c_str());
    SidesEdit.SetText(std::to_string(Sides).c_str());
    // Each range is set before its position, because a scroll bar holds a position to the range in
    // force: an aspect of -5 set first could be clipped.
    SizeBar.SetRange(0, 15);
    SizeBar.SetPosition(s.Size);
    AspectBar.SetRange(-10, 10);
    AspectBar.SetPosition(s.Aspect);
    RandomImage.SetCheck(CheckState(s.RandomImage));
    Subfolders.SetCheck(CheckState(s.Subfolders));
    ChangeEveryEdit.SetText(std::to_string(s.ChangeEvery).c_str());
    TRadioButton* shapes[] = {&Flat, &Cube, &Custom};
    // A stored Type outside 0 to 2 leaves all three buttons unchecked, and CloseWindow then saves
    // 3.
    for (int k = 0; k < 3; ++k) shapes[k]->SetCheck(s.Type == k ? BF_CHECKED : BF_UNCHECKED);
    for (int k = 0; k < 6; ++k) ColorButton(k)->SetCheck(s.Color == k ? BF_CHECKED : BF_UNCHECKED);
    Wrap.SetCheck(CheckState(s.Wrap));
    Mirror.SetCheck(CheckState(s.Mirror));
    // The image path and the message are shown whole, as stored.
    FileNameEdit.SetText(SettingText(file, "FileName", "FACE.BMP", kPathBuffer).c_str());
    if (TControl* message = Control(IDC_MESSAGE)) message->SetText(SettingText(file, "Message", "").c_str());

    UpdateObjectControls();

    CheckDlgButton(IDC_USE_PASSWORD, CheckState(s.UsePW));
    SetPasswordButton.EnableWindow(IsDlgButtonChecked(IDC_USE_PASSWORD) == BF_CHECKED);

    PasswordCopy = SettingText(file, "Sight", "", kSightBuffer);

    CentreOnScreen();
}

void TScrnSavDlg::EnableColorButtons(bool enable) {
    for (int k = 0; k < 6; ++k) ColorButton(k)->EnableWindow(enable);
}

void TScrnSavDlg::UpdateBounceControl() { Bounce.EnableWindow(Move.GetCheck() == BF_CHECKED); }

// Works from Solid and Custom, plus Wrap for Mirror. With Custom and Wrap checked and Solid off,
// Wrap and Mirror are both enabled; checking Solid disables them along with the image controls and
// enables the colours. The Object box is not consulted for these, which is why
// UpdateObjectControls calls this only when that box is checked.
void TScrnSavDlg::UpdateShapeControls() {
    const bool solid = Solid.GetCheck() == BF_CHECKED;
    const bool custom = Custom.GetCheck() == BF_CHECKED;
    Wrap.EnableWindow(custom && !solid);
    Mirror.EnableWindow(custom && !solid && Wrap.GetCheck() == BF_CHECKED);
    AspectBar.EnableWindow(custom);
    RingsEdit.EnableWindow(custom);
    SidesEdit.EnableWindow(custom);
    AspectLabel.EnableWindow(custom);
    RingsLabel.EnableWindow(custom);
    SidesLabel.EnableWindow(custom);
    FileNameEdit.EnableWindow(!solid);
    BrowseButton.EnableWindow(!solid);
    RandomImage.EnableWindow(!solid);
    // The colour tints only an untextured object.
    EnableColorButtons(solid);
    UpdateLibraryControls();
}

// Tests the Object box itself, since UpdateObjectControls also calls this with that box off, and
// the four controls must then be disabled.
void TScrnSavDlg::UpdateLibraryControls() {
    const bool library = IsDlgButtonChecked(IDC_OBJECT) == BF_CHECKED && Solid.GetCheck() != BF_CHECKED &&
                         RandomImage.GetCheck() == BF_CHECKED;
    for (TControl* c : std::initializer_list<TControl*>{&Subfolders, &ChangeEveryEdit, &ChangeLabel, &SecondsLabel})
        c->EnableWindow(library);
}

void TScrnSavDlg::UpdateObjectControls() {
    if (IsDlgButtonChecked(IDC_OBJECT) == BF_CHECKED) {
        UpdateShapeControls();
        UpdateBounceControl();
        // These controls depend on the Object box alone. Those that also depend on another choice,
        // such as Mirror or Bounce, are left out, because enabling them here would undo the two
        // calls above.
        for (TControl* c : std::initializer_list<TControl*>{&SizeBar, &Roll, &Pitch, &Yaw, &Zoom, &Move, &Solid, &Flat,
                                                            &Cube, &Custom, &SizeLabel})
            c->EnableWindow(true);
        return;
    }
    EnableColorButtons(false);
    for (TControl* c : std::initializer_list<TControl*>{&Wrap, &Mirror, &AspectBar, &RingsEdit, &SidesEdit, &SizeBar,
                                                        &Roll, &Pitch, &Yaw, &Zoom, &Move, &Bounce, &Solid, &Flat,
                                                        &Cube, &Custom, &FileNameEdit, &BrowseButton, &SizeLabel,
                                                        &AspectLabel, &RingsLabel, &SidesLabel})
        c->EnableWindow(false);
    UpdateLibraryControls();
}

// CanClose and CloseWindow both take the counts from here, so they are checked and saved in the
// same rounded form.
std::pair<int16_t, int16_t> TScrnSavDlg::StatsFromFields() const {
    char rings[4] = {}, sides[4] = {};
    RingsEdit.GetText(rings, sizeof rings);
    SidesEdit.GetText(sides, sizeof sides);
    return NormaliseStats(rings, sides);
}

std::string TScrnSavDlg::FileNameText() const {
    std::string text(size_t(kPathBuffer), '\0');
    FileNameEdit.GetText(text.data(), kPathBuffer);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The limit is tested on the counts as a Custom object whichever shape is selected, so counts over
// it also refuse a close with Flat or Cube chosen. The flag is cleared first, so that a corrected
// second try does not save the old counts.
bool TScrnSavDlg::CanClose() {
    PolyCheckFailed = 0;
    ObjectDescription custom;
    custom.Shape = ObjectShape::Custom;
    std::tie(custom.Rings, custom.Sides) = StatsFromFields();
    if (WithinPolygonLimit(custom)) return true;
    MessageBox(Handle, kTooManyPolys, "Too Many Polys!", MB_OK | MB_TASKMODAL);
    PolyCheckFailed = 1;
    return false;
}

// Passes the close to the base class first, then collects the settings whether or not it was
// refused. The controls must therefore still exist after that call.
void TScrnSavDlg::CloseWindow(int retVal) {
    TDialog::CloseWindow(retVal);

    // A refused OK still saves every setting but the refused counts.
    SaverSettings s{};
    auto flag = [&](int id) { return int16_t(IsDlgButtonChecked(id) == BF_CHECKED ? 1 : 0); };
    s.Object = flag(IDC_OBJECT);
    s.Sparkles = flag(IDC_SPARKLES);
    s.Roll = flag(IDC_ROLL);
    s.Pitch = flag(IDC_PITCH);
    s.Yaw = flag(IDC_YAW);
    s.Zoom = flag(IDC_ZOOM);
    s.Move = flag(IDC_MOVE);
    s.Bounce = flag(IDC_BOUNCE);
    s.Solid = flag(IDC_SOLID);
    // Rings and Sides still hold the values from set-up, so a refusal writes back the counts that
    // were loaded.
    if (PolyCheckFailed) {
        s.Rings = Rings;
        s.Sides = Sides;
    } else {
        std::tie(s.Rings, s.Sides) = StatsFromFields();
    }
    s.Size = int16_t(SizeBar.GetPosition());
    s.Aspect = int16_t(AspectBar.GetPosition());
    s.RandomImage = flag(IDC_RANDOM_IMAGE);
    s.Subfolders = flag(IDC_SUBFOLDERS);
    char every[8] = {};
    ChangeEveryEdit.GetText(every, sizeof every);
    s.ChangeEvery = NormaliseChangeEvery(every);
    s.Type = Flat.GetCheck() ? 0 : Cube.GetCheck() ? 1 : Custom.GetCheck() ? 2 : 3;
    // Gray is the fallback and is not tested. Counting down lets the lowest checked index win;
    // with none of the other five checked, Color stays 5.
    s.Color = 5;
    for (int k = 4; k >= 0; --k)
        if (ColorButton(k)->GetCheck()) s.Color = int16_t(k);
    s.FileName = FileNameText();
    s.Wrap = flag(IDC_WRAP);
    s.Mirror = flag(IDC_MIRROR);
    s.UsePW = flag(IDC_USE_PASSWORD);
    // Protection is written on only with the password it was checked against.
    s.Sight = PasswordCopy;
    if (const int error = WriteDialogSettings(s); error != 0) ShowSettingsWriteFailure(Handle, error);
    platform::SecureClear(s.Sight);

    WinHelp(Handle, kHelpFile, HELP_QUIT, 0);
}

LRESULT TScrnSavDlg::CmCancelWithHelp(WPARAM, LPARAM) {
    WinHelp(Handle, kHelpFile, HELP_QUIT, 0);
    CmCancel();
    return 0;
}

LRESULT TScrnSavDlg::CmAbout(WPARAM, LPARAM) {
    TAboutDlg(this).Execute();
    return 0;
}

LRESULT TScrnSavDlg::CmBrowse(WPARAM, LPARAM) {
    // The name is emptied so that the dialog starts without an earlier pick, while the folder
    // comes from what the field holds now. A cancelled dialog leaves the field as it was.
    FileData.FileName[0] = '\0';
    FileData.InitialDir = BrowseInitialDirectory(FileNameText());
    if (TFileOpenDialog(this, FileData).Execute() == IDOK) FileNameEdit.SetText(FileData.FileName);
    return 0;
}

LRESULT TScrnSavDlg::CmHelp(WPARAM, LPARAM) {
    WinHelp(Handle, kHelpFile, HELP_INDEX, 0);
    return 0;
}

LRESULT TScrnSavDlg::CmMove(WPARAM, LPARAM) {
    UpdateBounceControl();
    return 0;
}

// Shared by the shape buttons, Solid and Wrap, since each can change what is enabled; Wrap counts
// because Mirror depends on it.
LRESULT TScrnSavDlg::CmShape(WPARAM, LPARAM) {
    UpdateShapeControls();
    return 0;
}

LRESULT TScrnSavDlg::CmObject(WPARAM, LPARAM) {
    UpdateObjectControls();
    return 0;
}

LRESULT TScrnSavDlg::CmRandomImage(WPARAM, LPARAM) {
    UpdateLibraryControls();
    return 0;
}

void TScrnSavDlg::ChangePassword() {
    // Starts at 1 because with nothing stored there is nothing to verify. The dialog writes this
    // variable through a reference, and any result but IDOK puts it back to 0.
    uint8_t verified = 1;
    if (!PasswordCopy.empty()) {
        TPWordVerDlg verify(this, verified);
        if (verify.Execute() != IDOK) verified = 0;
    }
    if (verified == 1) {
        TPWordNewDlg fresh(this);
        // The result is not looked at: what the file holds afterwards decides whether the
        // protection box may stay checked.
        fresh.Execute();
    }
    // What was written is read back: protection stays on only with a password that can be checked.
    const platform::ProfileSnapshot file = ReadSettingsFile();
    platform::SecureClear(PasswordCopy);
    PasswordCopy = file.Error() == 0 ? SettingText(file, "Sight", "", kSightBuffer) : std::string();
    const PasswordForm form = StoredPasswordForm(PasswordCopy);
    if (form == PasswordForm::Empty || form == PasswordForm::Unreadable) {
        CheckDlgButton(IDC_USE_PASSWORD, BF_UNCHECKED);
        SetPasswordButton.EnableWindow(false);
    }
}

LRESULT TScrnSavDlg::CmUsePassword(WPARAM, LPARAM) {
    if (IsDlgButtonChecked(IDC_USE_PASSWORD) == BF_CHECKED) {
        // Enabled before ChangePassword runs, because that call may disable it again: check the
        // box with nothing stored, cancel the new-password dialog, and the box ends unchecked with
        // the button off.
        SetPasswordButton.EnableWindow(true);
        // Protection goes on only with a password.
        if (PasswordCopy.empty()) ChangePassword();
    } else {
        SetPasswordButton.EnableWindow(false);
    }
    return 0;
}

LRESULT TScrnSavDlg::CmSetPassword(WPARAM, LPARAM) {
    ChangePassword();
    return 0;
}

// ---- TAboutDlg ----

TAboutDlg::TAboutDlg(TWindow* parent, const char* resource) : TDialog(parent, DialogResource(resource)) {}

void TAboutDlg::SetupWindow() {
    TDialog::SetupWindow();
    CentreOnScreen();
}

}  // namespace klvr
