#include "platform/backend/fltk/x11_presenter.h"

#include "platform/backend/fltk/pixel_scale.h"
#include "platform/backend/fltk/present_schedule.h"
#include "platform/backend/fltk/x_errors.h"

// Ours first: the X11 headers define macros such as Status.
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::fltk {
namespace {

// A display reached through a local socket: ":0", "unix:0", or a socket path.
bool IsLocal(Display* display) {
    const char* name = DisplayString(display);
    return name && (name[0] == ':' || name[0] == '/' || std::strncmp(name, "unix:", 5) == 0);
}

int BitsPerPixel(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bits;
}

// The framebuffer's own layout, 0x00RRGGBB in 32-bit little-endian words, is what the server takes.
bool TakesFramebufferPixels(Display* display, const XWindowAttributes& attributes) {
    const Visual* v = attributes.visual;
    return std::endian::native == std::endian::little && v && v->c_class == TrueColor && attributes.depth >= 24 &&
           v->red_mask == 0xFF0000 && v->green_mask == 0xFF00 && v->blue_mask == 0xFF &&
           BitsPerPixel(display, attributes.depth) == 32 && ImageByteOrder(display) == LSBFirst;
}

XImage* AsImage(void* p) { return static_cast<XImage*>(p); }
XShmSegmentInfo* AsShm(void* p) { return static_cast<XShmSegmentInfo*>(p); }

// For visuals of another layout: RGB rows, converted by FLTK.
void DrawThroughFltk(const Mapping& m, RECT r, std::vector<unsigned char>& buffer) {
    const Framebuffer& fb = Screen();
    const int s = m.scale;
    const int w = (r.right - r.left) * s, h = (r.bottom - r.top) * s;
    buffer.resize(size_t(w) * size_t(h) * 3);
    unsigned char* out = buffer.data();
    for (int y = r.top; y < r.bottom; ++y) {
        unsigned char* row = out;
        const uint32_t* src = fb.pixels.data() + size_t(y) * fb.width + r.left;
        for (int x = r.left; x < r.right; ++x, ++src) {
            for (int k = 0; k < s; ++k) {
                *out++ = static_cast<unsigned char>(*src >> 16);
                *out++ = static_cast<unsigned char>(*src >> 8);
                *out++ = static_cast<unsigned char>(*src);
            }
        }
        for (int k = 1; k < s; ++k, out += size_t(w) * 3) std::copy(row, row + size_t(w) * 3, out);
    }
    fl_draw_image(buffer.data(), m.ox + r.left * s, m.oy + r.top * s, w, h, 3, 0);
}

}  // namespace

struct X11Presenter::Clip {
    std::vector<XRectangle> rects;
};

X11Presenter::X11Presenter() : clip_(std::make_unique<Clip>()) {}

X11Presenter::~X11Presenter() {
    Close();
    ReleaseBuffer();
}

void X11Presenter::Open(Display* display, unsigned long window, const Mapping& map) {
    Close();
    if (display_ && display_ != display) {
        ReleaseBuffer();
        shm_refused_ = false;
    }
    display_ = display;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    window_ = window;
    map_ = map;
    // A copy between drawables would otherwise answer with an event each time, waking us for nothing.
    XGCValues quiet{};
    quiet.graphics_exposures = False;
    gc_ = XCreateGC(display, window, GCGraphicsExposures, &quiet);
    XSetForeground(display, static_cast<GC>(gc_), 0);
    if (!TakesFramebufferPixels(display, attributes)) {
        ReleaseBuffer();
        method_ = PresentMethod::kDrawImage;
        return;
    }
    depth_ = attributes.depth;
    server_scales_ = ServerCanScale();
    // Shared: an image of all that is sent, each pixel in its own place, so that no send waits for
    // the server to finish reading an earlier one.
    const Framebuffer& fb = Screen();
    const int w = std::max(server_scales_ ? fb.width : map.display_w, 1);
    const int h = std::max(server_scales_ ? fb.height : map.display_h, 1);
    const XImage* kept = AsImage(image_);
    if (!kept || kept->width != w || kept->height != h || kept->depth != attributes.depth) {
        ReleaseBuffer();
        // Not offered, remote, or refused: not asked again on this display.
        if (!shm_refused_)
            shm_refused_ = !IsLocal(display) || !AttachSharedMemory(attributes.visual, attributes.depth, w, h);
    }
    if (image_ && use_shared_pixmaps_ && !shm_pixmap_) MakeSharedPixmap(attributes.depth);
    if (shm_pixmap_ && !use_shared_pixmaps_) {
        XFreePixmap(display_, shm_pixmap_);
        shm_pixmap_ = 0;
    }
    if (server_scales_) OpenServerScaling(attributes.visual);
    method_ = shm_pixmap_ ? PresentMethod::kSharedPixmap : image_ ? PresentMethod::kSharedMemory : PresentMethod::kPutImage;
    if (method_ == PresentMethod::kSharedPixmap && !server_scales_)
        copy_gc_ = XCreateGC(display, window, GCGraphicsExposures, &quiet);
}

// The segment as a pixmap the server reads when it draws, so a change needs no image request of
// its own. Only ZPixmap layout matches the image; a server that refuses is asked no more.
void X11Presenter::MakeSharedPixmap(int depth) {
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryVersion(display_, &major, &minor, &pixmaps) || !pixmaps || XShmPixmapFormat(display_) != ZPixmap) return;
    XImage* image = AsImage(image_);
    const ErrorTrap trap(display_);
    const Pixmap pixmap = XShmCreatePixmap(display_, window_, image->data, AsShm(shm_info_), unsigned(image->width),
                                           unsigned(image->height), unsigned(depth));
    if (trap.Failed()) {
        use_shared_pixmaps_ = false;
        return;
    }
    shm_pixmap_ = pixmap;
}

bool X11Presenter::AttachSharedMemory(void* visual, int depth, int w, int h) {
    if (!XShmQueryExtension(display_)) return false;
    auto* info = new XShmSegmentInfo{};
    XImage* image = XShmCreateImage(display_, static_cast<Visual*>(visual), unsigned(depth), ZPixmap, nullptr, info,
                                    unsigned(w), unsigned(h));
    if (!image || image->bytes_per_line != w * 4) {
        if (image) XDestroyImage(image);
        delete info;
        return false;
    }
    info->shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * size_t(h), IPC_CREAT | 0600);
    void* memory = info->shmid >= 0 ? shmat(info->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    bool ok = memory != reinterpret_cast<void*>(-1);
    if (ok) {
        info->shmaddr = image->data = static_cast<char*>(memory);
        info->readOnly = False;
        // A server that cannot reach the segment answers with an error, which must not end the program.
        const ErrorTrap trap(display_);
        ok = XShmAttach(display_, info) && !trap.Failed();
    }
    // Freed by the system once both sides have let go, even if we die.
    if (info->shmid >= 0) shmctl(info->shmid, IPC_RMID, nullptr);
    if (!ok) {
        if (memory != reinterpret_cast<void*>(-1)) shmdt(memory);
        image->data = nullptr;
        XDestroyImage(image);
        delete info;
        return false;
    }
    image_ = image;
    shm_info_ = info;
    if (!ServerSeesSegment(depth)) {
        ReleaseBuffer();
        return false;
    }
    return true;
}

// A server in another IPC namespace may attach a different segment of the same id without an error:
// a marker pixel sent through the segment must come back through the connection.
bool X11Presenter::ServerSeesSegment(int depth) {
    constexpr uint32_t kMarker = 0x5A3C96;
    uint32_t* pixels = reinterpret_cast<uint32_t*>(AsImage(image_)->data);
    const uint32_t saved = pixels[0];
    pixels[0] = kMarker;
    const Pixmap probe = XCreatePixmap(display_, window_, 1, 1, unsigned(depth));
    XShmPutImage(display_, probe, static_cast<GC>(gc_), AsImage(image_), 0, 0, 0, 0, 1, 1, False);
    XImage* back = XGetImage(display_, probe, 0, 0, 1, 1, AllPlanes, ZPixmap);
    const bool seen = back && (XGetPixel(back, 0, 0) & 0xFFFFFF) == kMarker;
    if (back) XDestroyImage(back);
    XFreePixmap(display_, probe);
    pixels[0] = saved;
    return seen;
}

void X11Presenter::ReleaseBuffer() {
    if (shm_pixmap_) XFreePixmap(display_, shm_pixmap_);
    shm_pixmap_ = 0;
    if (shm_info_) {
        XShmDetach(display_, AsShm(shm_info_));
        XSync(display_, False);
        shmdt(AsShm(shm_info_)->shmaddr);
        delete AsShm(shm_info_);
        shm_info_ = nullptr;
    }
    if (image_) {
        AsImage(image_)->data = nullptr;  // not Xlib's to free
        XDestroyImage(AsImage(image_));
        image_ = nullptr;
    }
    if (method_ != PresentMethod::kDrawImage) method_ = PresentMethod::kNone;
}

// The server scales with a nearest-pixel transform from a pixmap of the virtual screen: a quarter
// of the bytes (at scale 2) are written and sent, and the server copies no more than it would anyway.
bool X11Presenter::ServerCanScale() const {
    if (map_.scale < 2) return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const Framebuffer& fb = Screen();
    return XRenderQueryExtension(display_, &eventBase, &errorBase) && XRenderQueryVersion(display_, &major, &minor) &&
           (major > 0 || minor >= 6) && fb.width > 0 && fb.height > 0;
}

// The pictures the server scales with; the shared pixmap is the virtual screen where there is one.
void X11Presenter::OpenServerScaling(void* visual) {
    XRenderPictFormat* format = XRenderFindVisualFormat(display_, static_cast<Visual*>(visual));
    if (!format) {
        server_scales_ = false;
        return;
    }
    const Framebuffer& fb = Screen();
    if (!shm_pixmap_) pixmap_ = XCreatePixmap(display_, window_, unsigned(fb.width), unsigned(fb.height), unsigned(depth_));
    XRenderPictureAttributes none{};
    source_ = XRenderCreatePicture(display_, shm_pixmap_ ? shm_pixmap_ : pixmap_, format, 0, &none);
    target_ = XRenderCreatePicture(display_, window_, format, 0, &none);
    if (shm_pixmap_) clipped_target_ = XRenderCreatePicture(display_, window_, format, 0, &none);
    const XFixed k = XDoubleToFixed(1.0 / map_.scale), one = XDoubleToFixed(1.0);
    XTransform transform = {{{k, 0, 0}, {0, k, 0}, {0, 0, one}}};
    XRenderSetPictureTransform(display_, source_, &transform);
    XRenderSetPictureFilter(display_, source_, const_cast<char*>(FilterNearest), nullptr, 0);
}

void X11Presenter::Close() {
    if (source_) XRenderFreePicture(display_, source_);
    if (target_) XRenderFreePicture(display_, target_);
    if (clipped_target_) XRenderFreePicture(display_, clipped_target_);
    if (pixmap_) XFreePixmap(display_, pixmap_);
    source_ = target_ = clipped_target_ = pixmap_ = 0;
    server_scales_ = false;
    if (gc_) XFreeGC(display_, static_cast<GC>(gc_));
    if (copy_gc_) XFreeGC(display_, static_cast<GC>(copy_gc_));
    gc_ = copy_gc_ = nullptr;
    window_ = 0;
}

void X11Presenter::SendPlain(unsigned long target, int dx, int dy, int w, int h) {
    XImage image{};
    image.width = w;
    image.height = h;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(plain_.data());
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = depth_;
    image.bytes_per_line = w * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    if (!XInitImage(&image)) return;
    // The request carries a copy of the pixels, so the buffer is free again at once.
    XPutImage(display_, target, static_cast<GC>(gc_), &image, 0, 0, dx, dy, unsigned(w), unsigned(h));
}

void X11Presenter::Show(const std::vector<RECT>& rects) {
    if (!window_ || rects.empty()) return;
    const Framebuffer& fb = Screen();
    const int s = map_.scale;
    if (method_ == PresentMethod::kDrawImage) {
        Window savedWindow = fl_window;
        GC savedGc = fl_gc;
        fl_window = window_;
        fl_gc = static_cast<GC>(gc_);
        for (const RECT& each : rects) {
            const RECT r = ClippedTo(each, fb);
            if (r.right > r.left && r.bottom > r.top) DrawThroughFltk(map_, r, rgb_);
        }
        fl_window = savedWindow;
        fl_gc = savedGc;
        return;
    }
    if (method_ == PresentMethod::kSharedPixmap) {
        sent_.clear();
        for (const RECT& each : rects) {
            const RECT r = ClippedTo(each, fb);
            if (r.right > r.left && r.bottom > r.top) sent_.push_back(r);
        }
        if (!sent_.empty()) DrawFromSharedPixmap();
        return;
    }
    for (const RECT& each : rects) {
        const RECT r = ClippedTo(each, fb);
        if (r.right <= r.left || r.bottom <= r.top) continue;
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int dx = map_.ox + r.left * s, dy = map_.oy + r.top * s;
        const uint32_t* from = fb.pixels.data() + size_t(r.top) * size_t(fb.width) + size_t(r.left);
        // Scaled here into the window, or sent as they are into the pixmap the server scales from.
        const int k = server_scales_ ? 1 : s;
        const int ux = server_scales_ ? r.left : dx, uy = server_scales_ ? r.top : dy;
        const unsigned long target = server_scales_ ? pixmap_ : window_;
        if (method_ == PresentMethod::kSharedMemory) {
            XImage* image = AsImage(image_);
            const size_t stride = size_t(image->width);
            uint32_t* mirror = reinterpret_cast<uint32_t*>(image->data);
            ScalePixels(from, size_t(fb.width), w, h, k, mirror + size_t(uy) * stride + size_t(ux), stride);
            XShmPutImage(display_, target, static_cast<GC>(gc_), image, ux, uy, ux, uy, unsigned(w * k),
                         unsigned(h * k), False);
        } else {
            plain_.resize(size_t(w) * size_t(h) * size_t(k) * size_t(k));
            ScalePixels(from, size_t(fb.width), w, h, k, plain_.data(), size_t(w) * size_t(k));
            SendPlain(target, ux, uy, w * k, h * k);
        }
        if (server_scales_)
            XRenderComposite(display_, PictOpSrc, source_, None, target_, r.left * s, r.top * s, 0, 0, dx, dy,
                             unsigned(w * s), unsigned(h * s));
    }
}

// The changed pixels are written into the segment, then drawn by one request clipped to them all:
// the server reads the segment itself. Rectangles that overlap make no clip list the protocol
// defines, so those go one request each.
void X11Presenter::DrawFromSharedPixmap() {
    const Framebuffer& fb = Screen();
    const int s = map_.scale;
    const int k = server_scales_ ? 1 : s;
    XImage* image = AsImage(image_);
    const size_t stride = size_t(image->width);
    uint32_t* mirror = reinterpret_cast<uint32_t*>(image->data);
    std::vector<XRectangle>& clip = clip_->rects;
    clip.clear();
    RECT box = sent_.front();
    bool apart = true;
    for (size_t i = 0; i < sent_.size(); ++i) {
        const RECT& r = sent_[i];
        const int w = r.right - r.left, h = r.bottom - r.top;
        const int ux = server_scales_ ? r.left : map_.ox + r.left * s, uy = server_scales_ ? r.top : map_.oy + r.top * s;
        ScalePixels(fb.pixels.data() + size_t(r.top) * size_t(fb.width) + size_t(r.left), size_t(fb.width), w, h, k,
                    mirror + size_t(uy) * stride + size_t(ux), stride);
        clip.push_back({short(map_.ox + r.left * s), short(map_.oy + r.top * s), uint16_t(w * s), uint16_t(h * s)});
        box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
               std::max(box.bottom, r.bottom)};
        for (size_t j = 0; j < i && apart; ++j)
            apart = r.right <= sent_[j].left || sent_[j].right <= r.left || r.bottom <= sent_[j].top ||
                    sent_[j].bottom <= r.top;
    }
    const auto draw = [&](const XRectangle& d, unsigned long picture, GC gc) {
        if (server_scales_)
            XRenderComposite(display_, PictOpSrc, source_, None, picture, d.x - map_.ox, d.y - map_.oy, 0, 0, d.x, d.y,
                             d.width, d.height);
        else
            XCopyArea(display_, shm_pixmap_, window_, gc, d.x, d.y, d.width, d.height, d.x, d.y);
    };
    if (!apart) {
        for (const XRectangle& d : clip) draw(d, target_, static_cast<GC>(gc_));
        return;
    }
    const XRectangle all = {short(map_.ox + box.left * s), short(map_.oy + box.top * s),
                            uint16_t((box.right - box.left) * s), uint16_t((box.bottom - box.top) * s)};
    if (clip.size() == 1) {
        draw(all, target_, static_cast<GC>(gc_));
        return;
    }
    if (server_scales_)
        XRenderSetPictureClipRectangles(display_, clipped_target_, 0, 0, clip.data(), int(clip.size()));
    else
        XSetClipRectangles(display_, static_cast<GC>(copy_gc_), 0, 0, clip.data(), int(clip.size()), Unsorted);
    draw(all, clipped_target_, static_cast<GC>(copy_gc_));
}

void X11Presenter::ShowAll() {
    if (!window_) return;
    ShowMargins();
    Show({RECT{0, 0, Screen().width, Screen().height}});
}

void X11Presenter::ShowMargins() {
    if (!window_) return;
    const Framebuffer& fb = Screen();
    // The margins only, so the picture itself is never blanked.
    const int right = map_.ox + fb.width * map_.scale, bottom = map_.oy + fb.height * map_.scale;
    const XRectangle margins[] = {
        {0, 0, uint16_t(map_.display_w), uint16_t(map_.oy)},
        {0, int16_t(bottom), uint16_t(map_.display_w), uint16_t(std::max(map_.display_h - bottom, 0))},
        {0, int16_t(map_.oy), uint16_t(map_.ox), uint16_t(bottom - map_.oy)},
        {int16_t(right), int16_t(map_.oy), uint16_t(std::max(map_.display_w - right, 0)), uint16_t(bottom - map_.oy)},
    };
    for (const XRectangle& m : margins)
        if (m.width > 0 && m.height > 0) XFillRectangle(display_, window_, static_cast<GC>(gc_), m.x, m.y, m.width, m.height);
}

}  // namespace platform::fltk
