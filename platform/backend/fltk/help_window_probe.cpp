/*
 * Drives a real HelpWindow through its public widgets and reads the results back as plain numbers
 * and strings. Presses and searches run the widgets' own callbacks, so they take the same path
 * through the window's history and text size as a user's would. OpenDisplay comes before anything
 * that needs the server, such as ShowAndMeasure.
 */
#include "platform/backend/fltk/help_window_probe.h"

#include "platform/backend/fltk/help_window.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdlib>

namespace platform::fltk {

bool HelpWindowProbe::OpenDisplay(const std::string& name) {
    if (name.empty()) return false;
    // FLTK opens the display that DISPLAY names, so it is set first, for the whole process.
    setenv("DISPLAY", name.c_str(), 1);
    fl_open_display();
    return fl_display != nullptr;
}

HelpWindowProbe::HelpWindowProbe(int scale) : window_(std::make_unique<HelpWindow>(scale)) {}
// Defined here, where HelpWindow is a complete type, as the unique_ptr needs in order to delete
// it.
HelpWindowProbe::~HelpWindowProbe() { window_->hide(); }

int HelpWindowProbe::Width() const { return window_->w(); }
int HelpWindowProbe::Height() const { return window_->h(); }
bool HelpWindowProbe::Shown() const { return window_->shown() != 0; }

std::vector<HelpWindowProbe::Part> HelpWindowProbe::Parts() const {
    std::vector<Fl_Widget*> widgets{window_.get()};
    // The list grows while it is walked, which puts parents before children. It goes by index
    // because push_back may move the elements.
    for (size_t i = 0; i < widgets.size(); ++i)
        if (Fl_Group* g = widgets[i]->as_group())
            for (int c = 0; c < g->children(); ++c) widgets.push_back(g->child(c));
    std::vector<Part> parts;
    for (size_t i = 1; i < widgets.size(); ++i) {
        const Fl_Widget* w = widgets[i];
        // FLTK gives positions relative to the window, not to the enclosing group, so no parent
        // offsets are added.
        parts.push_back({w->x(), w->y(), w->w(), w->h(), w->labelsize(), w->label() != nullptr,
                         w->parent() == window_->view()});
    }
    return parts;
}

int HelpWindowProbe::FindTextSize() const { return window_->find()->textsize(); }

void HelpWindowProbe::Load(const std::string& file) { window_->Load(file.c_str()); }
void HelpWindowProbe::Value(const std::string& html) { window_->Value(html.c_str()); }
std::string HelpWindowProbe::Title() const { return window_->label() ? window_->label() : ""; }
std::string HelpWindowProbe::FileName() const {
    return window_->view()->filename() ? window_->view()->filename() : "";
}

// What the view does for a link within its page: a new page, at the link's target.
void HelpWindowProbe::FollowSection(const char* name) {
    // Marked before the move, so that PageChanged adds a place instead of updating the current
    // one.
    window_->view()->set_changed();
    window_->view()->topline(name);
}

void HelpWindowProbe::ScrollTo(int topLine) { window_->view()->topline(topLine); }
int HelpWindowProbe::TopLine() const { return window_->view()->topline(); }

namespace {
Fl_Button* Of(HelpWindow& w, HelpWindowProbe::Button b) {
    switch (b) {
        case HelpWindowProbe::kBack: return w.back();
        case HelpWindowProbe::kForward: return w.forward();
        case HelpWindowProbe::kSmaller: return w.smaller();
        // Leaves the switch for the last return, so that every path returns a button.
        case HelpWindowProbe::kLarger: break;
    }
    return w.larger();
}
}  // namespace

bool HelpWindowProbe::Usable(Button button) const { return Of(*window_, button)->active() != 0; }
// do_callback() runs even on a button that is not active; Go and StepText then hold to their own
// limits, so kBack on the first place leaves at_ at 0.
void HelpWindowProbe::Press(Button button) { Of(*window_, button)->do_callback(); }
void HelpWindowProbe::TextSize(int size) { window_->TextSize(size); }
int HelpWindowProbe::TextSize() const { return window_->TextSize(); }

void HelpWindowProbe::Find(const std::string& text) {
    // Setting the value does not call back, so the search is started by hand. The same text again
    // goes on from the last match.
    window_->find()->value(text.c_str());
    window_->find()->do_callback();
}

bool HelpWindowProbe::ShowAndMeasure(int x, int y, int& w, int& h) {
    window_->position(x, y);
    window_->show();
    Fl::check();
    XWindowAttributes a{};
    // Asks the server for the size, where Width and Height give FLTK's own figures. The window has
    // an X id only once shown, and w and h are left alone on failure.
    if (!XGetWindowAttributes(fl_display, fl_xid(window_.get()), &a)) return false;
    w = a.width;
    h = a.height;
    return true;
}

}  // namespace platform::fltk
