// A title bar of a window's own, for windows no window manager frames (those shown override-
// redirect over the running saver): the caption says what the box wants.
#pragma once

class Fl_Window;

namespace platform::fltk {

// Grows `window` upward by a bar that shows its label in `fontSize` pixels; its widgets keep their
// places below the bar, so the box's face stays where it was put. Call before the window is shown.
void AddCaptionBar(Fl_Window* window, int fontSize);

}  // namespace platform::fltk
