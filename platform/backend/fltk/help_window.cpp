/*
 * Builds the help viewer's window around an HTML view and keeps a list of visited places for its
 * back and forward buttons. The view's callback leads to PageChanged, which either adds a place or
 * updates the current one. Go moves along that list and makes the view show the place, which calls
 * back into PageChanged in turn. While the list is not empty, at_ is a valid index into it.
 */
#include "platform/backend/fltk/help_window.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>

#include <algorithm>

namespace platform::fltk {
namespace {

constexpr size_t kHistoryLength = 100;

}  // namespace

HelpWindow::HelpWindow(int scale) : Fl_Double_Window(kWidth * scale, kHeight * scale, "Help Dialog"), scale_(scale) {
    const int s = scale;
    auto button = [&](int x, const char* label, const char* tip) {
        auto* b = new Fl_Button(x * s, 10 * s, 25 * s, 25 * s, label);
        b->tooltip(tip);
        b->labelsize(FL_NORMAL_SIZE * s);
        return b;
    };
    auto* bar = new Fl_Group(10 * s, 10 * s, 511 * s, 25 * s);
    back_ = button(10, "@<-", "Show the previous help page.");
    back_->shortcut(FL_Left);
    back_->labelcolor(FL_GREEN);
    // window() gives the nearest enclosing window, past the bar's group, so the cast holds as long
    // as no other window is put between the two.
    back_->callback([](Fl_Widget* w, void*) { static_cast<HelpWindow*>(w->window())->Go(-1); });
    forward_ = button(45, "@->", "Show the next help page.");
    forward_->shortcut(FL_Right);
    forward_->labelcolor(FL_GREEN);
    forward_->callback([](Fl_Widget* w, void*) { static_cast<HelpWindow*>(w->window())->Go(1); });
    smaller_ = button(80, "F", "Make the help text smaller.");
    smaller_->labelfont(FL_HELVETICA_BOLD);
    smaller_->labelsize(10 * s);
    smaller_->callback([](Fl_Widget* w, void*) { static_cast<HelpWindow*>(w->window())->StepText(-1); });
    larger_ = button(115, "F", "Make the help text larger.");
    larger_->labelfont(FL_HELVETICA_BOLD);
    larger_->labelsize(16 * s);
    larger_->callback([](Fl_Widget* w, void*) { static_cast<HelpWindow*>(w->window())->StepText(1); });
    auto* findGroup = new Fl_Group(350 * s, 10 * s, 171 * s, 25 * s);
    findGroup->box(FL_DOWN_BOX);
    findGroup->color(FL_BACKGROUND2_COLOR);
    find_ = new Fl_Input(375 * s, 12 * s, 143 * s, 21 * s, "@search");
    find_->tooltip("find text in document");
    find_->box(FL_FLAT_BOX);
    find_->labelsize(13 * s);
    find_->textfont(FL_COURIER);
    find_->textsize(FL_NORMAL_SIZE * s);
    // Enter calls back even when the text is unchanged, so pressing it again goes on to the next
    // match.
    find_->when(FL_WHEN_ENTER_KEY_ALWAYS);
    find_->callback([](Fl_Widget* w, void*) {
        auto* self = static_cast<HelpWindow*>(w->window());
        // find() gives the match's offset, or -1 when there is none. An offset out of range counts
        // as 0, so the search after a miss starts at the top again.
        self->findFrom_ = self->view_->find(self->find_->value(), self->findFrom_);
    });
    findGroup->end();
    findGroup->resizable(find_);
    // As the bar's resizable part, the gap takes up added width: the buttons keep their size and
    // the find field keeps to the right edge.
    auto* gap = new Fl_Box(150 * s, 10 * s, 190 * s, 25 * s);
    bar->end();
    bar->resizable(gap);
    view_ = new Fl_Help_View(10 * s, 45 * s, 510 * s, 330 * s);
    view_->box(FL_DOWN_BOX);
    view_->callback([](Fl_Widget* w, void*) { static_cast<HelpWindow*>(w->window())->PageChanged(); });
    view_->end();
    end();
    resizable(view_);
    // The size stays as the view has it; the call sets the two size buttons to match, so it comes
    // after they are made.
    TextSize(view_->textsize());
}

void HelpWindow::Load(const char* file) {
    // Marked before loading, because load() calls back and PageChanged reads the mark to tell a
    // new page from a scroll.
    view_->set_changed();
    view_->load(file);
    PageTitle();
}

void HelpWindow::Value(const char* html) {
    view_->set_changed();
    view_->value(html);
    PageTitle();
}

// The title lies in the view's own storage, which the next page rewrites, so the window takes a
// copy.
void HelpWindow::PageTitle() { copy_label(view_->title()); }

// The view calls back whenever its top line moves: as a new page (a file loaded, a link followed)
// when it is marked changed, else as a scroll of the page shown.
void HelpWindow::PageChanged() {
    Visit here{view_->filename() ? view_->filename() : "", view_->topline()};
    if (view_->changed()) {
        // With five places and at_ 1, two are kept and the new one becomes the third, at_ 2. An
        // empty list is skipped, since resize(1) would put a blank place in it.
        if (!history_.empty()) history_.resize(at_ + 1);  // a new page drops the ones ahead
        history_.push_back(std::move(here));
        if (history_.size() > kHistoryLength) history_.erase(history_.begin());
        at_ = history_.size() - 1;
        findFrom_ = 0;
        if (at_ > 0) back_->activate(); else back_->deactivate();
        forward_->deactivate();
        PageTitle();
    } else if (!history_.empty() && view_->filename()) {
        // Keeps the place's top line current, so that coming back to it restores the scroll
        // position.
        history_[at_] = std::move(here);
    }
}

void HelpWindow::Go(int step) {
    if (history_.empty()) return;
    if (step < 0 && at_ > 0) --at_;
    if (step > 0 && at_ + 1 < history_.size()) ++at_;
    // Taken by value, since that callback overwrites history_[at_] through PageChanged.
    const Visit to = history_[at_];  // loading a file moves the view, and calls back with its top
    if (!view_->filename() || to.file != view_->filename()) {
        view_->load(to.file.c_str());
        PageTitle();
    }
    // This move calls back too, and so puts the wanted top line back into the place that loading
    // overwrote.
    view_->topline(to.topLine);
    if (at_ > 0) back_->activate(); else back_->deactivate();
    if (at_ + 1 < history_.size()) forward_->activate(); else forward_->deactivate();
}

// The bounds and the step grow with the scale, so that the buttons do at scale 2 what they do at 1.
void HelpWindow::StepText(int direction) {
    const int step = kTextStep * scale_;
    int size = view_->textsize();
    // The bound is tested before the step: at scale 2 the step is 4 and the lower bound 16, so 20
    // goes to 16 and stays there.
    if (direction < 0 && size > kSmallestText * scale_) size -= step;
    if (direction > 0 && size < kLargestText * scale_) size += step;
    TextSize(size);
}

// Sets any size given, without clamping it; the bounds only decide which buttons are usable.
void HelpWindow::TextSize(int size) {
    view_->textsize(Fl_Fontsize(size));
    if (size > kSmallestText * scale_) smaller_->activate(); else smaller_->deactivate();
    if (size < kLargestText * scale_) larger_->activate(); else larger_->deactivate();
}

}  // namespace platform::fltk
