/*
 * Gives windows their class and icon. SetWindowIdentity sets FLTK's defaults and builds the same
 * icons as a property in a static vector; ClaimXWindow writes that property and the class straight
 * to windows that bypass the window manager, so it needs SetWindowIdentity to have run first for
 * the icon to be there.
 */
#include "platform/backend/fltk/window_identity.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

namespace platform::fltk {
namespace {

constexpr int kIconSizes[] = {16, 32, 48};
char kName[] = "klvr";
char kClass[] = "Klvr";

// _NET_WM_ICON: width, height, then ARGB pixels, for each size.
std::vector<unsigned long>& IconProperty() {
    static std::vector<unsigned long> property;
    return property;
}

void AppendIcon(std::vector<unsigned long>& property, const Fl_RGB_Image& image) {
    property.push_back(static_cast<unsigned long>(image.w()));
    property.push_back(static_cast<unsigned long>(image.h()));
    const auto* data = reinterpret_cast<const unsigned char*>(image.data()[0]);
    // ld() is the length of a row in bytes; 0 means the rows are packed, so width times depth is
    // used instead.
    const int depth = image.d(), line = image.ld() ? image.ld() : image.w() * depth;
    for (int y = 0; y < image.h(); ++y)
        for (int x = 0; x < image.w(); ++x) {
            const unsigned char* p = data + y * line + x * depth;
            const unsigned long alpha = depth == 4 ? p[3] : 255;
            property.push_back(alpha << 24 | static_cast<unsigned long>(p[0]) << 16 | static_cast<unsigned long>(p[1]) << 8 | p[2]);
        }
}

}  // namespace

void SetWindowIdentity(const char* const* icon) {
    Fl_Window::default_xclass(kName);
    IconProperty().clear();
    if (!icon) return;
    Fl_Pixmap pixmap(icon);
    Fl_RGB_Image full(&pixmap);
    // Owns the scaled copies, since `icons` holds bare pointers that must stay valid until
    // default_icons has run.
    std::vector<std::unique_ptr<Fl_Image>> sizes;
    std::vector<const Fl_RGB_Image*> icons;
    for (int size : kIconSizes) {
        sizes.emplace_back(full.copy(size, size));
        icons.push_back(static_cast<const Fl_RGB_Image*>(sizes.back().get()));
        AppendIcon(IconProperty(), *icons.back());
    }
    Fl_Window::default_icons(icons.data(), int(icons.size()));  // copied
}

void ClaimXWindow(Fl_Window* window) {
    if (!window || !window->shown() || !window->override()) return;
    const Window xid = fl_xid(window);
    if (window->label()) XStoreName(fl_display, xid, window->label());
    XClassHint hint{kName, kClass};
    XSetClassHint(fl_display, xid, &hint);
    if (IconProperty().empty()) return;
    const Atom atom = XInternAtom(fl_display, "_NET_WM_ICON", False);
    // Xlib takes format 32 data as an array of long, even where a long has 64 bits, hence the
    // vector's element type; the length counts elements, not bytes.
    XChangeProperty(fl_display, xid, atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(IconProperty().data()), int(IconProperty().size()));
}

}  // namespace platform::fltk
