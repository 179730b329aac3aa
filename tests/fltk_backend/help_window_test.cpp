// The help viewer's window on a real X server (Xvfb): every part laid out at its scale before it is
// shown, the history of pages and places, the text size buttons and the find field. Skipped when no
// X server can be started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend/fltk/help_window_probe.h"
#include "tests/support/xvfb_session.h"

namespace {

using Probe = platform::fltk::HelpWindowProbe;

const std::string kHelpFile = std::string(KLVR_SOURCE_DIR) + "/data/help/KLVR.HLP";
constexpr int kWidth = 530, kHeight = 385;  // the window at scale 1

TEST(HelpWindowTest, EveryPartIsBuiltAtTheScaleBeforeTheWindowIsShown) {
    klvr::testing::XvfbSession server(1280, 1024);
    if (!server.ok() || !Probe::OpenDisplay(server.display())) GTEST_SKIP() << "no Xvfb";
    const Probe one(1);
    EXPECT_EQ(one.Width(), kWidth);
    EXPECT_EQ(one.Height(), kHeight);
    const std::vector<Probe::Part> a = one.Parts();
    for (const int scale : {2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const Probe scaled(scale);
        EXPECT_FALSE(scaled.Shown());
        EXPECT_EQ(scaled.Width(), kWidth * scale);
        EXPECT_EQ(scaled.Height(), kHeight * scale);
        const std::vector<Probe::Part> b = scaled.Parts();
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].inView) continue;  // the view places its scroll bars by the scroll bar size
            SCOPED_TRACE("part " + std::to_string(i));
            EXPECT_EQ(b[i].x, a[i].x * scale);
            EXPECT_EQ(b[i].y, a[i].y * scale);
            EXPECT_EQ(b[i].w, a[i].w * scale);
            EXPECT_EQ(b[i].h, a[i].h * scale);
            if (a[i].labelled) {
                EXPECT_EQ(b[i].labelSize, a[i].labelSize * scale);
            }
        }
        EXPECT_EQ(scaled.FindTextSize(), one.FindTextSize() * scale);
    }
    // Shown, the X window has the size it was built at.
    Probe shown(2);
    shown.Load(kHelpFile);
    int w = 0, h = 0;
    ASSERT_TRUE(shown.ShowAndMeasure(10, 20, w, h));
    EXPECT_EQ(w, 2 * kWidth);
    EXPECT_EQ(h, 2 * kHeight);
}

TEST(HelpWindowTest, LinksBackAndForwardGoThroughTheHistoryOfPagesAndPlaces) {
    klvr::testing::XvfbSession server(1024, 768);
    if (!server.ok() || !Probe::OpenDisplay(server.display())) GTEST_SKIP() << "no Xvfb";
    const std::filesystem::path other =
        std::filesystem::temp_directory_path() / ("klvr-help-" + std::to_string(getpid()) + ".html");
    std::ofstream(other) << "<html><head><title>Another page</title></head><body><p>Elsewhere.</p></body></html>";

    Probe help(1);
    help.Load(kHelpFile);
    EXPECT_EQ(help.Title(), "Kelvaroon 3D Help");
    EXPECT_FALSE(help.Usable(Probe::kBack));
    EXPECT_FALSE(help.Usable(Probe::kForward));
    help.FollowSection("install");
    const int install = help.TopLine();
    ASSERT_GT(install, 0) << "no \"install\" section in the help file";
    EXPECT_TRUE(help.Usable(Probe::kBack));
    EXPECT_FALSE(help.Usable(Probe::kForward));

    help.Press(Probe::kBack);
    EXPECT_EQ(help.TopLine(), 0);
    EXPECT_FALSE(help.Usable(Probe::kBack));
    EXPECT_TRUE(help.Usable(Probe::kForward));
    help.Press(Probe::kForward);
    EXPECT_EQ(help.TopLine(), install);
    EXPECT_FALSE(help.Usable(Probe::kForward));

    // Scrolling keeps the place of the page shown; another file is a page ahead of it.
    help.ScrollTo(install + 40);
    help.Load(other.string());
    EXPECT_EQ(help.Title(), "Another page");
    help.Press(Probe::kBack);
    EXPECT_EQ(help.Title(), "Kelvaroon 3D Help");
    EXPECT_EQ(std::filesystem::path(help.FileName()), std::filesystem::path(kHelpFile));
    EXPECT_EQ(help.TopLine(), install + 40);
    // Going back and taking a new page drops the pages ahead.
    help.Press(Probe::kBack);
    EXPECT_EQ(help.TopLine(), 0);
    help.FollowSection("install");
    EXPECT_FALSE(help.Usable(Probe::kForward));
    help.Press(Probe::kBack);
    EXPECT_EQ(help.Title(), "Kelvaroon 3D Help");
    EXPECT_EQ(help.TopLine(), 0);
    help.Press(Probe::kForward);
    EXPECT_EQ(help.Title(), "Kelvaroon 3D Help");
    EXPECT_EQ(help.TopLine(), install);

    // A page given as text, with no title: FLTK's name for it.
    help.Value("<html><body><p>No file.</p></body></html>");
    EXPECT_EQ(help.Title(), "Untitled");
    EXPECT_TRUE(help.Usable(Probe::kBack));
    std::filesystem::remove(other);
}

TEST(HelpWindowTest, TheTextSizeButtonsStepAndStopAtBoundsThatGrowWithTheScale) {
    klvr::testing::XvfbSession server(1024, 768);
    if (!server.ok() || !Probe::OpenDisplay(server.display())) GTEST_SKIP() << "no Xvfb";
    struct Steps {
        Probe::Button button, other;
        std::vector<int> sizes;  // at scale 1, from 13 until the button is made unusable
    };
    for (const int scale : {1, 2}) {
        for (const Steps& steps : {Steps{Probe::kSmaller, Probe::kLarger, {11, 9, 7}},
                                   Steps{Probe::kLarger, Probe::kSmaller, {15, 17, 19}}}) {
            SCOPED_TRACE("scale " + std::to_string(scale));
            Probe help(scale);
            help.TextSize(13 * scale);
            EXPECT_TRUE(help.Usable(Probe::kSmaller));
            EXPECT_TRUE(help.Usable(Probe::kLarger));
            std::vector<int> got;
            for (int i = 0; i < 6 && help.Usable(steps.button); ++i) {
                help.Press(steps.button);
                got.push_back(help.TextSize());
            }
            std::vector<int> want;
            for (int s : steps.sizes) want.push_back(s * scale);
            EXPECT_EQ(got, want);
            // The other button is usable again, and steps back.
            EXPECT_TRUE(help.Usable(steps.other));
            help.Press(steps.other);
            EXPECT_EQ(help.TextSize(), want[want.size() - 2]);
            EXPECT_TRUE(help.Usable(steps.button));
        }
    }
}

TEST(HelpWindowTest, FindGoesFromMatchToMatchAndStartsAgainOnANewPage) {
    klvr::testing::XvfbSession server(1024, 768);
    if (!server.ok() || !Probe::OpenDisplay(server.display())) GTEST_SKIP() << "no Xvfb";
    Probe help(1);
    help.Load(kHelpFile);
    const std::string phrase = "Installing the screen saver";  // the contents' link, then the section's title
    help.Find(phrase);
    const int first = help.TopLine();
    help.Find(phrase);
    const int second = help.TopLine();
    EXPECT_GT(second, first);
    // A new page: the search starts from its top again.
    help.Load(kHelpFile);
    help.Find(phrase);
    EXPECT_EQ(help.TopLine(), first);
    // No match: the page stays where it is.
    help.Find(phrase);
    help.Find("a phrase the help file does not hold");
    EXPECT_EQ(help.TopLine(), second);
}

}  // namespace
