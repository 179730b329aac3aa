// Sends the framebuffer to an X window: the virtual screen scaled by a whole number, through shared
// memory (MIT-SHM) when the server offers it, else through the connection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/drawing/gdi.h"

struct _XDisplay;

namespace platform::fltk {

// Where the virtual screen lies on the display: scaled by a whole number, centred.
struct Mapping {
    int scale = 1;
    int ox = 0, oy = 0;  // display position of virtual (0, 0)
    int display_w = 0, display_h = 0;
};

// kSharedPixmap: the server reads a pixmap that lives in the shared segment, so a present is one
// drawing request; kSharedMemory: each change is copied in by an image request from the segment.
enum class PresentMethod { kNone, kSharedPixmap, kSharedMemory, kPutImage, kDrawImage };

class X11Presenter {
public:
    X11Presenter();
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // Draws into `window` from now on. Shared memory is tried once per display; when the server lacks
    // it, is remote or refuses the attach, the pixels go through the connection. A visual other than
    // 24-bit 0xRRGGBB goes through FLTK's conversion.
    void Open(_XDisplay* display, unsigned long window, const Mapping& map);
    void Close();  // the window is gone; keeps the shared segment for the next one
    // Whether a shared pixmap is taken where the server offers one (it is by default); changed
    // before Open.
    void UseSharedPixmaps(bool use) { use_shared_pixmaps_ = use; }
    bool IsOpen() const { return window_ != 0; }
    PresentMethod Method() const { return method_; }
    bool ServerScales() const { return server_scales_; }

    // Sends these rectangles of the framebuffer. The requests are left for the caller's next flush.
    void Show(const std::vector<RECT>& rects);
    // Black where the virtual screen does not reach, then all of it.
    void ShowAll();
    // Black where the virtual screen does not reach.
    void ShowMargins();

private:
    void SendPlain(unsigned long target, int dx, int dy, int w, int h);
    bool ServerCanScale() const;
    void OpenServerScaling(void* visual);
    void DrawFromSharedPixmap();
    void ReleaseBuffer();
    bool AttachSharedMemory(void* visual, int depth, int w, int h);
    bool ServerSeesSegment(int depth);
    void MakeSharedPixmap(int depth);

    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    void* gc_ = nullptr;
    void* copy_gc_ = nullptr;  // clipped to the rectangles of one present
    Mapping map_;
    PresentMethod method_ = PresentMethod::kNone;
    bool shm_refused_ = false;
    int depth_ = 0;
    bool server_scales_ = false;
    unsigned long pixmap_ = 0, source_ = 0, target_ = 0;  // the virtual screen and its pictures
    unsigned long clipped_target_ = 0;  // the window's picture clipped to the rectangles of one present
    void* image_ = nullptr;  // the shared XImage: the window's size, or the virtual screen's when the server scales
    void* shm_info_ = nullptr;
    unsigned long shm_pixmap_ = 0;  // the segment as a pixmap, where the server offers that
    bool use_shared_pixmaps_ = true;
    std::vector<RECT> sent_;  // the clipped rectangles of one present, in framebuffer pixels
    struct Clip;
    std::unique_ptr<Clip> clip_;  // the same as X rectangles where they are drawn, kept between presents
    std::vector<uint32_t> plain_;  // one rectangle's pixels when not shared
    std::vector<unsigned char> rgb_;  // rows for FLTK's conversion
};

}  // namespace platform::fltk
