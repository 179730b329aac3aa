/*
 * Runs the presenter on a window and connection of its own and reads the result back from the
 * server. Open maps the window before the presenter is opened on it; ReadBack and EventsReceived
 * sync first, so that they see the effect of the requests already sent on this connection.
 */
#include "platform/backend/fltk/x11_present_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::fltk {

PresentProbe::PresentProbe() = default;

PresentProbe::~PresentProbe() {
    if (!display_) return;
    presenter_.reset();  // lets go of the shared segment while the connection is open
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

bool PresentProbe::Open(const char* displayName, const Mapping& map) {
    display_ = XOpenDisplay(displayName);
    if (!display_) return false;
    map_ = map;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, unsigned(map.display_w),
                                  unsigned(map.display_h), 0, 0, 0);
    XSetWindowAttributes override{};
    // Set before the window is mapped, so that a window manager leaves its place and size alone.
    override.override_redirect = True;
    XChangeWindowAttributes(display_, window_, CWOverrideRedirect, &override);
    XMapRaised(display_, window_);
    XSync(display_, False);
    presenter_->Open(display_, window_, map);
    return presenter_->IsOpen();
}

std::vector<uint32_t> PresentProbe::ReadBack() {
    XSync(display_, False);
    std::vector<uint32_t> pixels(size_t(map_.display_w) * size_t(map_.display_h));
    XImage* image = XGetImage(display_, window_, 0, 0, unsigned(map_.display_w), unsigned(map_.display_h), AllPlanes,
                              ZPixmap);
    if (!image) return {};
    // XGetPixel allows for the image's depth and byte order; the mask drops anything above the 24
    // colour bits.
    for (int y = 0; y < map_.display_h; ++y)
        for (int x = 0; x < map_.display_w; ++x)
            pixels[size_t(y) * size_t(map_.display_w) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu;
    XDestroyImage(image);
    return pixels;
}

int PresentProbe::EventsReceived() {
    XSync(display_, False);
    // Counts the events without taking them off the queue, so a later call includes them again.
    return XPending(display_);
}

}  // namespace platform::fltk
