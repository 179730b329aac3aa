/*
 * Draws a caption inside a window and makes room for it. AddCaptionBar measures the font, moves
 * the existing widgets down and enlarges the window before adding the bar, which reads the
 * window's label at each draw.
 */
#include "platform/backend/fltk/caption_bar.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

namespace platform::fltk {
namespace {

// The old platform's active caption: white bold text on navy.
class CaptionBar final : public Fl_Box {
public:
    CaptionBar(int x, int y, int w, int h, int fontSize) : Fl_Box(x, y, w, h), fontSize_(fontSize) {}
    void draw() override {
        fl_color(fl_rgb_color(0, 0, 128));
        fl_rectf(x(), y(), w(), h());
        const char* caption = window() ? window()->label() : nullptr;
        if (!caption) return;
        fl_push_clip(x(), y(), w(), h());
        fl_font(FL_HELVETICA_BOLD, fontSize_);
        fl_color(FL_WHITE);
        const int textWidth = int(fl_width(caption));
        // Centred when it fits: 120 pixels of text in 200 start at 40. Longer text starts at 4, so
        // its beginning shows and the clip cuts its end.
        const int left = std::max(x() + 4, x() + (w() - textWidth) / 2);
        fl_draw(caption, left, y() + (h() + fl_height()) / 2 - fl_descent());
        fl_pop_clip();
    }
    int handle(int) override { return 0; }  // nothing to click: no window manager moves it

private:
    int fontSize_;
};

}  // namespace

void AddCaptionBar(Fl_Window* window, int fontSize) {
    if (!window) return;
    fl_font(FL_HELVETICA_BOLD, fontSize);
    const int bar = fl_height() + std::max(4, fontSize / 2);
    const int edge = Fl::box_dx(window->box());
    // No scaling of the widgets: only the window grows.
    window->resizable(nullptr);
    // Done before the caption is added, which would otherwise be moved too.
    for (int i = 0; i < window->children(); ++i) {
        Fl_Widget* child = window->child(i);
        child->position(child->x(), child->y() + bar);
    }
    // The top edge stops at 0: with y = 10 and a bar of 25, the widgets end up 15 pixels lower on
    // the screen.
    window->resize(window->x(), std::max(0, window->y() - bar), window->w(), window->h() + bar);
    auto* caption = new CaptionBar(edge, edge, window->w() - 2 * edge, bar - edge, fontSize);
    window->add(caption);
}

}  // namespace platform::fltk
