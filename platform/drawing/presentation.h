// How a display much larger than the screens the saver was made for shows the virtual screen.
#pragma once

namespace platform {

// Integer pixel scale for a display: as many whole multiples of 640 x 480 as fit both ways, at least 1.
int PresentationScale(int displayWidth, int displayHeight);

// A window id as X screen-saver daemons hand it over ("0x2a00007" or decimal); 0 when there is none
// or the text is not a whole number.
unsigned long ParseWindowId(const char* text);

}  // namespace platform
