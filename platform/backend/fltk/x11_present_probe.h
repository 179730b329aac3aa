// For tests: the presenter drawing into a plain window of a display, read back through the connection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend/fltk/x11_presenter.h"

namespace platform::fltk {

class PresentProbe {
public:
    PresentProbe();
    ~PresentProbe();
    // Opens the display, maps a window of the mapping's display size at the top left and opens the
    // presenter on it. False when the display cannot be opened.
    bool Open(const char* displayName, const Mapping& map);
    X11Presenter& Presenter() { return *presenter_; }
    unsigned long Window() const { return window_; }
    // The window's pixels as 0x00RRGGBB, top row first, once the server has run everything sent.
    std::vector<uint32_t> ReadBack();
    // Events the server sent this connection so far (the window asks for none: any is one that the
    // presenter's requests caused).
    int EventsReceived();

private:
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    Mapping map_;
    std::unique_ptr<X11Presenter> presenter_ = std::make_unique<X11Presenter>();
};

}  // namespace platform::fltk
