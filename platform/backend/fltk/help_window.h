// The help viewer's window: an HTML view with back and forward, smaller and larger text and a find
// field, laid out at the dialogs' scale when it is built. FLTK's own Fl_Help_Dialog keeps its window
// private and lays it out for scale 1, so it could only be grown after the server had mapped it.
#pragma once
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Input.H>

#include <string>
#include <vector>

namespace platform::fltk {

class HelpWindow final : public Fl_Double_Window {
public:
    // The layout at scale 1, in pixels; every part is `scale` times its place and size there.
    static constexpr int kWidth = 530, kHeight = 385;
    // The text sizes the smaller and larger buttons step between, and by, at scale 1.
    static constexpr int kSmallestText = 8, kLargestText = 18, kTextStep = 2;

    explicit HelpWindow(int scale);

    int scale() const { return scale_; }
    // A page from a file or from text; either starts a new place in the history. The window takes
    // the page's title.
    void Load(const char* file);
    void Value(const char* html);
    // The text size (pixels), the two size buttons made usable or not to match.
    void TextSize(int size);
    int TextSize() const { return view_->textsize(); }

    Fl_Help_View* view() const { return view_; }
    Fl_Button* back() const { return back_; }
    Fl_Button* forward() const { return forward_; }
    Fl_Button* smaller() const { return smaller_; }
    Fl_Button* larger() const { return larger_; }
    Fl_Input* find() const { return find_; }

private:
    struct Visit {
        std::string file;
        int topLine = 0;
    };

    void PageChanged();
    void Go(int step);
    void StepText(int direction);
    void PageTitle();

    int scale_;
    Fl_Button* back_ = nullptr;
    Fl_Button* forward_ = nullptr;
    Fl_Button* smaller_ = nullptr;
    Fl_Button* larger_ = nullptr;
    Fl_Input* find_ = nullptr;
    Fl_Help_View* view_ = nullptr;
    std::vector<Visit> history_;
    size_t at_ = 0;     // the page shown, in history_
    int findFrom_ = 0;  // where the next search of the same page goes on
};

}  // namespace platform::fltk
