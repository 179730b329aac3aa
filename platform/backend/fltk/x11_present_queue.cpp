#include "platform/backend/fltk/x11_present_queue.h"

#include "platform/backend/fltk/pixel_scale.h"
#include "platform/backend/fltk/present_schedule.h"
#include "platform/runtime/system.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/present.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>

namespace platform::fltk {
namespace {

// Enough for the frames of a wakeup and those the server still shows, within a memory budget.
constexpr size_t kMostStagings = 10, kFewestStagings = 4;
constexpr size_t kStagingBudget = size_t(48) << 20;
// Framebuffer pixels a group of changes may add to its box rather than go in a pixmap of its own.
constexpr int64_t kGroupSlack = 64 * 64;
// How long the server may take to answer at the start, or to free a buffer when all are taken.
constexpr int kAnswerMs = 250;

template <class T>
struct Freed {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, Freed<T>>;

xcb_render_pictformat_t FormatOf(xcb_connection_t* c, xcb_visualid_t visual) {
    Reply<xcb_render_query_pict_formats_reply_t> formats(
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats) return 0;
    for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem; xcb_render_pictscreen_next(&s))
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d))
            for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem; xcb_render_pictvisual_next(&v))
                if (v.data->visual == visual) return v.data->format;
    return 0;
}

}  // namespace

// A shared-memory image the server reads a frame's changes from, into pixmaps of its own when the
// frame is sent. Busy until the server is known to have run those requests.
struct PresentQueue::Staging {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    xcb_shm_seg_t segment = 0;
    xcb_pixmap_t pixmap = 0;
    xcb_render_picture_t picture = 0;  // scaled by the server: the source, with its transform
    bool busy = false;
    uint32_t read_by = 0;  // the sequence number of the last request that reads it
};

struct PresentQueue::State {
    xcb_connection_t* c = nullptr;
    xcb_window_t window = 0;
    Mapping map;
    bool server_scales = false;
    uint8_t depth = 0;
    uint8_t present_opcode = 0;
    xcb_render_pictformat_t format = 0;
    xcb_gcontext_t gc = 0;
    xcb_present_event_t event_id = 0;
    uint32_t serial = 0;
    bool unflushed = false;
    bool told = true;  // the server's report asked for last has come
    std::vector<Staging> stagings;
    std::vector<RECT> sent;
    std::vector<POINT> sizes, placed;  // of the changes in the staging
    std::vector<RectGroup> groups;
    std::vector<xcb_rectangle_t> update;
};

PresentQueue::PresentQueue() = default;
PresentQueue::~PresentQueue() { Close(); }

bool PresentQueue::Open(const char* displayName, unsigned long window, const Mapping& map, bool serverScales) {
    Close();
    frames_ = DisplayFrames{};
    auto state = std::make_unique<State>();
    state->c = xcb_connect(displayName, nullptr);
    state_ = std::move(state);
    State& s = *state_;
    xcb_connection_t* c = s.c;
    if (xcb_connection_has_error(c)) return Close(), false;
    s.window = xcb_window_t(window);
    s.map = map;
    s.server_scales = serverScales;
    const xcb_query_extension_reply_t* present = xcb_get_extension_data(c, &xcb_present_id);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    const xcb_query_extension_reply_t* render = serverScales ? xcb_get_extension_data(c, &xcb_render_id) : nullptr;
    if (!present || !present->present || !xfixes || !xfixes->present || !shm || !shm->present ||
        (serverScales && (!render || !render->present)))
        return Close(), false;
    s.present_opcode = present->major_opcode;
    Reply<xcb_present_query_version_reply_t> pv(xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 2), nullptr));
    // Regions came with XFixes 2; the version must be asked before any of its requests.
    Reply<xcb_xfixes_query_version_reply_t> fv(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    Reply<xcb_shm_query_version_reply_t> sv(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    if (!pv || !fv || fv->major_version < 2 || !sv || !sv->shared_pixmaps || sv->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP)
        return Close(), false;
    if (serverScales) {
        Reply<xcb_render_query_version_reply_t> rv(xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
        if (!rv || (rv->major_version == 0 && rv->minor_version < 6)) return Close(), false;
    }
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, s.window), nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, s.window), nullptr));
    if (!geometry || !attributes) return Close(), false;
    s.depth = geometry->depth;
    if (serverScales && !(s.format = FormatOf(c, attributes->visual))) return Close(), false;
    // A copy between pixmaps would otherwise answer with an event each time.
    s.gc = xcb_generate_id(c);
    const uint32_t quiet = 0;
    xcb_create_gc(c, s.gc, s.window, XCB_GC_GRAPHICS_EXPOSURES, &quiet);
    s.event_id = xcb_generate_id(c);
    xcb_present_select_input(c, s.event_id, s.window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    // Where the display's frames fall: told at once, with the frame of the moment.
    const uint64_t until = MonotonicMicros() + uint64_t(kAnswerMs) * 1000u;
    xcb_present_notify_msc(c, s.window, 0, 0, 0, 0);
    xcb_flush(c);
    while (state_ && !frames_.Known()) {
        const uint64_t now = MonotonicMicros();
        if (now >= until || !WaitForNotice(int((until - now + 999) / 1000))) break;
    }
    if (!state_ || !frames_.Known()) return Close(), false;
    // From now on the server reports only when asked: a report of every frame shown would be read
    // by the dozen at each wakeup.
    xcb_present_select_input(c, s.event_id, s.window, 0);
    return true;
}

void PresentQueue::Close() {
    if (!state_) return;
    State& s = *state_;
    for (Staging& g : s.stagings) {
        if (!xcb_connection_has_error(s.c)) {
            if (g.picture) xcb_render_free_picture(s.c, g.picture);
            if (g.pixmap) xcb_free_pixmap(s.c, g.pixmap);
            if (g.segment) xcb_shm_detach(s.c, g.segment);
        }
        if (g.pixels) shmdt(g.pixels);
    }
    // Closing the connection frees what the server still held for it.
    xcb_disconnect(s.c);
    state_.reset();
}

int PresentQueue::InFlight() const {
    if (!state_) return 0;
    return int(std::count_if(state_->stagings.begin(), state_->stagings.end(), [](const Staging& g) { return g.busy; }));
}

bool PresentQueue::Take(void* raw) {
    auto* event = static_cast<xcb_generic_event_t*>(raw);
    if (event->response_type == 0) return false;  // a request refused: the window went, or worse
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC) return true;
    auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (generic->extension != state_->present_opcode) return true;
    if (generic->event_type != XCB_PRESENT_EVENT_COMPLETE_NOTIFY) return true;
    auto* complete = reinterpret_cast<xcb_present_complete_notify_event_t*>(event);
    frames_.Observed(complete->msc, complete->ust);
    // Every request before the report has run: the stagings they read are free.
    for (Staging& g : state_->stagings)
        if (g.busy && int32_t(complete->full_sequence - g.read_by) >= 0) g.busy = false;
    state_->told = true;
    return true;
}

void PresentQueue::AskForReport() {
    State& s = *state_;
    if (!s.told) return;
    s.told = false;
    // Told at once, with the display frame of the moment, while the reports are asked for.
    xcb_present_select_input(s.c, s.event_id, s.window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    xcb_present_notify_msc(s.c, s.window, 0, 0, 0, 0);
    xcb_present_select_input(s.c, s.event_id, s.window, 0);
    s.unflushed = true;
}

bool PresentQueue::ReadNotices() {
    if (!state_) return false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(state_->c)) {
        const bool ok = Take(event);
        std::free(event);
        if (!ok) return Close(), false;
    }
    if (xcb_connection_has_error(state_->c)) return Close(), false;
    return true;
}

// Waits for one notice at most `timeoutMs`; false when none came or the queue failed.
bool PresentQueue::WaitForNotice(int timeoutMs) {
    if (!state_) return false;
    xcb_generic_event_t* event = xcb_poll_for_event(state_->c);
    if (!event) {
        pollfd fd{xcb_get_file_descriptor(state_->c), POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0) return false;
        event = xcb_poll_for_event(state_->c);
    }
    if (!event) return !xcb_connection_has_error(state_->c) || (Close(), false);
    const bool ok = Take(event);
    std::free(event);
    if (!ok) return Close(), false;
    return true;
}

bool PresentQueue::AddStaging() {
    State& s = *state_;
    const Framebuffer& fb = Screen();
    Staging g;
    g.width = std::max(s.server_scales ? fb.width : s.map.display_w, 1);
    g.height = std::max(s.server_scales ? fb.height : s.map.display_h, 1);
    const size_t bytes = size_t(g.width) * size_t(g.height) * 4;
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* memory = shmat(id, nullptr, 0);
    if (memory != reinterpret_cast<void*>(-1)) {
        g.pixels = static_cast<uint32_t*>(memory);
        g.segment = xcb_generate_id(s.c);
        xcb_void_cookie_t attached = xcb_shm_attach_checked(s.c, g.segment, uint32_t(id), 0);
        xcb_generic_error_t* error = xcb_request_check(s.c, attached);
        if (error) {
            std::free(error);
            g.segment = 0;
        }
    }
    // Freed by the system once both sides have let go, even if we die.
    shmctl(id, IPC_RMID, nullptr);
    if (!g.segment) {
        if (g.pixels) shmdt(g.pixels);
        return false;
    }
    g.pixmap = xcb_generate_id(s.c);
    xcb_shm_create_pixmap(s.c, g.pixmap, s.window, uint16_t(g.width), uint16_t(g.height), s.depth, g.segment, 0);
    if (s.server_scales) {
        g.picture = xcb_generate_id(s.c);
        xcb_render_create_picture(s.c, g.picture, g.pixmap, s.format, 0, nullptr);
        const xcb_render_fixed_t k = xcb_render_fixed_t(65536 / s.map.scale), one = 65536;
        const xcb_render_transform_t scale{k, 0, 0, 0, k, 0, 0, 0, one};
        xcb_render_set_picture_transform(s.c, g.picture, scale);
        static const char kNearest[] = "nearest";
        xcb_render_set_picture_filter(s.c, g.picture, sizeof kNearest - 1, kNearest, 0, nullptr);
    }
    s.stagings.push_back(g);
    return true;
}

size_t PresentQueue::MostStagings() const {
    const Framebuffer& fb = Screen();
    const size_t bytes = state_->server_scales ? size_t(fb.width) * size_t(fb.height) * 4
                                               : size_t(state_->map.display_w) * size_t(state_->map.display_h) * 4;
    return std::clamp(kStagingBudget / std::max<size_t>(bytes, 1), kFewestStagings, kMostStagings);
}

PresentQueue::Staging* PresentQueue::FreeStaging() {
    for (int tries = 0; state_; ++tries) {
        for (Staging& g : state_->stagings)
            if (!g.busy) return &g;
        if (state_->stagings.size() < MostStagings()) {
            if (!AddStaging()) return Close(), nullptr;
            continue;
        }
        // All wait for the server: its report, asked for now, frees them.
        if (tries > 2) return Close(), nullptr;
        AskForReport();
        Flush();
        while (state_ && !state_->told)
            if (!WaitForNotice(kAnswerMs)) return Close(), nullptr;
    }
    return nullptr;
}

bool PresentQueue::Queue(const std::vector<RECT>& rects, uint64_t msc) {
    if (!state_ || !ReadNotices()) return false;
    Staging* g = FreeStaging();
    if (!g) return false;
    State& s = *state_;
    const Framebuffer& fb = Screen();
    const int scale = s.map.scale;
    const int k = s.server_scales ? 1 : scale;
    s.sent.clear();
    s.sizes.clear();
    for (const RECT& each : rects) {
        const RECT r = ClippedTo(each, fb);
        if (r.right <= r.left || r.bottom <= r.top) continue;
        s.sent.push_back(r);
        s.sizes.push_back({(r.right - r.left) * k, (r.bottom - r.top) * k});
    }
    // The changes packed in rows from the top of the staging, so that a frame touches only the
    // pages of its changes; where they do not fit (overlapping ones), each in its own place.
    if (!PackRects(s.sizes, g->width, g->height, s.placed)) {
        s.placed.clear();
        for (const RECT& r : s.sent)
            s.placed.push_back(s.server_scales ? POINT{r.left, r.top}
                                                : POINT{s.map.ox + r.left * scale, s.map.oy + r.top * scale});
    }
    for (size_t i = 0; i < s.sent.size(); ++i) {
        const RECT& r = s.sent[i];
        ScalePixels(fb.pixels.data() + size_t(r.top) * size_t(fb.width) + size_t(r.left), size_t(fb.width),
                    r.right - r.left, r.bottom - r.top, k,
                    g->pixels + size_t(s.placed[i].y) * size_t(g->width) + size_t(s.placed[i].x), size_t(g->width));
    }
    if (s.sent.empty()) return true;
    // The window's pixels of a framebuffer rectangle, less `x`, `y`.
    const auto onWindow = [&](const RECT& r, int x, int y) {
        return xcb_rectangle_t{int16_t(s.map.ox + r.left * scale - x), int16_t(s.map.oy + r.top * scale - y),
                               uint16_t((r.right - r.left) * scale), uint16_t((r.bottom - r.top) * scale)};
    };
    // A copy, never a flip: the pixmap holds only the changes, the rest of the window stays. The
    // update region also keeps the server from dropping another present of the same frame.
    const auto present = [&](xcb_pixmap_t pixmap, int16_t x, int16_t y) {
        const xcb_xfixes_region_t update = xcb_generate_id(s.c);
        xcb_xfixes_create_region(s.c, update, uint32_t(s.update.size()), s.update.data());
        const xcb_void_cookie_t sent = xcb_present_pixmap(s.c, s.window, pixmap, ++s.serial, 0, update, x, y, 0, 0, 0,
                                                          XCB_PRESENT_OPTION_COPY, msc, 0, 0, 0, nullptr);
        xcb_xfixes_destroy_region(s.c, update);
        return uint32_t(sent.sequence);
    };
    // Present reads its pixmap when the frame is shown, well after the staging is written again: each
    // group of changes goes into a pixmap of the group's box, scaled there by the server where it
    // scales. The server keeps the pixmap for as long as the frame needs it. One box for changes all
    // over the window (sparkles) would make the server clear and copy all of it.
    GroupRects(s.sent, kGroupSlack, s.groups);
    for (const RectGroup& group : s.groups) {
        const xcb_rectangle_t box = onWindow(group.box, 0, 0);
        s.update.clear();
        for (size_t i : group.members) s.update.push_back(onWindow(s.sent[i], box.x, box.y));
        const xcb_pixmap_t pixmap = xcb_generate_id(s.c);
        xcb_create_pixmap(s.c, s.depth, pixmap, s.window, box.width, box.height);
        if (s.server_scales) {
            const xcb_render_picture_t target = xcb_generate_id(s.c);
            xcb_render_create_picture(s.c, target, pixmap, s.format, 0, nullptr);
            // The source is the staging scaled up: its coordinates are the staging's times the scale.
            for (size_t j = 0; j < group.members.size(); ++j) {
                const xcb_rectangle_t& u = s.update[j];
                const POINT& from = s.placed[group.members[j]];
                g->read_by = xcb_render_composite(s.c, XCB_RENDER_PICT_OP_SRC, g->picture, 0, target,
                                                  int16_t(from.x * scale), int16_t(from.y * scale), 0, 0, u.x, u.y,
                                                  u.width, u.height).sequence;
            }
            xcb_render_free_picture(s.c, target);
        } else {
            for (size_t j = 0; j < group.members.size(); ++j) {
                const xcb_rectangle_t& u = s.update[j];
                const POINT& from = s.placed[group.members[j]];
                g->read_by = xcb_copy_area(s.c, g->pixmap, pixmap, s.gc, int16_t(from.x), int16_t(from.y), u.x, u.y,
                                           u.width, u.height).sequence;
            }
        }
        present(pixmap, box.x, box.y);
        xcb_free_pixmap(s.c, pixmap);
    }
    g->busy = true;
    s.unflushed = true;
    return true;
}

void PresentQueue::Flush() {
    if (!state_) return;
    // The report comes while the saver sleeps and is read when it wakes.
    if (InFlight() > 0) AskForReport();
    if (!state_->unflushed) return;
    state_->unflushed = false;
    xcb_flush(state_->c);
}

}  // namespace platform::fltk
