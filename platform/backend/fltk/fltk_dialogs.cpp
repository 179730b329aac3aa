#include "platform/backend/fltk/fltk_dialogs.h"

// Ours first: the X11 headers define macros such as Status.
#include "platform/backend/fltk/caption_bar.h"
#include "platform/backend/fltk/chooser_folder.h"
#include "platform/backend/fltk/fltk_backend.h"
#include "platform/backend/fltk/window_identity.h"
#include "platform/ui/dialog.h"
#include "platform/runtime/file_open.h"
#include "platform/runtime/profile.h"
// Ours that brings FLTK (and X11) in: after the rest of ours.
#include "platform/backend/fltk/help_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform::fltk {
namespace {

// Points to pixels at 96 dots per inch.
int FontPixels(int points) { return std::max(points, 1) * 96 / 72; }

// The dialogs' font: a narrow sans serif, as narrow as the templates' own, so that their texts fit
// the boxes laid out for them (without it the font library picks the nearest sans serif).
Fl_Font DialogFont() {
    static const Fl_Font font = [] {
        Fl::set_font(FL_FREE_FONT, "DejaVu Sans Condensed");
        return Fl_Font(FL_FREE_FONT);
    }();
    return font;
}

// File names and paths: FLTK 1.3 draws a text in one font, with no fallback for the letters it
// lacks, so paths are shown in one that has Latin, Greek, Cyrillic and the CJK scripts alike.
Fl_Font PathFont() {
    static const Fl_Font font = [] {
        Fl::set_font(Fl_Font(FL_FREE_FONT + 1), "WenQuanYi Micro Hei");
        return Fl_Font(FL_FREE_FONT + 1);
    }();
    return font;
}

// The scale the dialogs were laid out at: the width of their lines too.
int line_scale = 1;

// FLTK draws its frames as rings of one-pixel lines, one grey letter each: at scale s every ring
// is drawn s times, so edges keep their share of the widget.
std::string Thick(const char* rings) {
    std::string out;
    for (const char* r = rings; r[0] && r[1] && r[2] && r[3]; r += 4)
        for (int i = 0; i < line_scale; ++i) out.append(r, 4);
    return out;
}

void Fill(int x, int y, int w, int h, Fl_Color c, int inset) {
    Fl::set_box_color(c);
    fl_rectf(x + inset, y + inset, w - 2 * inset, h - 2 * inset);
}

// Each look's rings, as fl_frame takes them (top, left, bottom, right) or fl_frame2 (bottom, right,
// top, left).
constexpr char kUpRings[] = "AAWWMMTT", kDownRings[] = "WWHHPPAA", kThinUpRings[] = "WWHH",
               kThinDownRings[] = "HHWW", kEngravedRings[] = "HHWWWWHH", kEmbossedRings[] = "WWHHHHWW";

using RingsDraw = void (*)(const char*, int, int, int, int);

constexpr int RingCount(const char* rings) { return int(std::char_traits<char>::length(rings)) / 4; }

template <RingsDraw Draw, const char* Rings>
void ScaledFrame(int x, int y, int w, int h, Fl_Color) {
    Draw(Thick(Rings).c_str(), x, y, w, h);
}

template <RingsDraw Draw, const char* Rings>
void ScaledBox(int x, int y, int w, int h, Fl_Color c) {
    ScaledFrame<Draw, Rings>(x, y, w, h, c);
    Fill(x, y, w, h, c, RingCount(Rings) * line_scale);
}

// A look's box and frame, with the room their rings take at `scale`.
template <RingsDraw Draw, const char* Rings>
void SetScaledLook(Fl_Boxtype box, Fl_Boxtype frame, int scale) {
    const uchar edge = uchar(RingCount(Rings) * scale), both = uchar(2 * RingCount(Rings) * scale);
    Fl::set_boxtype(box, ScaledBox<Draw, Rings>, edge, edge, both, both);
    Fl::set_boxtype(frame, ScaledFrame<Draw, Rings>, edge, edge, both, both);
}

// Every widget's frames, ours and those of FLTK's own windows (the help viewer, the file chooser),
// and the scroll bars, at the dialogs' scale.
void ScaleFrames(int scale) {
    static const int baseScrollbar = Fl::scrollbar_size();
    if (scale <= 1 || line_scale == scale) return;
    line_scale = scale;
    SetScaledLook<fl_frame2, kUpRings>(FL_UP_BOX, FL_UP_FRAME, scale);
    SetScaledLook<fl_frame2, kDownRings>(FL_DOWN_BOX, FL_DOWN_FRAME, scale);
    SetScaledLook<fl_frame2, kThinUpRings>(FL_THIN_UP_BOX, FL_THIN_UP_FRAME, scale);
    SetScaledLook<fl_frame2, kThinDownRings>(FL_THIN_DOWN_BOX, FL_THIN_DOWN_FRAME, scale);
    SetScaledLook<fl_frame, kEngravedRings>(FL_ENGRAVED_BOX, FL_ENGRAVED_FRAME, scale);
    SetScaledLook<fl_frame, kEmbossedRings>(FL_EMBOSSED_BOX, FL_EMBOSSED_FRAME, scale);
    Fl::scrollbar_size(baseScrollbar * scale);
}

// A check box or radio button drawn at the dialogs' scale: its box as large as the label's letters,
// the mark's lines and the gap to the label growing with the scale.
template <class Base>
class ScaledToggle : public Base {
public:
    ScaledToggle(int x, int y, int w, int h) : Base(x, y, w, h) {}
    void draw() override {
        const int s = line_scale;
        if (this->box()) this->draw_box(this->box(), this->color());
        const Fl_Color mark = this->active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR);
        const int side = this->labelsize();
        const int bx = this->x() + Fl::box_dx(this->box()) + 2 * s, by = this->y() + (this->h() - side) / 2;
        if constexpr (std::is_base_of_v<Fl_Round_Button, Base>) {
            fl_color(this->active_r() ? FL_BACKGROUND2_COLOR : fl_inactive(FL_BACKGROUND2_COLOR));
            fl_pie(bx, by, side, side, 0, 360);
            fl_color(this->active_r() ? FL_DARK3 : fl_inactive(FL_DARK3));
            fl_line_style(FL_SOLID, s);
            fl_arc(bx + s / 2, by + s / 2, side - s, side - s, 0, 360);
            fl_line_style(0);
            if (this->value()) {
                const int dot = std::max(side / 2 - (side / 2 - side) % 2, 2);
                fl_color(mark);
                fl_pie(bx + (side - dot) / 2, by + (side - dot) / 2, dot, dot, 0, 360);
            }
        } else {
            this->draw_box(FL_DOWN_BOX, bx, by, side, side,
                           this->active_r() ? FL_BACKGROUND2_COLOR : fl_inactive(FL_BACKGROUND2_COLOR));
            if (this->value()) {
                fl_color(mark);
                fl_line_style(FL_SOLID | FL_CAP_SQUARE | FL_JOIN_MITER, std::max(2, side / 6));
                fl_begin_line();
                fl_vertex(bx + side * 0.25, by + side * 0.52);
                fl_vertex(bx + side * 0.43, by + side * 0.70);
                fl_vertex(bx + side * 0.76, by + side * 0.32);
                fl_end_line();
                fl_line_style(0);
            }
        }
        const int lx = bx + side + 3 * s;
        this->draw_label(lx, this->y(), this->x() + this->w() - lx, this->h());
        if (Fl::focus() == this) this->draw_focus();
    }
};

// Where the virtual screen lies on the display (the saver's presentation scale, centred).
struct Place {
    int scale = 1, ox = 0, oy = 0;
};

Place CurrentPlace() {
    Place p;
    p.scale = std::max(1, Scale());
    int x = 0, y = 0, w = 0, h = 0;
    BoxArea(x, y, w, h);
    p.ox = x + (w - GetSystemMetrics(SM_CXSCREEN) * p.scale) / 2;
    p.oy = y + (h - GetSystemMetrics(SM_CYSCREEN) * p.scale) / 2;
    return p;
}

// Is a window other than a dialog shown (the running saver)? Dialogs then stay above it.
bool SaverShown() {
    for (HWND w : ShownWindows())
        if (!dynamic_cast<TDialog*>(WindowObject(w))) return true;
    return false;
}

void FocusXWindow(Fl_Window* window) {
    if (!window || !window->shown()) return;
    XWindowAttributes a{};
    if (XGetWindowAttributes(fl_display, fl_xid(window), &a) && a.map_state == IsViewable)
        XSetInputFocus(fl_display, fl_xid(window), RevertToParent, CurrentTime);
}

// A window that takes the keyboard when it first appears.
class OwnWindow : public Fl_Double_Window {
public:
    // A raised edge: without a window manager's frame, a dialog still stands apart from the one below.
    OwnWindow(int x, int y, int w, int h, const char* label) : Fl_Double_Window(x, y, w, h, label) { box(FL_UP_BOX); }
    void draw() override {
        Fl_Double_Window::draw();
        if (!focused_) {
            focused_ = true;
            FocusXWindow(this);
        }
    }

private:
    bool focused_ = false;
};

// Text drawn as it is: no "&" underlines, no "@" symbols.
class PlainText : public Fl_Box {
public:
    PlainText(int x, int y, int w, int h, std::string text, Fl_Font font, int size)
        : Fl_Box(x, y, w, h), text_(std::move(text)), font_(font), size_(size) {}
    void draw() override {
        fl_font(font_, size_);
        fl_color(FL_FOREGROUND_COLOR);
        int line_y = y() + fl_height() - fl_descent();
        size_t start = 0;
        while (start <= text_.size()) {
            const size_t end = text_.find('\n', start);
            const std::string line = text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
            fl_draw(line.c_str(), x(), line_y);
            line_y += fl_height();
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }

private:
    std::string text_;
    Fl_Font font_;
    int size_;
};

// The stop sign of message boxes: a red disc with a white cross.
class StopIcon : public Fl_Box {
public:
    StopIcon(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {}
    void draw() override {
        fl_color(fl_rgb_color(200, 0, 0));
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(FL_BLACK);
        fl_arc(x(), y(), w(), h(), 0, 360);
        fl_color(FL_WHITE);
        fl_line_style(FL_SOLID, std::max(2, w() / 8));
        const int m = w() / 3;
        fl_line(x() + m, y() + m, x() + w() - m, y() + h() - m);
        fl_line(x() + w() - m, y() + m, x() + m, y() + h() - m);
        fl_line_style(0);
    }
};

// A group box: an etched frame with its title on the top line, in the dialog's font. The title
// starts a little in from the left edge, less when the box is narrow, and never past the right edge.
class GroupFrame : public Fl_Box {
public:
    GroupFrame(int x, int y, int w, int h, const char* title) : Fl_Box(x, y, w, h), title_(title ? title : "") {}
    void draw() override {
        fl_font(labelfont(), labelsize());
        const int half = fl_height() / 2;
        draw_box(FL_ENGRAVED_FRAME, x(), y() + half, w(), h() - half, color());
        if (title_.empty()) return;
        const int edge = Fl::box_dx(FL_ENGRAVED_FRAME), tw = int(fl_width(title_.c_str()) + 0.5);
        const int indent = std::clamp((w() - tw) / 2, edge, 3 * edge);
        fl_push_clip(x() + edge, y(), w() - 2 * edge, fl_height());
        fl_color(color());
        fl_rectf(x() + indent - 1, y(), tw + 2, fl_height());
        fl_color(active_r() ? FL_FOREGROUND_COLOR : fl_inactive(FL_FOREGROUND_COLOR));
        fl_draw(title_.c_str(), x() + indent, y() + fl_height() - fl_descent());
        fl_pop_clip();
    }

private:
    std::string title_;
};

class DefaultButton : public Fl_Button {
public:
    using Fl_Button::Fl_Button;
    void draw() override {
        Fl_Button::draw();
        fl_color(active_r() ? FL_BLACK : FL_INACTIVE_COLOR);
        for (int i = 0; i < line_scale; ++i) fl_rect(x() + i, y() + i, w() - 2 * i, h() - 2 * i);
    }
};

// Arrows move by a line, the shaft by a page, the thumb follows the drag: the control decides,
// the widget shows.
class ScrollWidget : public Fl_Scrollbar {
public:
    ScrollWidget(int x, int y, int w, int h, TScrollBar* control) : Fl_Scrollbar(x, y, w, h), control_(control) {
        type(FL_HORIZONTAL);
        slider_size(0.25);
        linesize(1);
    }
    int handle(int event) override {
        if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE) {
            const int code = Region(Fl::event_x());
            if (code != SB_THUMBTRACK) {
                control_->Scroll(code);
                return 1;
            }
        }
        return Fl_Scrollbar::handle(event);
    }

private:
    int Region(int ex) const {
        const int X = x() + Fl::box_dx(box()), W = w() - Fl::box_dw(box()), H = h() - Fl::box_dh(box());
        if (W >= 3 * H) {
            if (ex < X + H) return SB_LINEUP;
            if (ex >= X + W - H) return SB_LINEDOWN;
        }
        const int tx = W >= 3 * H ? X + H : X, tw = W >= 3 * H ? W - 2 * H : W;
        const double range = maximum() - minimum();
        const double val = range == 0 ? 0.5 : (value() - minimum()) / range;
        int S = int(slider_size() * tw + .5);
        if (S < H / 2 + 1) S = H / 2 + 1;
        const int xx = int(val * (tw - S) + .5);
        if (ex < tx + xx) return SB_PAGEUP;
        if (ex >= tx + xx + S) return SB_PAGEDOWN;
        return SB_THUMBTRACK;
    }
    TScrollBar* control_;
};

struct ShownDialog {
    TDialog* dialog = nullptr;
    OwnWindow* window = nullptr;
    std::map<TControl*, Fl_Widget*> widgets;
    std::vector<std::unique_ptr<Fl_Image>> images;
    std::vector<std::unique_ptr<std::string>> labels;  // FLTK keeps label pointers
};

class FltkDialogs final : public DialogBackend {
public:
    std::vector<std::unique_ptr<ShownDialog>> shown;
    std::unique_ptr<HelpWindow> help;

    ~FltkDialogs() override {
        if (help) help->hide();
    }

    DialogFontMetrics FontMetrics(const char*, int pointSize) override {
        fl_font(DialogFont(), FontPixels(pointSize));
        const int letters = int(fl_width("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 0.5);
        // The old platform's average width: half of (width of the 52 letters / 26 + 1).
        return DialogFontMetrics{(letters / 26 + 1) / 2, fl_height()};
    }

    ShownDialog* Find(const TDialog& dialog) {
        for (auto& s : shown)
            if (s->dialog == &dialog) return s.get();
        return nullptr;
    }

    ShownDialog* FindWindow(const Fl_Window* window) {
        for (auto& s : shown)
            if (s->window == window) return s.get();
        return nullptr;
    }

    void DialogShown(TDialog& dialog) override;
    void DialogHidden(TDialog& dialog) override;
    void ControlChanged(TControl& control) override;
    void FocusChanged(TDialog& dialog, TControl* control) override;
    int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
    bool ChooseFile(const FileDialogRequest& request, std::string& path) override;
    bool Help(HWND window, const std::string& file, UINT command) override;

    void Apply(ShownDialog& s, TControl& control, Fl_Widget* widget);
    void RefocusInnermost();
    void ShowHelp(HWND owner);
};

FltkDialogs* installed = nullptr;

const char* Keep(ShownDialog& s, std::string text) {
    s.labels.push_back(std::make_unique<std::string>(std::move(text)));
    return s.labels.back()->c_str();
}

void ClickCallback(Fl_Widget* widget, void* data) {
    auto* control = static_cast<TControl*>(data);
    control->Click();
    // The control may have refused (its dialog takes no input): the widget shows the control again.
    if (installed) installed->ControlChanged(*control);
    (void)widget;
}

void EditCallback(Fl_Widget* widget, void* data) {
    auto* edit = static_cast<TEdit*>(data);
    edit->UserChangedText(static_cast<Fl_Input*>(widget)->value());
}

void ScrollCallback(Fl_Widget* widget, void* data) {
    auto* bar = static_cast<TScrollBar*>(data);
    bar->Scroll(SB_THUMBTRACK, int(static_cast<Fl_Scrollbar*>(widget)->value()));
    if (installed) installed->ControlChanged(*bar);
}

void CloseCallback(Fl_Widget*, void* data) {
    auto* dialog = static_cast<TDialog*>(data);
    if (IsWindowEnabled(dialog->GetHandle())) PostMessage(dialog->GetHandle(), WM_CLOSE, 0, 0);
}

// A control's bounds, in dialog units scaled to the display.
struct WidgetBox {
    int x, y, w, h;
};

WidgetBox BoxOf(const TControl& c, const Place& p) {
    const RECT b = c.Bounds();
    return {b.left * p.scale, b.top * p.scale, (b.right - b.left) * p.scale, (b.bottom - b.top) * p.scale};
}

// The about box's caption bar has no text, but the desktop lists its window: it is named after the
// dialog it was opened from.
std::string WindowTitle(const TDialog& dialog) {
    if (!dialog.GetTitle().empty()) return dialog.GetTitle();
    const TWindow* owner = dialog.GetParent();
    if (owner && !owner->GetTitle().empty() && std::string_view(dialog.Template().name) == "IDD_ABOUT")
        return "About " + owner->GetTitle();
    return {};
}

// The dialog's own window, placed where the dialog lies on the virtual screen.
OwnWindow* MakeDialogWindow(TDialog& dialog, const Place& p) {
    RECT r{};
    GetWindowRect(dialog.GetHandle(), &r);
    auto* window = new OwnWindow(p.ox + r.left * p.scale, p.oy + r.top * p.scale, (r.right - r.left) * p.scale,
                                 (r.bottom - r.top) * p.scale, nullptr);
    window->copy_label(WindowTitle(dialog).c_str());
    window->callback(CloseCallback, &dialog);
    return window;
}

bool IsFrame(const TControl& c) { return c.Kind() == ControlKind::GroupBox || c.Kind() == ControlKind::Frame; }

// Frames first, so that the controls inside them are drawn over them.
std::vector<TControl*> DrawingOrder(TDialog& dialog) {
    std::vector<TControl*> order;
    for (TControl* c : dialog.Controls())
        if (IsFrame(*c)) order.push_back(c);
    for (TControl* c : dialog.Controls())
        if (!IsFrame(*c)) order.push_back(c);
    return order;
}

Fl_Widget* MakeButton(ShownDialog& s, TControl& c, const WidgetBox& b) {
    Fl_Widget* w = nullptr;
    switch (c.Kind()) {
        case ControlKind::DefPushButton: w = new DefaultButton(b.x, b.y, b.w, b.h); break;
        case ControlKind::RadioButton: {
            auto* radio = new ScaledToggle<Fl_Round_Button>(b.x, b.y, b.w, b.h);
            radio->type(FL_TOGGLE_BUTTON);
            w = radio;
            break;
        }
        case ControlKind::CheckBox: w = new ScaledToggle<Fl_Check_Button>(b.x, b.y, b.w, b.h); break;
        default: w = new Fl_Button(b.x, b.y, b.w, b.h); break;
    }
    w->label(Keep(s, c.GetText()));
    w->callback(ClickCallback, &c);
    return w;
}

// A password field takes typed keys only: no paste (keyboard, middle button), no drag and drop, so
// that no selection is ever asked for or received into it.
class PasswordInput final : public Fl_Secret_Input {
public:
    using Fl_Secret_Input::Fl_Secret_Input;
    int handle(int event) override {
        switch (event) {
            case FL_PASTE: case FL_DND_ENTER: case FL_DND_DRAG: case FL_DND_LEAVE: case FL_DND_RELEASE:
                return 0;
            case FL_PUSH:
                if (Fl::event_button() != FL_LEFT_MOUSE) return 1;
                break;
            case FL_KEYBOARD: {
                const int key = Fl::event_key();
                const bool command = Fl::event_state(FL_CTRL | FL_META) != 0;
                if ((command && (key == 'v' || key == 'V' || key == 'y' || key == 'Y')) || key == FL_Insert) return 1;
                break;
            }
            default: break;
        }
        return Fl_Secret_Input::handle(event);
    }
};

Fl_Widget* MakeEdit(TEdit& edit, const WidgetBox& b, int textSize) {
    Fl_Input* input = edit.IsPassword() ? new PasswordInput(b.x, b.y, b.w, b.h) : new Fl_Input(b.x, b.y, b.w, b.h);
    input->maximum_size(edit.TextLimit() + 1);  // the edit cuts the byte past its limit, and knows it
    input->textfont(edit.IsPassword() ? DialogFont() : PathFont());
    input->textsize(textSize);
    input->box(FL_DOWN_BOX);
    if (edit.IsReadOnly()) {
        input->readonly(1);
        input->color(FL_BACKGROUND_COLOR);
    }
    input->when(FL_WHEN_CHANGED);
    input->callback(EditCallback, &edit);
    return input;
}

Fl_Widget* MakeScrollBar(TScrollBar& bar, const WidgetBox& b) {
    auto* w = new ScrollWidget(b.x, b.y, b.w, b.h, &bar);
    w->callback(ScrollCallback, &bar);
    w->when(FL_WHEN_CHANGED);
    return w;
}

Fl_Widget* MakeText(ShownDialog& s, TControl& c, const WidgetBox& b) {
    auto* w = new Fl_Box(b.x, b.y, b.w, b.h);
    w->label(Keep(s, c.GetText()));
    w->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_TOP |
             ((c.Style() & SS_CENTER) ? FL_ALIGN_CENTER : FL_ALIGN_LEFT));
    return w;
}

Fl_Widget* MakeIcon(ShownDialog& s, TControl& c, const WidgetBox& b) {
    auto* w = new Fl_Box(b.x, b.y, b.w, b.h);
    if (c.Item() && c.Item()->image) {
        Fl_Pixmap pixmap(c.Item()->image);
        s.images.emplace_back(pixmap.copy(w->w(), w->h()));
        w->image(s.images.back().get());
    }
    return w;
}

// The widget that shows one control, in the dialog's font.
Fl_Widget* MakeWidget(ShownDialog& s, TControl& c, const Place& p, int fontSize) {
    const WidgetBox b = BoxOf(c, p);
    Fl_Widget* w = nullptr;
    switch (c.Kind()) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton: w = MakeButton(s, c, b); break;
        case ControlKind::Edit: w = MakeEdit(static_cast<TEdit&>(c), b, fontSize); break;
        case ControlKind::ScrollBar: w = MakeScrollBar(static_cast<TScrollBar&>(c), b); break;
        case ControlKind::Text: w = MakeText(s, c, b); break;
        case ControlKind::GroupBox: w = new GroupFrame(b.x, b.y, b.w, b.h, c.GetText().c_str()); break;
        case ControlKind::Frame: w = new Fl_Box(FL_ENGRAVED_FRAME, b.x, b.y, b.w, b.h, nullptr); break;
        case ControlKind::Icon: w = MakeIcon(s, c, b); break;
    }
    if (!w) return nullptr;
    w->labelsize(fontSize);
    w->labelfont(DialogFont());
    if (!c.TakesFocus() || !(c.Style() & WS_TABSTOP)) w->clear_visible_focus();
    return w;
}

// Shows a dialog or message box. One `above` every window bypasses the window manager: it draws its
// own caption in `captionSize` pixels, is raised over the rest, and is named and marked here.
void ShowOwnWindow(Fl_Window* window, bool above, int captionSize) {
    const Window inside = InsideWindow();
    if (inside) above = true;
    if (above) {
        window->set_override();
        AddCaptionBar(window, captionSize);  // no window manager frames it
    }
    window->show();
    // The lock's prompt and its boxes stand inside the lock's cover, where nothing can come above.
    if (inside) {
        NameWindowToTheLock(fl_xid(window));  // heard by the lock before the reparent is
        XReparentWindow(fl_display, fl_xid(window), inside, window->x(), window->y());
    }
    if (above) XRaiseWindow(fl_display, fl_xid(window));
    ClaimXWindow(window);
    if (inside) ResumeKeysFromTheLock();
}

// Over the running saver, and when it asks for it, the dialog stands above every window; a dialog
// over another, or over the saver, is modal.
void ShowDialogWindow(TDialog& dialog, OwnWindow* window, bool overAnother, int fontSize) {
    const bool overSaver = SaverShown();
    if (dialog.GetParent() || overSaver || overAnother) window->set_modal();
    ShowOwnWindow(window, (dialog.Template().style & DS_SYSMODAL) || overSaver, fontSize);
}

// A frame inside a group box begins below the group's title, so that no frame line runs through it.
void ClearGroupTitles(ShownDialog& s, int fontSize) {
    fl_font(DialogFont(), fontSize);
    for (auto& [group, box] : s.widgets) {
        if (group->Kind() != ControlKind::GroupBox || group->GetText().empty()) continue;
        const int titleBottom = box->y() + fl_height();
        for (auto& [frame, line] : s.widgets) {
            if (frame->Kind() != ControlKind::Frame) continue;
            const bool inside = line->x() >= box->x() && line->x() + line->w() <= box->x() + box->w();
            const int top = titleBottom + 1, bottom = line->y() + line->h();
            if (inside && line->y() >= box->y() && line->y() < top && bottom > top)
                line->resize(line->x(), top, line->w(), bottom - top);
        }
    }
}

void FltkDialogs::DialogShown(TDialog& dialog) {
    auto s = std::make_unique<ShownDialog>();
    s->dialog = &dialog;
    const Place p = CurrentPlace();
    const int fontSize = FontPixels(dialog.Template().pointSize) * p.scale;
    s->window = MakeDialogWindow(dialog, p);
    for (TControl* c : DrawingOrder(dialog)) {
        Fl_Widget* w = MakeWidget(*s, *c, p, fontSize);
        if (!w) continue;
        s->widgets[c] = w;
        Apply(*s, *c, w);
    }
    ClearGroupTitles(*s, fontSize);
    s->window->end();
    ShowDialogWindow(dialog, s->window, !shown.empty(), fontSize);
    shown.push_back(std::move(s));
}

void WipeInput(Fl_Input* input) {
    // Overwrite the widget's own copy before it goes.
    const int n = input->size();
    if (n > 0) {
        const std::string filler(size_t(n), '*');
        input->replace(0, n, filler.c_str(), n);
        input->replace(0, n, "", 0);
    }
    input->value("");
}

void FltkDialogs::DialogHidden(TDialog& dialog) {
    auto it = std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s->dialog == &dialog; });
    if (it == shown.end()) return;
    std::unique_ptr<ShownDialog> s = std::move(*it);
    shown.erase(it);
    for (auto& [control, widget] : s->widgets)
        if (control->Kind() == ControlKind::Edit && static_cast<TEdit*>(control)->IsPassword())
            WipeInput(static_cast<Fl_Input*>(widget));
    s->window->hide();
    Fl::delete_widget(s->window);
    // The keyboard goes back to the window underneath: the dialog below, or the saver.
    Fl_Window* below = shown.empty() ? nullptr : shown.back()->window;
    if (!below)
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (w != s->window && !FindWindow(w) && w->shown() && w->visible() && !w->modal()) {
                below = w;
                break;
            }
    if (below) {
        Fl::focus(below);
        FocusXWindow(below);
    }
    Fl::check();
}

void FltkDialogs::Apply(ShownDialog& s, TControl& control, Fl_Widget* widget) {
    if (control.IsEnabled()) widget->activate();
    else widget->deactivate();
    switch (control.Kind()) {
        case ControlKind::Edit: {
            auto* input = static_cast<Fl_Input*>(widget);
            const std::string text = control.GetText();
            if (text != input->value()) {
                input->value(text.c_str(), int(text.size()));
                // A long path shows its end, the file's name.
                input->position(int(text.size()));
            }
            break;
        }
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
            static_cast<Fl_Button*>(widget)->value(static_cast<TCheckBox&>(control).GetCheck() == BF_CHECKED);
            break;
        case ControlKind::ScrollBar: {
            auto& bar = static_cast<TScrollBar&>(control);
            int lo = 0, hi = 0;
            bar.GetRange(lo, hi);
            static_cast<Fl_Scrollbar*>(widget)->bounds(lo, hi);
            static_cast<Fl_Scrollbar*>(widget)->value(bar.GetPosition());
            break;
        }
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::Text:
            if (!widget->label() || control.GetText() != widget->label()) widget->label(Keep(s, control.GetText()));
            break;
        default:
            break;
    }
    widget->redraw();
}

void FltkDialogs::ControlChanged(TControl& control) {
    if (ShownDialog* s = Find(*control.Dialog())) {
        auto it = s->widgets.find(&control);
        if (it != s->widgets.end()) Apply(*s, control, it->second);
    }
}

void FltkDialogs::FocusChanged(TDialog& dialog, TControl* control) {
    ShownDialog* s = Find(dialog);
    if (!s || !control) return;
    auto it = s->widgets.find(control);
    if (it != s->widgets.end()) it->second->take_focus();
}

int FltkDialogs::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    const Place p = CurrentPlace();
    const int size = FontPixels(8) * p.scale;
    fl_font(PathFont(), size);
    int tw = 0, lines = 0;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        tw = std::max(tw, int(fl_width(line.c_str())) + 1);
        ++lines;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const bool stop = (type & 0xF0) == MB_ICONSTOP;
    const int margin = 12 * p.scale, icon = stop ? 32 * p.scale : 0;
    const int th = lines * fl_height();
    const int button_w = 70 * p.scale, button_h = 24 * p.scale;
    const int w = std::max({margin * 2 + icon + (stop ? margin : 0) + tw, button_w + 2 * margin, 180 * p.scale});
    const int h = margin * 3 + std::max(th, icon) + button_h;
    int ax = 0, ay = 0, aw = 0, ah = 0;
    BoxArea(ax, ay, aw, ah);
    auto* window = new OwnWindow(ax + (aw - w) / 2, ay + (ah - h) / 2, w, h, nullptr);
    window->copy_label(caption.c_str());
    if (stop) new StopIcon(margin, margin, icon, icon);
    new PlainText(margin + icon + (stop ? margin : 0), margin + std::max(0, (icon - th) / 2), tw, th, text,
                  PathFont(), size);
    auto* ok = new DefaultButton((w - button_w) / 2, h - margin - button_h, button_w, button_h, "OK");
    ok->labelsize(size);
    ok->shortcut(FL_Enter);
    ok->callback([](Fl_Widget* b, void*) { b->window()->hide(); });
    window->end();
    window->set_modal();
    const bool above = (type & MB_SYSTEMMODAL) || SaverShown() ||
                       (owner && dynamic_cast<TDialog*>(WindowObject(owner)) && SaverShown());
    ShowOwnWindow(window, above, size);
    ok->take_focus();
    while (window->shown()) Fl::wait();
    delete window;
    RefocusInnermost();
    return IDOK;
}

// The keyboard returns to the innermost dialog when a window of our own above it goes.
void FltkDialogs::RefocusInnermost() {
    if (shown.empty()) return;
    Fl::focus(shown.back()->window);
    FocusXWindow(shown.back()->window);
    if (TControl* c = shown.back()->dialog->FocusedControl()) FocusChanged(*shown.back()->dialog, c);
}

void ScaleWindowContents(Fl_Window* window, int scale);

// "*.bmp;*.jpg" becomes "*.{bmp,BMP,jpg,JPG}": the chooser's patterns and either letter case.
std::string ChooserPattern(const std::string& patterns) {
    std::vector<std::string> extensions;
    size_t start = 0;
    while (start <= patterns.size()) {
        const size_t end = patterns.find(';', start);
        const std::string p = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (p.size() < 3 || p.compare(0, 2, "*.") != 0) return patterns;
        std::string lower = p.substr(2), upper = lower;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        extensions.push_back(lower);
        if (upper != lower) extensions.push_back(upper);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out = "*.{";
    for (size_t i = 0; i < extensions.size(); ++i) out += (i ? "," : "") + extensions[i];
    return out + "}";
}

bool FltkDialogs::ChooseFile(const FileDialogRequest& request, std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string folder = request.initialDir;
    if (!folder.empty()) folder = ResolvePathIgnoringCase(ResolveInWindowsDirectory(folder));
    folder = ChooserStartFolder(folder);
    std::string filter;
    for (const auto& [description, patterns] : request.filters) {
        if (!filter.empty()) filter += '\t';
        filter += description + " (" + ChooserPattern(patterns) + ")";
    }
    const std::string title = request.title.empty() ? "Open" : request.title;
    Fl_File_Chooser chooser(folder.c_str(), filter.empty() ? "*" : filter.c_str(), Fl_File_Chooser::SINGLE,
                            title.c_str());
    // File names in every script, at the dialogs' scale. The chooser's window and fields are its
    // own: reached through a button of it.
    chooser.textfont(PathFont());
    Fl_Window* chooserWindow = chooser.newButton->top_window();
    std::vector<Fl_Group*> groups{chooserWindow};
    for (size_t g = 0; g < groups.size(); ++g)
        for (int i = 0; i < groups[g]->children(); ++i) {
            Fl_Widget* w = groups[g]->child(i);
            if (auto* input = dynamic_cast<Fl_Input*>(w)) input->textfont(PathFont());
            if (Fl_Group* inner = w->as_group()) groups.push_back(inner);
        }
    std::unique_ptr<Fl_Image> newFolderIcon;
    if (const int scale = CurrentPlace().scale; scale > 1) {
        const Fl_Fontsize listSize = chooser.textsize();
        if (Fl_Image* icon = chooser.newButton->image()) {
            newFolderIcon.reset(icon->copy(icon->w() * scale, icon->h() * scale));
            chooser.newButton->image(newFolderIcon.get());
        }
        ScaleWindowContents(chooserWindow, scale);
        chooser.textsize(listSize * scale);  // the list and its icons
        chooserWindow->size(std::min(chooserWindow->w(), Fl::w()), std::min(chooserWindow->h(), Fl::h()));
        chooserWindow->position((Fl::w() - chooserWindow->w()) / 2, (Fl::h() - chooserWindow->h()) / 2);
    }
    // The dialogs underneath take no input while the chooser is up.
    std::vector<HWND> disabled;
    for (auto& d : shown)
        if (IsWindowEnabled(d->dialog->GetHandle())) {
            EnableWindow(d->dialog->GetHandle(), 0);
            disabled.push_back(d->dialog->GetHandle());
        }
    struct Reenable {
        std::vector<HWND>& windows;
        ~Reenable() {
            for (HWND w : windows) EnableWindow(w, 1);
        }
    } reenable{disabled};
    for (;;) {
        chooser.show();
        if (Fl_Window* top = Fl::first_window(); top && !FindWindow(top)) {
            top->wait_for_expose();
            FocusXWindow(top);
        }
        while (chooser.shown()) Fl::wait();
        Fl::check();
        RefocusInnermost();
        if (chooser.count() < 1 || !chooser.value()) return false;
        path = chooser.value();
        if (!(request.flags & OFN_FILEMUSTEXIST) || fs::is_regular_file(path, error)) return true;
        ShowMessageBox(nullptr, path + "\nFile not found.\nPlease verify the correct path and file name were given.",
                       title, MB_OK | MB_ICONSTOP);
    }
}

// FLTK's file chooser lays its buttons and fields out for scale 1: every part of its window is
// scaled once, with the window, to the dialogs' scale.
void ScaleWindowContents(Fl_Window* window, int scale) {
    struct Geometry {
        Fl_Widget* widget;
        int x, y, w, h;
    };
    std::vector<Geometry> parts;
    std::vector<Fl_Group*> groups{window};
    for (size_t g = 0; g < groups.size(); ++g)
        for (int i = 0; i < groups[g]->children(); ++i) {
            Fl_Widget* w = groups[g]->child(i);
            parts.push_back({w, w->x(), w->y(), w->w(), w->h()});
            if (Fl_Group* inner = w->as_group()) groups.push_back(inner);
        }
    window->size(window->w() * scale, window->h() * scale);
    // Parents come before their children, so each part ends where it is put.
    for (const Geometry& g : parts) {
        g.widget->resize(g.x * scale, g.y * scale, g.w * scale, g.h * scale);
        g.widget->labelsize(g.widget->labelsize() * scale);
        if (auto* input = dynamic_cast<Fl_Input*>(g.widget)) input->textsize(input->textsize() * scale);
        if (auto* menu = dynamic_cast<Fl_Menu_*>(g.widget)) menu->textsize(menu->textsize() * scale);
    }
    for (Fl_Group* group : groups) group->init_sizes();
}

// The help viewer opens centred over the dialog that asked for it and stays on the screen: built at
// the dialog's scale, it is mapped at its size and place from its first frame.
void FltkDialogs::ShowHelp(HWND owner) {
    constexpr int kTextPoints = 10;
    const ShownDialog* over = shown.empty() ? nullptr : shown.back().get();
    for (auto& s : shown)
        if (s->dialog->GetHandle() == owner) over = s.get();
    // Built at its scale, or as the user left it.
    const int w = std::min(Fl::w(), help->w()), h = std::min(Fl::h(), help->h());
    int x = (Fl::w() - w) / 2, y = (Fl::h() - h) / 2;
    if (over) {
        x = over->window->x() + (over->window->w() - w) / 2;
        y = over->window->y() + (over->window->h() - h) / 2;
    }
    help->TextSize(FontPixels(kTextPoints) * help->scale());
    help->resize(std::clamp(x, 0, Fl::w() - w), std::clamp(y, 0, Fl::h() - h), w, h);
    help->show();
}

bool FltkDialogs::Help(HWND window, const std::string& file, UINT command) {
    if (command == HELP_QUIT) {
        if (help) {
            help->hide();
            help.reset();
        }
        return true;
    }
    const std::string found = FindHelpFile(file);
    const int scale = CurrentPlace().scale;
    if (help && help->scale() != scale) {
        help->hide();
        help.reset();
    }
    if (!help) help = std::make_unique<HelpWindow>(scale);
    if (found.empty()) {
        const std::string page = "<html><body><h2>Help</h2><p>The help file " + file + " was not found.</p></body></html>";
        help->Value(page.c_str());
    } else {
        help->Load(found.c_str());
    }
    ShowHelp(window);
    return !found.empty();
}

WPARAM VirtualKey(int key) {
    switch (key) {
        case FL_Tab: return VK_TAB;
        case FL_Enter:
        case FL_KP_Enter: return VK_RETURN;
        case FL_Escape: return VK_ESCAPE;
        case FL_Left: return VK_LEFT;
        case FL_Right: return VK_RIGHT;
        case FL_Up: return VK_UP;
        case FL_Down: return VK_DOWN;
        default: break;
    }
    if (key >= 'a' && key <= 'z') return WPARAM(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return WPARAM(key);
    return 0;
}

// The dialogs' keys go through the dialog before any widget sees them: Tab order, mnemonics,
// Enter and Esc follow the templates.
int Dispatch(int event, Fl_Window* window) {
    const bool input = event == FL_PUSH || event == FL_RELEASE || event == FL_DRAG || event == FL_KEYBOARD ||
                       event == FL_SHORTCUT || event == FL_MOUSEWHEEL || event == FL_PASTE;
    if (installed && input && window)
        if (ShownDialog* s = installed->FindWindow(window); s && !IsWindowEnabled(s->dialog->GetHandle())) return 1;
    if (installed && (event == FL_KEYBOARD || event == FL_SHORTCUT) && window) {
        if (ShownDialog* s = installed->FindWindow(window)) {
            TDialog& dialog = *s->dialog;
            const WPARAM key = VirtualKey(Fl::event_key());
            const bool alt = Fl::event_state(FL_ALT) != 0, shift = Fl::event_state(FL_SHIFT) != 0;
            if (key && !Fl::event_state(FL_CTRL) && IsWindowEnabled(dialog.GetHandle())) {
                // The control the user last put the focus on is the dialog's focus.
                for (auto& [control, widget] : s->widgets)
                    if (widget == Fl::focus() && control != dialog.FocusedControl()) SetFocus(control->GetHandle());
                TControl* focus = dialog.FocusedControl();
                const bool inEdit = focus && focus->Kind() == ControlKind::Edit;
                const bool inBar = focus && focus->Kind() == ControlKind::ScrollBar;
                const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
                const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
                const bool ours = key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || (arrow && !inEdit && !inBar) ||
                                  (letter && (alt || !inEdit));
                if (ours && event == FL_KEYBOARD) return dialog.DialogKey(key, shift, alt) ? 1 : 0;
            }
        }
    }
    return Fl::handle_(event, window);
}

}  // namespace

void InstallDialogs() {
    UninstallDialogs();
    installed = new FltkDialogs;
    SetDialogBackend(installed);
    ScaleFrames(Scale());
    Fl::event_dispatch(Dispatch);
    Fl_File_Icon::load_system_icons();
}

void FocusInnermostDialog() {
    if (installed) installed->RefocusInnermost();
}

void UninstallDialogs() {
    if (!installed) return;
    if (&Dialogs() == installed) SetDialogBackend(nullptr);
    Fl::event_dispatch(nullptr);
    delete installed;
    installed = nullptr;
}

}  // namespace platform::fltk
