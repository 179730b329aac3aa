// The configuration dialog, driven headless as a user would: set-up from the settings file, the
// enabling rules, the polygon check, OK and Cancel, Browse, About, Help, keyboard navigation.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "dialogs/config_dialog.h"
#include "dialogs/resources.h"
#include "tests/support/dialog_fixture.h"

namespace klvr::testing {
namespace {

// Control ids of the dialog and the common IDOK and IDCANCEL in one list.
using Ids = std::initializer_list<int>;

// Fixture for tests that run the whole dialog. Steps handed to Script are queued before Execute
// and played in order while Execute holds the dialog open, so a test looks and clicks inside steps
// and reads the settings file after Execute has returned.
class ConfigDialogTest : public DialogFixture {
protected:
    // Runs the dialog; `inside` looks at it (and acts) while it is open, then OK or Cancel ends it.
    int Run(std::function<void()> inside, int end = IDOK) {
        TScrnSavDlg dialog(nullptr);
        Script({[&] { inside(); },
                [&, end] {
                    // `inside` may already have ended the dialog or left another on top; the
                    // closing click is then dropped instead of landing on the wrong dialog.
                    if (hl::TopDialog() == &dialog) hl::Click(end);
                }});
        return dialog.Execute();
    }
};

const std::vector<std::string> kFourteenKeys = {"Objects",     "Attitude", "Movement", "Stats",      "Size",
                                                "Aspect",      "RandomImage", "Subfolders", "ChangeEvery", "Type",
                                                "Color",       "Attributes", "FileName", "UsePW"};

// Takes the text before the first '=' of a line. The section header has none and drops out, and an
// '=' inside a value does no harm.
std::vector<std::string> Keys(const std::vector<std::string>& lines) {
    std::vector<std::string> keys;
    for (const std::string& line : lines)
        if (auto eq = line.find('='); eq != std::string::npos) keys.push_back(line.substr(0, eq));
    return keys;
}

// With no file to read, the controls show the built-in defaults. The run ends in Cancel to show as
// well that opening the dialog creates no file.
TEST_F(ConfigDialogTest, OpensOverAMissingFileWithTheDefaultsAndTheirEnabling) {
    Run(
        [] {
            // Checks, not enabling: Red, Wrap and Mirror are checked here yet listed as disabled
            // further down, since a check survives while its control is out of use.
            for (int id : {IDC_OBJECT, IDC_SPARKLES, IDC_ROLL, IDC_PITCH, IDC_YAW, IDC_MOVE, IDC_BOUNCE, IDC_CUBE,
                           IDC_RED, IDC_WRAP, IDC_MIRROR})
                EXPECT_EQ(hl::Checked(id), 1u) << id;
            for (int id :
                 {IDC_ZOOM, IDC_SOLID, IDC_FLAT, IDC_CUSTOM, IDC_RANDOM_IMAGE, IDC_USE_PASSWORD, IDC_GREEN, IDC_GRAY})
                EXPECT_EQ(hl::Checked(id), 0u) << id;
            EXPECT_EQ(hl::Text(IDC_RINGS), "10");
            EXPECT_EQ(hl::Text(IDC_SIDES), "10");
            EXPECT_EQ(hl::Position(IDC_SIZE), 8);
            EXPECT_EQ(hl::Position(IDC_ASPECT), 0);
            EXPECT_EQ(hl::Text(IDC_FILENAME), "FACE.BMP");
            EXPECT_EQ(hl::Text(IDC_MESSAGE), "");
            // Cube, textured: no Custom controls, no colours; the image controls are usable.
            for (int id : {IDC_WRAP, IDC_MIRROR, IDC_ASPECT, IDC_RINGS, IDC_SIDES, IDC_ASPECT_LABEL, IDC_RINGS_LABEL,
                           IDC_SIDES_LABEL, IDC_RED, IDC_GRAY, IDC_SET_PASSWORD})
                EXPECT_FALSE(hl::Enabled(id)) << id;
            for (int id : Ids{IDC_FILENAME, IDC_BROWSE, IDC_RANDOM_IMAGE, IDC_BOUNCE, IDC_SIZE, IDC_SIZE_LABEL, IDC_FLAT,
                              IDC_CUBE, IDC_CUSTOM, IDC_USE_PASSWORD, IDOK, IDCANCEL, IDC_ABOUT, IDC_HELP})
                EXPECT_TRUE(hl::Enabled(id)) << id;
            EXPECT_EQ(hl::TopDialog()->GetTitle(), "Kelvaroon 3D");
        },
        IDCANCEL);
    EXPECT_FALSE(IniExists());
}

TEST_F(ConfigDialogTest, OkOverAMissingFileWritesTheFourteenKeysInOrder) {
    EXPECT_EQ(Run([] {}), IDOK);
    const auto lines = IniLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[ScreenSaver.Kelvaroon]");
    EXPECT_EQ(Keys(lines), kFourteenKeys);
    // Paired by index with kFourteenKeys: the fourth, "10 10", is Stats and the tenth, "1", is
    // Type for Cube. A key added there needs its value at the same place here, since the loop runs
    // to the length of the key list.
    const std::vector<std::string> values = {"1 1", "1 1 1 0", "1 1 0", "10 10", "8", "0", "0", "0", "0", "1", "0",
                                             "1 1", "FACE.BMP", "0"};
    for (size_t i = 0; i < kFourteenKeys.size(); ++i)
        EXPECT_EQ(Stored(kFourteenKeys[i].c_str()), values[i]) << kFourteenKeys[i];
    EXPECT_EQ(Stored("Message"), "<missing>");
    EXPECT_EQ(Stored("Sight"), "<missing>");
    struct stat st {};
    ASSERT_EQ(stat(IniPath().c_str(), &st), 0);
    // The mask drops the file-type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

struct Normalised {
    const char* key;
    const char* stored;
    const char* written;
};

class NormalisationTest : public ConfigDialogTest, public ::testing::WithParamInterface<Normalised> {};

// No control is touched between set-up and OK, so a difference between stored and written text
// comes from reading the value into the controls and back. A value already in range must come out
// the same.
TEST_P(NormalisationTest, OkWritesTheValueAsTheControlsHoldIt) {
    Store(GetParam().key, GetParam().stored);
    Run([] {});
    EXPECT_EQ(Stored(GetParam().key), GetParam().written);
}

// Size is held to 0..15 and Aspect to -10..10, so 20 becomes 15 and -12 becomes -10. A Type or
// Color out of range checks no button, which is written as 3 or 5. ChangeEvery keeps 45, lifts 3
// to 10 and turns -20 and "x" into 0. The surplus fifth Attitude number is dropped, and FileName
// loses its outer blanks but keeps the inner ones.
INSTANTIATE_TEST_SUITE_P(Keys, NormalisationTest,
                         ::testing::Values(Normalised{"Size", "20", "15"}, Normalised{"Size", "-3", "0"},
                                           Normalised{"Size", "15", "15"}, Normalised{"Aspect", "-12", "-10"},
                                           Normalised{"Aspect", "11", "10"}, Normalised{"Aspect", "-7", "-7"},
                                           Normalised{"Type", "7", "3"}, Normalised{"Type", "-1", "3"},
                                           Normalised{"Type", "2", "2"}, Normalised{"Color", "9", "5"},
                                           Normalised{"Color", "3", "3"}, Normalised{"Attitude", "1 1 1 0 9", "1 1 1 0"},
                                           Normalised{"Objects", "0 1", "0 1"},
                                           Normalised{"Subfolders", "1", "1"}, Normalised{"Subfolders", "7", "1"},
                                           Normalised{"ChangeEvery", "45", "45"}, Normalised{"ChangeEvery", "3", "10"},
                                           Normalised{"ChangeEvery", "-20", "0"}, Normalised{"ChangeEvery", "x", "0"},
                                           Normalised{"FileName", "c:\\my pics\\a.bmp", "c:\\my pics\\a.bmp"},
                                           Normalised{"FileName", "  /srv/Bilder/Öl auf Leinwand.PNG ", "/srv/Bilder/Öl auf Leinwand.PNG"}));

// Three conditions must hold together: Object on, Solid off and Random on. The first case meets
// them and the others break exactly one apiece, so a rule that ignores one condition fails.
TEST_F(ConfigDialogTest, TheLibraryChoicesAreUsableOnlyForARandomPhotoOfATexturedObject) {
    const Ids library = {IDC_SUBFOLDERS, IDC_CHANGE_EVERY, IDC_CHANGE_LABEL, IDC_SECONDS_LABEL};
    struct Case {
        const char* objects;
        const char* movement;  // Solid is the third
        const char* random;
        bool usable;
    };
    for (const Case& c : {Case{"1 1", "1 1 0", "1", true}, Case{"1 1", "1 1 0", "0", false},
                          Case{"1 1", "1 1 1", "1", false}, Case{"0 1", "1 1 0", "1", false}}) {
        SCOPED_TRACE(std::string(c.objects) + " / " + c.movement + " / " + c.random);
        Store("Objects", c.objects);
        Store("Movement", c.movement);
        Store("RandomImage", c.random);
        Store("Subfolders", "1");
        Store("ChangeEvery", "120");
        Run(
            [&] {
                for (int id : library) EXPECT_EQ(hl::Enabled(id), c.usable) << id;
                EXPECT_EQ(hl::Checked(IDC_SUBFOLDERS), 1u);  // shown as stored, usable or not
                EXPECT_EQ(hl::Text(IDC_CHANGE_EVERY), "120");
            },
            IDCANCEL);
    }
    // Clicking "Select Image at Random", Solid or Object follows at once.
    Store("Objects", "1 1");
    Store("Movement", "1 1 0");
    Store("RandomImage", "0");
    Run(
        [&] {
            hl::Click(IDC_RANDOM_IMAGE);
            for (int id : library) EXPECT_TRUE(hl::Enabled(id)) << id;
            hl::Click(IDC_SOLID);
            for (int id : library) EXPECT_FALSE(hl::Enabled(id)) << id;
            // Solid goes off again before Object does, so the disabled state after these two
            // clicks has Object as its sole cause.
            hl::Click(IDC_SOLID);
            hl::Click(IDC_OBJECT);
            for (int id : library) EXPECT_FALSE(hl::Enabled(id)) << id;
            hl::Click(IDC_OBJECT);
            for (int id : library) EXPECT_TRUE(hl::Enabled(id)) << id;
            hl::Click(IDC_RANDOM_IMAGE);
            for (int id : library) EXPECT_FALSE(hl::Enabled(id)) << id;
        },
        IDCANCEL);
}

// The interval is typed as text and becomes a number on OK. Leading digits count, so "15s" gives
// 15; "abc" and an empty field give 0; 99999 is held at 32767, the largest signed 16-bit value; 1
// is raised to 10.
TEST_F(ConfigDialogTest, OkWritesTheSubfolderChoiceAndTheIntervalAsTyped) {
    struct Case {
        const char* typed;
        const char* written;
    };
    // Under ten seconds the photo would hardly show: ten; none, zero or below: one photo per run.
    for (const Case& c : {Case{"90", "90"}, Case{"10", "10"}, Case{"1", "10"}, Case{"0", "0"}, Case{"", "0"},
                          Case{"-5", "0"}, Case{"99999", "32767"}, Case{"15s", "15"}, Case{"abc", "0"}}) {
        // Random has to be on, because the two library controls are disabled without it and a
        // disabled control takes no click.
        Store("RandomImage", "1");
        // Put back to 0 on each pass because the previous OK left it at 1, and the click, which
        // toggles, would then switch it off.
        Store("Subfolders", "0");
        Run([&] {
            hl::Click(IDC_SUBFOLDERS);
            hl::Type(IDC_CHANGE_EVERY, c.typed);
        });
        EXPECT_EQ(Stored("Subfolders"), "1") << c.typed;
        EXPECT_EQ(Stored("ChangeEvery"), c.written) << c.typed;
    }
}

// Focus starts on Browse, which is why the first Tab gives the file name. Random must be stored as
// on, or Tab would pass over both library controls.
TEST_F(ConfigDialogTest, TabReachesTheLibraryChoicesAfterTheRandomPhoto) {
    Store("RandomImage", "1");
    std::vector<int> seen;
    TScrnSavDlg dialog(nullptr);
    for (int i = 0; i < 5; ++i) Script({[] { hl::Key(VK_TAB); }, [&] { seen.push_back(hl::FocusedId()); }});
    Script({[] { hl::Click(IDCANCEL); }});
    dialog.Execute();
    EXPECT_EQ(seen, (std::vector<int>{IDC_FILENAME, IDC_RANDOM_IMAGE, IDC_SUBFOLDERS, IDC_CHANGE_EVERY, IDC_ROLL}));
}

// Shows at set-up what the normalisation cases see in the file. 20 puts the Size bar at 15 at
// once, while 7 and 9 match no button, so both radio groups stand empty.
TEST_F(ConfigDialogTest, OutOfRangeSizeIsShownClampedAndTypeSevenLeavesEveryShapeUnchecked) {
    Store("Size", "20");
    Store("Type", "7");
    Store("Color", "9");
    Run([] {
        EXPECT_EQ(hl::Position(IDC_SIZE), 15);
        for (int id : {IDC_FLAT, IDC_CUBE, IDC_CUSTOM}) EXPECT_EQ(hl::Checked(id), 0u);
        for (int id : {IDC_RED, IDC_GREEN, IDC_BLUE, IDC_MAGENTA, IDC_CYAN, IDC_GRAY}) EXPECT_EQ(hl::Checked(id), 0u);
    });
}

// `written` is left empty for a refused pair; the test then expects the Stats value stored
// beforehand.
struct StatsCase {
    const char* rings;
    const char* sides;
    bool accepted;
    const char* written;  // when accepted
};

class PolygonCheckTest : public ConfigDialogTest, public ::testing::WithParamInterface<StatsCase> {};

// An accepted pair closes the dialog in the first step; a refused one leaves it open and the
// second step ends it with Cancel, so the result of Execute tells which way the check went.
TEST_P(PolygonCheckTest, NormalisesAndChecksTheProduct) {
    const StatsCase c = GetParam();
    // "12 8" is not the outcome of an accepted case, so finding it afterwards means that the
    // refused counts were not saved. Type 2 is Custom, the shape for which Rings and Sides are
    // enabled.
    Store("Stats", "12 8");
    Store("Type", "2");
    TScrnSavDlg dialog(nullptr);
    Script({[&] {
                hl::Type(IDC_RINGS, c.rings);
                hl::Type(IDC_SIDES, c.sides);
                hl::Click(IDC_ROLL);  // Roll off: written whatever the check says
                hl::Click(IDOK);
            },
            [&] {
                if (hl::TopDialog() == &dialog) hl::Click(IDCANCEL);
            }});
    const int result = dialog.Execute();
    EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
    // Expected on both branches: a refused OK has still written the other settings, with Roll, the
    // first number, turned from 1 to 0.
    EXPECT_EQ(Stored("Attitude"), "0 1 1 0");
    if (c.accepted) {
        EXPECT_TRUE(hl::Messages().empty());
        EXPECT_EQ(Stored("Stats"), c.written);
    } else {
        ASSERT_EQ(hl::Messages().size(), 1u);
        EXPECT_EQ(hl::Messages()[0].caption, "Too Many Polys!");
        EXPECT_EQ(hl::Messages()[0].text,
                  "You have selected too many polygons!\n\n            # of Rings  X  # of Sides\n"
                  "             must be less than 180.");
        EXPECT_EQ(hl::Messages()[0].type, MB_OK | MB_TASKMODAL);
        EXPECT_NE(hl::Messages()[0].owner, nullptr);
        EXPECT_EQ(Stored("Stats"), "12 8");  // as read at set-up
    }
}

// Both counts are raised to at least 2 and an odd number of sides goes down to the next even one;
// the product is taken after that and may reach 180. So 18 x 11 counts as 18 x 10 = 180 and
// passes, while 91 x 3 counts as 91 x 2 = 182 and is refused. 256 x 256 is 65536, which would be 0
// in 16 bits and pass. Odd rings are kept, as 15 and 9 show.
INSTANTIATE_TEST_SUITE_P(Counts, PolygonCheckTest,
                         ::testing::Values(StatsCase{"15", "12", true, "15 12"}, StatsCase{"19", "10", false, ""},
                                           StatsCase{"9", "20", true, "9 20"}, StatsCase{"18", "11", true, "18 10"},
                                           StatsCase{"10", "7", true, "10 6"}, StatsCase{"1", "10", true, "2 10"},
                                           StatsCase{"10", "-3", true, "10 2"}, StatsCase{"256", "256", false, ""},
                                           StatsCase{"999", "2", false, ""}, StatsCase{"x", "", true, "2 2"},
                                           StatsCase{"91", "3", false, ""}, StatsCase{"90", "3", true, "90 2"}));

// 19 x 10 = 190 is refused and the same dialog goes on; changing Rings alone to 18 brings the
// product to 180. PolyCheckFailed is 1 after the refusal and must be back at 0 after the OK that
// passes.
TEST_F(ConfigDialogTest, ARefusedOkKeepsTheDialogOpenAndAFixedOneCloses) {
    Store("Type", "2");
    TScrnSavDlg dialog(nullptr);
    Script({[] {
                hl::Type(IDC_RINGS, "19");
                hl::Type(IDC_SIDES, "10");
                hl::Click(IDOK);
            },
            [&] {
                EXPECT_EQ(hl::TopDialog(), &dialog);
                EXPECT_EQ(dialog.PolyCheckFailed, 1);
                hl::Type(IDC_RINGS, "18");
                hl::Click(IDOK);
            }});
    EXPECT_EQ(dialog.Execute(), IDOK);
    EXPECT_EQ(dialog.PolyCheckFailed, 0);
    EXPECT_EQ(Stored("Stats"), "18 10");
    // OK writes, refused or not, and releases the help file each time.
    ASSERT_EQ(hl::HelpCalls().size(), 2u);
    EXPECT_EQ(hl::HelpCalls()[1].command, HELP_QUIT);
}

TEST_F(ConfigDialogTest, TheNumberFieldsTakeThreeCharacters) {
    Store("Type", "2");
    Run([] {
        hl::Type(IDC_RINGS, "12345");
        EXPECT_EQ(hl::Text(IDC_RINGS), "123");
    }, IDCANCEL);
}

// Both edits would change the file if saved: Roll would alter Attitude, and the page down takes
// Size from 3 to 13. Comparing the complete lines also catches an added key.
TEST_F(ConfigDialogTest, CancelWritesNothingAndReleasesTheHelpFile) {
    Store("Size", "3");
    const auto before = IniLines();
    EXPECT_EQ(Run([] {
        hl::Click(IDC_ROLL);
        hl::Scroll(IDC_SIZE, SB_PAGEDOWN);
    }, IDCANCEL), IDCANCEL);
    EXPECT_EQ(IniLines(), before);
    ASSERT_EQ(hl::HelpCalls().size(), 1u);
    EXPECT_EQ(hl::HelpCalls()[0].file, "KLVR.HLP");
    EXPECT_EQ(hl::HelpCalls()[0].command, HELP_QUIT);
}

// Closing from the system menu gives the same result code as Cancel and drops the change to Roll,
// but the HELP_QUIT call of the Cancel button is not made.
TEST_F(ConfigDialogTest, TheSystemMenuCloseIsCancelWithoutTheHelpCall) {
    TScrnSavDlg dialog(nullptr);
    Script({[] {
        hl::Click(IDC_ROLL);
        EXPECT_TRUE(hl::CloseFromSystemMenu());
    }});
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    EXPECT_FALSE(IniExists());
    EXPECT_TRUE(hl::HelpCalls().empty());
}

// The order of the calls counts: the Help button asks for HELP_INDEX, then OK sends HELP_QUIT,
// after which no help may remain shown.
TEST_F(ConfigDialogTest, HelpOpensTheContentsAndOkReleasesThem) {
    Run([] {
        hl::Click(IDC_HELP);
    });
    ASSERT_EQ(hl::HelpCalls().size(), 2u);
    EXPECT_EQ(hl::HelpCalls()[0].file, "KLVR.HLP");
    EXPECT_EQ(hl::HelpCalls()[0].command, HELP_INDEX);
    EXPECT_EQ(hl::HelpCalls()[1].command, HELP_QUIT);
    EXPECT_FALSE(hl::HelpShown());
}

// ---- Enabling rules ----

struct EnablingCase {
    // Object comes first and Sparkles second, so "0 1" means the object is off.
    const char* objects;
    const char* movement;  // Move Bounce Solid
    const char* type;
    const char* attributes;  // Wrap Mirror
    // A control in neither list is not checked, so a case names just those its rule is about.
    std::vector<int> enabled;
    std::vector<int> disabled;
};

class EnablingTest : public ConfigDialogTest, public ::testing::WithParamInterface<EnablingCase> {};

TEST_P(EnablingTest, AtSetUp) {
    const EnablingCase& c = GetParam();
    Store("Objects", c.objects);
    Store("Movement", c.movement);
    Store("Type", c.type);
    Store("Attributes", c.attributes);
    Run([&] {
        for (int id : c.enabled) EXPECT_TRUE(hl::Enabled(id)) << id;
        for (int id : c.disabled) EXPECT_FALSE(hl::Enabled(id)) << id;
    }, IDCANCEL);
}

// The last case stores Solid and Custom together with Object off. Colours, rings and sides are
// disabled even so, and Random stays enabled although Solid alone would disable it, so Object off
// takes precedence over the other rules.
INSTANTIATE_TEST_SUITE_P(
    Rules, EnablingTest,
    ::testing::Values(
        // Custom, textured, Wrap on: everything of the custom object.
        EnablingCase{"1 1", "1 1 0", "2", "1 1",
                     {IDC_WRAP, IDC_MIRROR, IDC_ASPECT, IDC_RINGS, IDC_SIDES, IDC_ASPECT_LABEL, IDC_RINGS_LABEL,
                      IDC_SIDES_LABEL, IDC_FILENAME, IDC_BROWSE, IDC_RANDOM_IMAGE, IDC_BOUNCE},
                     {IDC_RED, IDC_GREEN, IDC_BLUE, IDC_MAGENTA, IDC_CYAN, IDC_GRAY}},
        // Custom with Wrap off: no Mirror.
        EnablingCase{"1 1", "1 1 0", "2", "0 1", {IDC_WRAP, IDC_ASPECT, IDC_RINGS}, {IDC_MIRROR}},
        // Custom and Solid: colours instead of the image and its texture options.
        EnablingCase{"1 1", "1 1 1", "2", "1 1", {IDC_ASPECT, IDC_RINGS, IDC_SIDES, IDC_RED, IDC_GRAY},
                     {IDC_WRAP, IDC_MIRROR, IDC_FILENAME, IDC_BROWSE, IDC_RANDOM_IMAGE}},
        // Move off: no Bounce.
        EnablingCase{"1 1", "0 1 0", "1", "1 1", {IDC_MOVE}, {IDC_BOUNCE}},
        // Object off: the object's controls go; Random, Sparkles and the buttons stay.
        EnablingCase{"0 1", "1 1 1", "2", "1 1",
                     {IDC_RANDOM_IMAGE, IDC_SPARKLES, IDC_OBJECT, IDC_USE_PASSWORD, IDOK, IDCANCEL, IDC_ABOUT,
                      IDC_HELP},
                     {IDC_RED, IDC_GRAY, IDC_WRAP, IDC_MIRROR, IDC_ASPECT, IDC_RINGS, IDC_SIDES, IDC_SIZE, IDC_ROLL,
                      IDC_PITCH, IDC_YAW, IDC_ZOOM, IDC_MOVE, IDC_BOUNCE, IDC_SOLID, IDC_FLAT, IDC_CUBE, IDC_CUSTOM,
                      IDC_FILENAME, IDC_BROWSE, IDC_SIZE_LABEL, IDC_ASPECT_LABEL, IDC_RINGS_LABEL,
                      IDC_SIDES_LABEL}}));

// One dialog goes through the rules by clicks, and the steps build on each other: states checked
// late depend on what was clicked early. The values stored at the end show that disabling a
// control does not clear its check.
TEST_F(ConfigDialogTest, ClicksFollowTheRulesAndDisabledControlsKeepTheirChecks) {
    Store("Type", "2");
    Run([] {
        hl::Click(IDC_CUBE);  // Cube: the custom controls go, their checks stay
        EXPECT_FALSE(hl::Enabled(IDC_WRAP));
        EXPECT_FALSE(hl::Enabled(IDC_MIRROR));
        EXPECT_FALSE(hl::Enabled(IDC_RINGS));
        EXPECT_EQ(hl::Checked(IDC_WRAP), 1u);
        EXPECT_EQ(hl::Checked(IDC_MIRROR), 1u);
        EXPECT_FALSE(hl::Click(IDC_WRAP));  // a disabled control takes no click
        hl::Click(IDC_SOLID);
        EXPECT_TRUE(hl::Enabled(IDC_RED));
        EXPECT_FALSE(hl::Enabled(IDC_FILENAME));
        EXPECT_FALSE(hl::Enabled(IDC_BROWSE));
        EXPECT_FALSE(hl::Enabled(IDC_RANDOM_IMAGE));
        hl::Click(IDC_MAGENTA);
        hl::Click(IDC_SOLID);  // Solid off again
        EXPECT_FALSE(hl::Enabled(IDC_RED));
        EXPECT_TRUE(hl::Enabled(IDC_FILENAME));
        EXPECT_TRUE(hl::Enabled(IDC_BROWSE));
        EXPECT_TRUE(hl::Enabled(IDC_RANDOM_IMAGE));
        hl::Click(IDC_MOVE);  // off
        EXPECT_FALSE(hl::Enabled(IDC_BOUNCE));
        hl::Click(IDC_OBJECT);  // off
        EXPECT_FALSE(hl::Enabled(IDC_ROLL));
        EXPECT_FALSE(hl::Enabled(IDC_MOVE));
        EXPECT_TRUE(hl::Enabled(IDC_RANDOM_IMAGE));
        hl::Click(IDC_OBJECT);  // and on: Bounce follows Move, which is off
        EXPECT_TRUE(hl::Enabled(IDC_ROLL));
        EXPECT_FALSE(hl::Enabled(IDC_BOUNCE));
        // Turning Object on again applies the other rules afresh instead of enabling the lot: Wrap
        // stays disabled because the shape is still Cube.
        EXPECT_FALSE(hl::Enabled(IDC_WRAP));
    });
    EXPECT_EQ(Stored("Attributes"), "1 1");
    EXPECT_EQ(Stored("Type"), "1");
    EXPECT_EQ(Stored("Color"), "3");
    // Bounce was disabled with its check still on when Move went off, hence Move 0, Bounce 1,
    // Solid 0.
    EXPECT_EQ(Stored("Movement"), "0 1 0");
}

// In the template the group that starts at Roll runs on through Solid to the shapes, so check
// boxes and radio buttons share it. Clicking Flat must clear Cube but leave Roll and Solid alone.
// Solid is stored as on so that Cyan can be clicked.
TEST_F(ConfigDialogTest, RadioButtonsUncheckOnlyTheRadioButtonsOfTheirGroup) {
    Store("Movement", "1 1 1");
    Run([] {
        hl::Click(IDC_FLAT);
        EXPECT_EQ(hl::Checked(IDC_FLAT), 1u);
        EXPECT_EQ(hl::Checked(IDC_CUBE), 0u);
        EXPECT_EQ(hl::Checked(IDC_ROLL), 1u);
        EXPECT_EQ(hl::Checked(IDC_SOLID), 1u);
        EXPECT_EQ(hl::Checked(IDC_RED), 1u);  // another group
        hl::Click(IDC_CYAN);
        EXPECT_EQ(hl::Checked(IDC_RED), 0u);
        EXPECT_EQ(hl::Checked(IDC_CYAN), 1u);
        EXPECT_EQ(hl::Checked(IDC_FLAT), 1u);
    });
    EXPECT_EQ(Stored("Type"), "0");
    EXPECT_EQ(Stored("Color"), "4");
}

// A line step moves by 1 and a page step by 10, both held to the range of the bar. From 8 the Size
// bar goes to 9, then 19 cut to 15, then 5, then -5 raised to 0. Type 2 is stored because Aspect
// is enabled for Custom.
TEST_F(ConfigDialogTest, ScrollBarsStepByOneAndTenAndClamp) {
    Store("Size", "8");
    Store("Type", "2");
    Run([] {
        hl::Scroll(IDC_SIZE, SB_LINEDOWN);
        EXPECT_EQ(hl::Position(IDC_SIZE), 9);
        hl::Scroll(IDC_SIZE, SB_PAGEDOWN);
        EXPECT_EQ(hl::Position(IDC_SIZE), 15);
        hl::Scroll(IDC_SIZE, SB_PAGEUP);
        EXPECT_EQ(hl::Position(IDC_SIZE), 5);
        hl::Scroll(IDC_SIZE, SB_PAGEUP);
        EXPECT_EQ(hl::Position(IDC_SIZE), 0);
        hl::Scroll(IDC_SIZE, SB_LINEUP);
        EXPECT_EQ(hl::Position(IDC_SIZE), 0);
        // A thumb drag gives a position instead of a step and is clamped in the same way: 40 on
        // Aspect ends at 10.
        hl::Scroll(IDC_SIZE, SB_THUMBTRACK, 12);
        EXPECT_EQ(hl::Position(IDC_SIZE), 12);
        hl::Scroll(IDC_ASPECT, SB_PAGEUP);
        hl::Scroll(IDC_ASPECT, SB_LINEUP);
        EXPECT_EQ(hl::Position(IDC_ASPECT), -10);
        hl::Scroll(IDC_ASPECT, SB_THUMBTRACK, 40);
        EXPECT_EQ(hl::Position(IDC_ASPECT), 10);
        hl::Scroll(IDC_ASPECT, SB_LINEUP);
    });
    EXPECT_EQ(Stored("Size"), "12");
    EXPECT_EQ(Stored("Aspect"), "9");
}

TEST_F(ConfigDialogTest, TheImagePathIsWrittenWholeAsTyped) {
    // Blanks, a two-byte letter and a mixed-case extension must survive as well as the length,
    // which is 46 + 3900 + 7 = 3953 bytes in UTF-8.
    const std::string typed = "/home/someone/My Pictures/Ferien über Ostern/" + std::string(3900, 'b') + " 2.Jpeg";
    ASSERT_GT(typed.size(), 3950u);
    Run([&] {
        hl::Type(IDC_FILENAME, typed);
        EXPECT_EQ(hl::Text(IDC_FILENAME), typed);
    });
    EXPECT_EQ(Stored("FileName"), typed);
    // Read back through the settings reader too, since a path written whole could still be cut on
    // the way in.
    EXPECT_EQ(ReadSaverSettings().FileName, typed);
}

class StoredPathTest : public ConfigDialogTest, public ::testing::WithParamInterface<size_t> {};

// A path stored before the dialog opens (by an earlier OK, or by hand) is shown whole, and OK keeps it.
TEST_P(StoredPathTest, IsShownWholeAndKeptByOk) {
    std::string path = "/home/someone/Meine Bilder/";
    // The filler takes what the 27-byte folder and the 5-byte ".jpeg" leave: 31 letters for a
    // length of 63. The arithmetic is unsigned, so a length under 32 would wrap to a huge count.
    path += std::string(GetParam() - path.size() - 5, 'p');
    path += ".jpeg";
    ASSERT_EQ(path.size(), GetParam());
    Store("FileName", path.c_str());
    Run([&] { EXPECT_EQ(hl::Text(IDC_FILENAME), path); });
    EXPECT_EQ(Stored("FileName"), path);
    EXPECT_EQ(ReadSaverSettings().FileName, path);
}

// 63 and 64 lie on the two sides of what a 64-byte buffer holds with its terminator; 4095 is the
// longest path Linux takes.
INSTANTIATE_TEST_SUITE_P(Lengths, StoredPathTest,
                         ::testing::Values(size_t(63), size_t(64), size_t(300), size_t(4095)));

// OK does not write Message, so the text in the file stays as it was. Type answers false because
// the field takes no input.
TEST_F(ConfigDialogTest, TheMessageIsShownWholeAndReadOnly) {
    Store("Message", "Image Loaded OK (C:\\PICS\\A.BMP)");
    Run([] {
        EXPECT_EQ(hl::Text(IDC_MESSAGE), "Image Loaded OK (C:\\PICS\\A.BMP)");
        EXPECT_FALSE(hl::Type(IDC_MESSAGE, "x"));
    });
    EXPECT_EQ(Stored("Message"), "Image Loaded OK (C:\\PICS\\A.BMP)");
}

// ---- Browse ----

struct BrowseCase {
    const char* field;
    const char* initialDir;
};

class BrowseTest : public ConfigDialogTest, public ::testing::WithParamInterface<BrowseCase> {};

// The nullopt answer stands for a cancelled file dialog, which lets the test read the recorded
// request and also see that the OK that follows keeps the old name.
TEST_P(BrowseTest, OpensInTheFieldsFolderWithTheLibrarysFilter) {
    Store("FileName", GetParam().field);
    hl::AnswerFileDialog(std::nullopt);
    Run([] {
        hl::Click(IDC_BROWSE);
    });
    ASSERT_EQ(hl::FileDialogs().size(), 1u);
    const platform::FileDialogRequest& r = hl::FileDialogs()[0];
    EXPECT_EQ(r.initialDir, GetParam().initialDir);
    EXPECT_EQ(r.flags, 0x3006u);
    using P = std::pair<std::string, std::string>;
    // The formats of this build: TIFF and HEIF where their options are on.
    std::vector<P> filters{P{std::string("AVIF, BMP") + (KLVR_HEIF ? ", HEIF" : "") + ", JPEG, PCX, PNG" +
                                 (KLVR_TIFF ? ", TIFF" : "") + " and WebP Files",
                             std::string("*.avif;*.bmp;") + (KLVR_HEIF ? "*.heic;*.heif;*.hif;" : "") +
                                 "*.jpg;*.jpeg;*.jpe;*.jfif;*.pcx;*.png;" + (KLVR_TIFF ? "*.tif;*.tiff;" : "") + "*.webp"},
                           P{"AVIF Files", "*.avif"}, P{"BMP Files", "*.bmp"}};
    // The filters are compared as an ordered list, the combined entry first and then one per
    // format by name, so HEIF and TIFF go in at their alphabetical places and not at the end.
    if (KLVR_HEIF) filters.push_back(P{"HEIF Files", "*.heic;*.heif;*.hif"});
    for (const P& p : {P{"JPEG Files", "*.jpg;*.jpeg;*.jpe;*.jfif"}, P{"PCX Files", "*.pcx"}, P{"PNG Files", "*.png"}})
        filters.push_back(p);
    if (KLVR_TIFF) filters.push_back(P{"TIFF Files", "*.tif;*.tiff"});
    filters.push_back(P{"WebP Files", "*.webp"});
    EXPECT_EQ(r.filters, filters);
    EXPECT_EQ(Stored("FileName"), GetParam().field);  // cancelled: unchanged
}

// The folder is what comes before the last separator, slash or backslash, even when they are
// mixed. A bare name gives an empty folder, and a file in the root keeps the slash, since "/A.BMP"
// would otherwise give nothing.
INSTANTIATE_TEST_SUITE_P(Folders, BrowseTest,
                         ::testing::Values(BrowseCase{"C:\\PICS\\FACE.BMP", "C:\\PICS"}, BrowseCase{"FACE.BMP", ""},
                                           BrowseCase{"/HOME/ME/PICS/A.BMP", "/HOME/ME/PICS"},
                                           BrowseCase{"/A.BMP", "/"}, BrowseCase{"PICS/A.BMP", "PICS"},
                                           BrowseCase{"C:\\X/Y\\Z.BMP", "C:\\X/Y"}));

TEST_F(ConfigDialogTest, ABrowsedPathBecomesTheFieldsText) {
    hl::AnswerFileDialog(std::string("/srv/photos/sunset.jpg"));
    Run([] {
        hl::Click(IDC_BROWSE);
    });
    EXPECT_EQ(Stored("FileName"), "/srv/photos/sunset.jpg");
    EXPECT_TRUE(hl::Messages().empty());
}

struct LongPath {
    size_t length;
    bool taken;
};

class LongPathTest : public ConfigDialogTest, public ::testing::WithParamInterface<LongPath> {};

// A path too long to use is dropped without a message, and both the field and the file keep the
// name they had.
TEST_P(LongPathTest, EveryPathLinuxAllowsIsTakenWithoutAMessage) {
    std::string path = "/p q/été/";
    // The letter é takes two bytes in UTF-8, so the folder is 11 bytes long and a length of 63
    // leaves 63 - 11 - 4 = 48 letters. Counting characters instead of bytes would miss the length
    // asserted below.
    path += std::string(GetParam().length - path.size() - 4, 'q');
    path += ".bmp";
    ASSERT_EQ(path.size(), GetParam().length);
    Store("FileName", "FACE.BMP");
    hl::AnswerFileDialog(path);
    Run([&] {
        hl::Click(IDC_BROWSE);
        EXPECT_EQ(hl::Text(IDC_FILENAME), GetParam().taken ? path : std::string("FACE.BMP"));
    });
    EXPECT_TRUE(hl::Messages().empty());
    EXPECT_EQ(Stored("FileName"), GetParam().taken ? path : std::string("FACE.BMP"));
}

// Linux refuses paths of 4096 bytes and more; such a name cannot come from a real folder.
INSTANTIATE_TEST_SUITE_P(Lengths, LongPathTest,
                         ::testing::Values(LongPath{63, true}, LongPath{64, true}, LongPath{80, true},
                                           LongPath{200, true}, LongPath{4095, true}, LongPath{4096, false}));

// ---- About, centring, keyboard ----

TEST_F(ConfigDialogTest, AboutShowsTheVersionCentredAndItsOkEndsIt) {
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_ABOUT); },
            [] {
                TDialog* about = hl::TopDialog();
                ASSERT_NE(about, nullptr);
                EXPECT_STREQ(about->Template().name, "IDD_ABOUT");
                EXPECT_EQ(about->GetTitle(), "");
                EXPECT_EQ(about->Controls()[1]->GetText(), "Kelvaroon 3D V2.03");
                EXPECT_FALSE(hl::Click(IDC_ROLL));  // nothing under the about box answers
                hl::Click(IDOK);
            },
            [&] {
                EXPECT_EQ(hl::TopDialog(), &dialog);
                hl::Click(IDCANCEL);
            }});
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    ASSERT_EQ(hl::ShownDialogs().size(), 2u);
    // 12 points: base units 9 x 20; 122 x 51 units are 275 x 128 pixels.
    const RECT about = hl::ShownDialogs()[1].rect;
    EXPECT_EQ(about.right - about.left, 275);
    EXPECT_EQ(about.bottom - about.top, 128);
    // Half the screen less half the box, with each half rounded down by itself: 320 - 275 / 2 =
    // 183. Halving the difference, (640 - 275) / 2, would give 182.
    EXPECT_EQ(about.left, 320 - 137);
    EXPECT_EQ(about.top, 240 - 64);
}

struct ScreenCase {
    int width, height;
    // Holds edges, not a size: right and bottom are left and top plus 338 and 424.
    RECT expected;
};

class CentringTest : public ConfigDialogTest, public ::testing::WithParamInterface<ScreenCase> {};

// On 640 x 480 the corner is 320 - 169 = 151 and 240 - 212 = 28. A screen smaller than the dialog,
// 300 x 200, gives 150 - 169 = -19 and 100 - 212 = -112: the position is not pulled back on to the
// screen.
TEST_P(CentringTest, HalfTheScreenMinusHalfTheDialog) {
    hl::Install(GetParam().width, GetParam().height);
    Run([] {}, IDCANCEL);
    ASSERT_EQ(hl::ShownDialogs().size(), 1u);
    const RECT r = hl::ShownDialogs()[0].rect;
    const RECT e = GetParam().expected;
    EXPECT_EQ(r.left, e.left);
    EXPECT_EQ(r.top, e.top);
    EXPECT_EQ(r.right, e.right);
    EXPECT_EQ(r.bottom, e.bottom);
}

// 225 x 261 units with base units 6 x 13 are 338 x 424 pixels (rounded).
INSTANTIATE_TEST_SUITE_P(Screens, CentringTest,
                         ::testing::Values(ScreenCase{640, 480, {151, 28, 489, 452}},
                                           ScreenCase{1025, 769, {343, 172, 681, 596}},
                                           ScreenCase{300, 200, {-19, -112, 319, 312}}));

// Custom and password protection are stored as on to enable Rings, Sides and Set Password. The
// library row is missing from the tour because Random is off by default, and the Custom button,
// the scroll bars and the colours because they have no tab stop.
TEST_F(ConfigDialogTest, TabAndShiftTabFollowTheTemplateOrder) {
    Store("Type", "2");
    Store("UsePW", "1");
    // Begins and ends with Browse, the control focused at the start, so the last Tab proves the
    // wrap-around.
    const std::vector<int> order = {IDC_BROWSE,       IDC_FILENAME,     IDC_RANDOM_IMAGE, IDC_ROLL,   IDC_PITCH,
                                    IDC_YAW,          IDC_ZOOM,         IDC_MOVE,         IDC_BOUNCE, IDC_SOLID,
                                    IDC_FLAT,         IDC_CUBE,         IDC_RINGS,        IDC_SIDES,  IDC_OBJECT,
                                    IDC_SPARKLES,     IDC_ABOUT,        IDC_HELP,         IDCANCEL,   IDOK,
                                    IDC_USE_PASSWORD, IDC_SET_PASSWORD, IDC_MESSAGE,      IDC_BROWSE};
    std::vector<int> forward, backward;
    TScrnSavDlg dialog(nullptr);
    Script({[&] { forward.push_back(hl::FocusedId()); }});
    for (size_t i = 1; i < order.size(); ++i)
        Script({[] { hl::Key(VK_TAB); }, [&] { forward.push_back(hl::FocusedId()); }});
    for (size_t i = 1; i < order.size(); ++i)
        Script({[] { hl::Key(VK_TAB, true); }, [&] { backward.push_back(hl::FocusedId()); }});
    Script({[] { hl::Click(IDCANCEL); }});
    dialog.Execute();
    EXPECT_EQ(forward, order);
    // Starting one past rbegin leaves out the closing Browse: the way back sets out from there and
    // records a stop after a key press, so 24 stops give 23 entries.
    std::vector<int> reversed(order.rbegin() + 1, order.rend());
    EXPECT_EQ(backward, reversed);
}

TEST_F(ConfigDialogTest, TabSkipsDisabledControls) {
    std::vector<int> seen;
    TScrnSavDlg dialog(nullptr);
    for (int i = 0; i < 12; ++i) Script({[] { hl::Key(VK_TAB); }, [&] { seen.push_back(hl::FocusedId()); }});
    Script({[] { hl::Click(IDCANCEL); }});
    dialog.Execute();
    // Cube and no password: the Rings and Sides fields and Set Password are disabled.
    EXPECT_EQ(seen, (std::vector<int>{IDC_FILENAME, IDC_RANDOM_IMAGE, IDC_ROLL, IDC_PITCH, IDC_YAW, IDC_ZOOM, IDC_MOVE,
                                      IDC_BOUNCE, IDC_SOLID, IDC_FLAT, IDC_CUBE, IDC_OBJECT}));
}

TEST_F(ConfigDialogTest, MnemonicsClickTheirControls) {
    TScrnSavDlg dialog(nullptr);
    Script({[] {
                hl::Type(IDC_FILENAME, "");
                hl::Key('K');  // inside the edit field a letter is text, not a mnemonic
            },
            [] {
                EXPECT_EQ(hl::Checked(IDC_SPARKLES), 1u);
                hl::Key('K', false, true);  // Alt+K: Spar&kles
            },
            [] {
                EXPECT_EQ(hl::Checked(IDC_SPARKLES), 0u);
                hl::Key('J', false, true);  // Alt+J: Ob&ject
            },
            [] {
                EXPECT_EQ(hl::Checked(IDC_OBJECT), 0u);
                // A mnemonic moves the focus as well as clicking. That puts it outside the edit
                // field, so the bare K that follows works as a mnemonic and turns Sparkles on
                // again.
                EXPECT_EQ(hl::FocusedId(), IDC_OBJECT);
                EXPECT_FALSE(hl::Enabled(IDC_ROLL));
                hl::Key('K');  // a letter alone outside an edit field
            },
            [] {
                EXPECT_EQ(hl::Checked(IDC_SPARKLES), 1u);
                hl::Key('O', false, true);  // &OK
            }});
    EXPECT_EQ(dialog.Execute(), IDOK);
    EXPECT_EQ(Stored("Objects"), "0 1");
}

// Solid is stored as on so that the colours can be clicked. An arrow key also checks the button it
// lands on, so the choice follows the focus, and Gray is what Enter saves, as 5.
TEST_F(ConfigDialogTest, EnterIsOkEscapeIsCancelAndArrowsMoveInsideTheColourGroup) {
    Store("Movement", "1 1 1");
    Store("Color", "0");
    TScrnSavDlg dialog(nullptr);
    Script({[] { hl::Click(IDC_GREEN); },  // Green, focus there
            [] { hl::Key(VK_RIGHT); },
            [] {
                EXPECT_EQ(hl::FocusedId(), IDC_BLUE);
                EXPECT_EQ(hl::Checked(IDC_BLUE), 1u);
                EXPECT_EQ(hl::Checked(IDC_GREEN), 0u);
                hl::Key(VK_LEFT);
                hl::Key(VK_LEFT);
                hl::Key(VK_LEFT);  // wraps inside the group to Gray
            },
            [] {
                EXPECT_EQ(hl::FocusedId(), IDC_GRAY);
                hl::Key(VK_RETURN);
            }});
    EXPECT_EQ(dialog.Execute(), IDOK);
    EXPECT_EQ(Stored("Color"), "5");

    TScrnSavDlg again(nullptr);
    Script({[] { hl::Key(VK_ESCAPE); }});
    EXPECT_EQ(again.Execute(), IDCANCEL);
    EXPECT_EQ(hl::HelpCalls().back().command, HELP_QUIT);
}

// Checks the template data itself, without opening a dialog. The place of a control in the list
// matters because Tab follows the template order.
TEST(ConfigTemplate, HoldsEveryControlWithItsPlaceAndStyle) {
    const DialogTemplate& t = DialogResource("IDD_CONFIGURE");
    EXPECT_STREQ(t.caption, "Kelvaroon 3D");
    EXPECT_EQ(t.cx, 225);
    EXPECT_EQ(t.cy, 261);
    EXPECT_STREQ(t.faceName, "MS Sans Serif");
    EXPECT_EQ(t.pointSize, 8);
    struct Expected {
        int id, x, y, cx, cy;
        // These are WS_TABSTOP and WS_GROUP. A set group flag opens a group that lasts until the
        // next item with the flag, which bounds the radio buttons and the arrow keys.
        bool tab, group;
    };
    // Rows are matched to template items by index, so a control inserted in the template needs its
    // row at the same place here.
    const Expected interactive[] = {
        {IDC_BROWSE, 178, 29, 36, 14, 1, 0},
        {IDC_FILENAME, 11, 30, 166, 12, 1, 1},
        {IDC_RANDOM_IMAGE, 34, 44, 158, 11, 1, 0},
        // The library's row, in the image group made 12 units taller; everything below moves with it.
        {IDC_SUBFOLDERS, 34, 56, 56, 11, 1, 0},
        {IDC_CHANGE_EVERY, 148, 56, 22, 12, 1, 0},
        {IDC_ROLL, 12, 83, 32, 12, 1, 1},
        {IDC_PITCH, 12, 95, 32, 12, 1, 0},
        {IDC_YAW, 12, 107, 32, 12, 1, 0},
        {IDC_ZOOM, 12, 120, 32, 8, 1, 0},
        {IDC_MOVE, 50, 83, 35, 12, 1, 0},
        {IDC_BOUNCE, 50, 95, 35, 12, 1, 0},
        {IDC_SOLID, 50, 107, 35, 12, 1, 0},
        {IDC_FLAT, 95, 83, 37, 12, 1, 0},
        {IDC_CUBE, 95, 95, 37, 12, 1, 0},
        {IDC_CUSTOM, 95, 107, 37, 12, 0, 0},
        {IDC_SIZE, 76, 122, 47, 9, 0, 0},
        {IDC_WRAP, 142, 88, 31, 12, 0, 1},
        {IDC_MIRROR, 142, 101, 31, 12, 0, 0},
        {IDC_RINGS, 198, 86, 14, 12, 1, 0},
        {IDC_SIDES, 198, 104, 14, 12, 1, 0},
        {IDC_ASPECT, 166, 122, 47, 9, 0, 0},
        {IDC_RED, 15, 147, 28, 9, 0, 1},
        {IDC_GREEN, 46, 147, 31, 9, 0, 0},
        {IDC_BLUE, 80, 147, 28, 9, 0, 0},
        {IDC_MAGENTA, 111, 147, 40, 9, 0, 0},
        {IDC_CYAN, 154, 147, 28, 9, 0, 0},
        {IDC_GRAY, 185, 147, 28, 9, 0, 0},
        {IDC_OBJECT, 11, 173, 37, 12, 1, 1},
        {IDC_SPARKLES, 11, 184, 40, 12, 1, 0},
        {IDC_ABOUT, 59, 180, 34, 20, 1, 0},
        {IDC_HELP, 96, 180, 34, 20, 1, 0},
        {IDCANCEL, 147, 180, 34, 20, 1, 0},
        {IDOK, 184, 180, 34, 20, 1, 0},
        {IDC_USE_PASSWORD, 11, 211, 116, 12, 1, 1},
        {IDC_SET_PASSWORD, 135, 208, 80, 14, 1, 0},
        {IDC_MESSAGE, 11, 239, 203, 12, 1, 0},
    };
    // Asserted and not just expected, because the loop would read past the end of a shorter
    // template.
    ASSERT_GE(t.items.size(), std::size(interactive));
    for (size_t i = 0; i < std::size(interactive); ++i) {
        const DialogItem& item = t.items[i];
        const Expected& e = interactive[i];
        EXPECT_EQ(item.id, e.id) << i;
        EXPECT_EQ(item.x, e.x) << e.id;
        EXPECT_EQ(item.y, e.y) << e.id;
        EXPECT_EQ(item.cx, e.cx) << e.id;
        EXPECT_EQ(item.cy, e.cy) << e.id;
        EXPECT_EQ((item.style & WS_TABSTOP) != 0, e.tab) << e.id;
        EXPECT_EQ((item.style & WS_GROUP) != 0, e.group) << e.id;
    }
    // No static takes part in the tab order.
    for (size_t i = std::size(interactive); i < t.items.size(); ++i) EXPECT_EQ(t.items[i].style & WS_TABSTOP, 0u);
}

// Labels may share IDC_STATIC and are left out. Sorting brings equal ids together, which
// adjacent_find needs because it compares neighbours.
TEST(DialogTemplates, NoTwoControlsOfADialogShareAnId) {
    for (const char* name : {"IDD_CONFIGURE", "IDD_ABOUT", "IDD_GET_PW_DLG", "IDD_VERIFY_PW_DLG", "IDD_SET_PW_DLG"}) {
        std::vector<int> ids;
        for (const DialogItem& item : DialogResource(name).items)
            if (item.id != IDC_STATIC) ids.push_back(item.id);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << name;
    }
}

// Horizontal units are quarters and vertical units eighths of the base unit, rounded to the
// nearest pixel: 225 x 6 / 4 = 337.5 becomes 338, and 249 x 13 / 8 = 404.6 becomes 405.
TEST(DialogUnits, ConvertWithTheFontsBaseUnits) {
    struct Case {
        RECT units;
        DialogFontMetrics m;
        RECT pixels;
    };
    const Case cases[] = {
        {{0, 0, 225, 249}, {6, 13}, {0, 0, 338, 405}},
        {{178, 29, 214, 43}, {6, 13}, {267, 47, 321, 70}},
        {{0, 0, 122, 51}, {9, 20}, {0, 0, 275, 128}},
        {{5, 5, 110, 18}, {7, 16}, {9, 10, 193, 36}},
    };
    for (const Case& c : cases) {
        const RECT r = MapDialogRect(c.units, c.m);
        EXPECT_EQ(r.left, c.pixels.left);
        EXPECT_EQ(r.top, c.pixels.top);
        EXPECT_EQ(r.right, c.pixels.right);
        EXPECT_EQ(r.bottom, c.pixels.bottom);
    }
    // The mnemonic is the letter after a single '&', in upper case; 0 means the label has none. A
    // doubled '&&' is a literal ampersand and has to be passed over, so "A&&B &C" gives C and not
    // B.
    EXPECT_EQ(MnemonicOf("Spar&kles"), 'K');
    EXPECT_EQ(MnemonicOf("Roll"), 0);
    EXPECT_EQ(MnemonicOf("A&&B &C"), 'C');
    EXPECT_EQ(LabelWithoutMarkers("Enable &Password Protection"), "Enable Password Protection");
}

}  // namespace
}  // namespace klvr::testing
