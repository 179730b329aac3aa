// For tests: the help viewer's window driven and read in plain terms, on a display of the test's.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform::fltk {

class HelpWindow;

class HelpWindowProbe {
public:
    // A part of the window: its place and size, its label's size, whether it has a label, and
    // whether it belongs to the HTML view (its scroll bars, which the view places itself).
    struct Part {
        int x, y, w, h, labelSize;
        bool labelled, inView;
    };
    enum Button { kBack, kForward, kSmaller, kLarger };

    // Opens the display FLTK draws on; false when it cannot be opened.
    static bool OpenDisplay(const std::string& name);

    explicit HelpWindowProbe(int scale);
    ~HelpWindowProbe();

    int Width() const;
    int Height() const;
    bool Shown() const;
    // Every part, parents before their children, the window left out.
    std::vector<Part> Parts() const;
    int FindTextSize() const;

    void Load(const std::string& file);
    void Value(const std::string& html);
    std::string Title() const;
    std::string FileName() const;
    // As a click on a link to the section `name` of the page shown.
    void FollowSection(const char* name);
    void ScrollTo(int topLine);
    int TopLine() const;

    bool Usable(Button button) const;
    void Press(Button button);
    void TextSize(int size);
    int TextSize() const;
    // As Enter in the find field holding `text`.
    void Find(const std::string& text);

    // Shows the window at x, y and lets FLTK run what it sent; the size the server gives the window.
    bool ShowAndMeasure(int x, int y, int& w, int& h);

private:
    std::unique_ptr<HelpWindow> window_;
};

}  // namespace platform::fltk
