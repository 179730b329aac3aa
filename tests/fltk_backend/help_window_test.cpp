// The help viewer's window on a real X server (Xvfb): every part laid out at its scale before it is
// shown, the history of pages and places, the text size buttons and the find field. Skipped when no
// X server can be started.
#include <gtest/gtest.h>
#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend/fltk/help_window.h"
#include "tests/support/xvfb_session.h"

namespace {

using platform::fltk::HelpWindow;

const std::string kHelpFile = std::string(KLVR_SOURCE_DIR) + "/data/help/KLVR.HLP";

bool OpenDisplay(const klvr::testing::XvfbSession& server) {
    if (!server.ok()) return false;
    setenv("DISPLAY", server.display().c_str(), 1);
    fl_open_display();
    return fl_display != nullptr;
}

// Every widget of a window, parents before their children.
std::vector<Fl_Widget*> Parts(Fl_Group* window) {
    std::vector<Fl_Widget*> parts{window};
    for (size_t i = 0; i < parts.size(); ++i)
        if (Fl_Group* g = parts[i]->as_group())
            for (int c = 0; c < g->children(); ++c) parts.push_back(g->child(c));
    return parts;
}

TEST(HelpWindowTest, EveryPartIsBuiltAtTheScaleBeforeTheWindowIsShown) {
    klvr::testing::XvfbSession server(1280, 1024);
    if (!OpenDisplay(server)) GTEST_SKIP() << "no Xvfb";
    HelpWindow one(1);
    EXPECT_EQ(one.w(), HelpWindow::kWidth);
    EXPECT_EQ(one.h(), HelpWindow::kHeight);
    for (const int scale : {2, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        HelpWindow scaled(scale);
        EXPECT_FALSE(scaled.shown());
        const std::vector<Fl_Widget*> a = Parts(&one), b = Parts(&scaled);
        ASSERT_EQ(a.size(), b.size());
        // The view's scroll bars are placed by the view itself, by the scroll bar size.
        for (size_t i = 1; i < a.size(); ++i) {
            if (a[i]->parent() == one.view()) continue;
            SCOPED_TRACE("part " + std::to_string(i) + (a[i]->label() ? std::string(" ") + a[i]->label() : ""));
            EXPECT_EQ(b[i]->x(), a[i]->x() * scale);
            EXPECT_EQ(b[i]->y(), a[i]->y() * scale);
            EXPECT_EQ(b[i]->w(), a[i]->w() * scale);
            EXPECT_EQ(b[i]->h(), a[i]->h() * scale);
            if (a[i]->label()) {
                EXPECT_EQ(b[i]->labelsize(), a[i]->labelsize() * scale);
            }
        }
        EXPECT_EQ(scaled.find()->textsize(), one.find()->textsize() * scale);
        EXPECT_EQ(scaled.w(), HelpWindow::kWidth * scale);
        EXPECT_EQ(scaled.h(), HelpWindow::kHeight * scale);
    }
    // Shown, the X window has the size it was built at.
    HelpWindow shown(2);
    shown.Load(kHelpFile.c_str());
    shown.position(10, 20);
    shown.show();
    Fl::check();
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(fl_display, fl_xid(&shown), &attributes));
    EXPECT_EQ(attributes.width, 2 * HelpWindow::kWidth);
    EXPECT_EQ(attributes.height, 2 * HelpWindow::kHeight);
    shown.hide();
}

TEST(HelpWindowTest, LinksBackAndForwardGoThroughTheHistoryOfPagesAndPlaces) {
    klvr::testing::XvfbSession server(1024, 768);
    if (!OpenDisplay(server)) GTEST_SKIP() << "no Xvfb";
    const std::filesystem::path other =
        std::filesystem::temp_directory_path() / ("klvr-help-" + std::to_string(getpid()) + ".html");
    std::ofstream(other) << "<html><head><title>Another page</title></head><body><p>Elsewhere.</p></body></html>";

    HelpWindow help(1);
    help.Load(kHelpFile.c_str());
    EXPECT_STREQ(help.label(), "Kelvaroon 3D Help");
    EXPECT_FALSE(help.back()->active());
    EXPECT_FALSE(help.forward()->active());
    // A link to a section of the page: the view marks the move as a new page and goes to the target.
    help.view()->set_changed();
    help.view()->topline("install");
    const int install = help.view()->topline();
    ASSERT_GT(install, 0) << "no \"install\" section in the help file";
    EXPECT_TRUE(help.back()->active());
    EXPECT_FALSE(help.forward()->active());

    help.back()->do_callback();
    EXPECT_EQ(help.view()->topline(), 0);
    EXPECT_FALSE(help.back()->active());
    EXPECT_TRUE(help.forward()->active());
    help.forward()->do_callback();
    EXPECT_EQ(help.view()->topline(), install);
    EXPECT_FALSE(help.forward()->active());

    // Scrolling keeps the place of the page shown; another file is a page ahead of it.
    help.view()->topline(install + 40);
    help.Load(other.c_str());
    EXPECT_STREQ(help.label(), "Another page");
    help.back()->do_callback();
    EXPECT_STREQ(help.label(), "Kelvaroon 3D Help");
    EXPECT_EQ(std::filesystem::path(help.view()->filename()), std::filesystem::path(kHelpFile));
    EXPECT_EQ(help.view()->topline(), install + 40);
    // Going back and taking a new page drops the pages ahead.
    help.back()->do_callback();
    EXPECT_EQ(help.view()->topline(), 0);
    help.view()->set_changed();
    help.view()->topline("install");
    EXPECT_FALSE(help.forward()->active());
    help.back()->do_callback();
    EXPECT_STREQ(help.label(), "Kelvaroon 3D Help");
    EXPECT_EQ(help.view()->topline(), 0);
    help.forward()->do_callback();
    EXPECT_STREQ(help.label(), "Kelvaroon 3D Help");
    EXPECT_EQ(help.view()->topline(), install);

    // A page given as text, with no title: FLTK's name for it.
    help.Value("<html><body><p>No file.</p></body></html>");
    EXPECT_STREQ(help.label(), "Untitled");
    EXPECT_TRUE(help.back()->active());
    std::filesystem::remove(other);
}

TEST(HelpWindowTest, TheTextSizeButtonsStepAndStopAtBoundsThatGrowWithTheScale) {
    klvr::testing::XvfbSession server(1024, 768);
    if (!OpenDisplay(server)) GTEST_SKIP() << "no Xvfb";
    struct Steps {
        Fl_Button* (HelpWindow::*button)() const;
        std::vector<int> sizes;  // at scale 1, from 13 until the button is made unusable
    };
    for (const int scale : {1, 2}) {
        for (const Steps& steps : {Steps{&HelpWindow::smaller, {11, 9, 7}}, Steps{&HelpWindow::larger, {15, 17, 19}}}) {
            SCOPED_TRACE("scale " + std::to_string(scale));
            HelpWindow help(scale);
            help.TextSize(13 * scale);
            EXPECT_TRUE(help.smaller()->active());
            EXPECT_TRUE(help.larger()->active());
            Fl_Button* button = (help.*steps.button)();
            std::vector<int> got;
            for (int i = 0; i < 6 && button->active(); ++i) {
                button->do_callback();
                got.push_back(help.TextSize());
            }
            std::vector<int> want;
            for (int s : steps.sizes) want.push_back(s * scale);
            EXPECT_EQ(got, want);
            // The other button is usable again, and steps back.
            Fl_Button* other = button == help.smaller() ? help.larger() : help.smaller();
            EXPECT_TRUE(other->active());
            other->do_callback();
            EXPECT_EQ(help.TextSize(), want[want.size() - 2]);
            EXPECT_TRUE(button->active());
        }
    }
}

TEST(HelpWindowTest, FindGoesFromMatchToMatchAndStartsAgainOnANewPage) {
    klvr::testing::XvfbSession server(1024, 768);
    if (!OpenDisplay(server)) GTEST_SKIP() << "no Xvfb";
    HelpWindow help(1);
    help.Load(kHelpFile.c_str());
    help.find()->value("Installing the screen saver");  // the contents' link, then the section's title
    help.find()->do_callback();
    const int first = help.view()->topline();
    help.find()->do_callback();
    const int second = help.view()->topline();
    EXPECT_GT(second, first);
    // A new page: the search starts from its top again.
    help.Load(kHelpFile.c_str());
    help.find()->do_callback();
    EXPECT_EQ(help.view()->topline(), first);
    // No match: the page stays where it is.
    help.find()->do_callback();
    help.find()->value("a phrase the help file does not hold");
    help.find()->do_callback();
    EXPECT_EQ(help.view()->topline(), second);
}

}  // namespace
