// Frames sent ahead on a real X server (Xvfb): none shows before its display frame, then the window
// holds what each sent, in order, pixel for pixel, at every scale, scaled by the server or here.
// Skipped when no X server can be started.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/fltk/x11_present_probe.h"
#include "platform/backend/fltk/x11_present_queue.h"
#include "platform/drawing/gdi.h"
#include "platform/drawing/presentation.h"
#include "platform/runtime/system.h"
#include "tests/support/present_layouts.h"
#include "tests/support/xvfb_session.h"

namespace {

using platform::fltk::Mapping;
using platform::fltk::PresentProbe;
using platform::fltk::PresentQueue;
using klvr::testing::Expected;
using klvr::testing::Layout;
using klvr::testing::PaintPattern;

// The layouts at scales 1, 2 and 3 (with a margin).
const klvr::testing::Layout kQueueLayouts[] = {klvr::testing::kLayouts[0], klvr::testing::kLayouts[1],
                                               klvr::testing::kLayouts[3]};

size_t Differing(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
    if (got.size() != want.size()) return ~size_t(0);
    size_t n = 0;
    for (size_t i = 0; i < got.size(); ++i) n += got[i] != want[i];
    return n;
}

TEST(X11PresentQueueTest, FramesAheadShowAtTheirFrameInOrderWithTheirChangesOnly) {
    for (const bool render : {true, false}) {
        std::vector<std::string> options;
        if (!render) options = {"-extension", "RENDER"};
        klvr::testing::XvfbSession server(1936, 1456, options);
        if (!server.ok()) GTEST_SKIP() << "no Xvfb";
        for (const Layout& l : kQueueLayouts) {
            SCOPED_TRACE(std::string(render ? "" : "without RENDER ") + std::to_string(l.displayW) + "x" +
                         std::to_string(l.displayH));
            ASSERT_EQ(platform::PresentationScale(l.displayW, l.displayH), l.scale);
            platform::SetScreenSize(l.virtualW, l.virtualH);
            PaintPattern({0, 0, l.virtualW, l.virtualH}, 1);
            PresentProbe probe;
            const Mapping map{l.scale, l.ox, l.oy, l.displayW, l.displayH};
            ASSERT_TRUE(probe.Open(server.display().c_str(), map));
            probe.Presenter().ShowAll();
            const std::vector<uint32_t> shown = Expected(l);
            ASSERT_EQ(Differing(probe.ReadBack(), shown), 0u);
            PresentQueue queue;
            ASSERT_TRUE(queue.Open(server.display().c_str(), probe.Window(), map, probe.Presenter().ServerScales()));
            // Half a second ahead: three frames, the second over part of the first, with changes far
            // apart (each in a pixmap of its own), past the edges, and one pixel never sent.
            const uint64_t msc = queue.Frames().At(platform::MonotonicMicros() + 500000).msc;
            const std::vector<std::vector<RECT>> frames = {
                {{10, 10, 60, 50}, {0, 0, 1, 1}, {l.virtualW - 3, l.virtualH - 3, l.virtualW, l.virtualH}, {300, 5, 304, 9}},
                {{30, 30, 90, 70}, {200, 300, 203, 303}},
                {{l.virtualW - 5, 100, l.virtualW + 7, 140}, {-3, 200, 4, 230}, {35, 35, 40, 40}},
            };
            for (size_t i = 0; i < frames.size(); ++i) {
                for (const RECT& r : frames[i]) PaintPattern(r, int(i) + 2);
                ASSERT_TRUE(queue.Queue(frames[i], msc + i));
            }
            std::vector<uint32_t> want = Expected(l);
            platform::Framebuffer& fb = platform::MutableScreen();
            fb.pixels[size_t(l.virtualH / 2) * size_t(fb.width) + size_t(l.virtualW / 2)] = 0xABCDEF;
            queue.Flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(queue.ReadNotices());
            EXPECT_EQ(Differing(probe.ReadBack(), shown), 0u) << "shown before its frame";
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            EXPECT_EQ(Differing(probe.ReadBack(), want), 0u) << "after the frames";
            // The server's report frees what the frames held.
            queue.Flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(queue.ReadNotices());
            EXPECT_EQ(queue.InFlight(), 0);
            // The saver's own connection hears nothing of it.
            EXPECT_EQ(probe.EventsReceived(), 0);
        }
    }
}

// Xvfb's Present cannot be turned off; a server without shared memory stands for one without it.
TEST(X11PresentQueueTest, AServerWithoutSharedMemoryIsRefused) {
    for (const char* missing : {"MIT-SHM"}) {
        klvr::testing::XvfbSession server(800, 600, {"-extension", missing});
        if (!server.ok()) GTEST_SKIP() << "no Xvfb";
        platform::SetScreenSize(800, 600);
        PresentProbe probe;
        const Mapping map{1, 0, 0, 800, 600};
        ASSERT_TRUE(probe.Open(server.display().c_str(), map));
        PresentQueue queue;
        EXPECT_FALSE(queue.Open(server.display().c_str(), probe.Window(), map, false)) << missing;
        EXPECT_FALSE(queue.IsOpen());
        EXPECT_FALSE(queue.Queue({{0, 0, 10, 10}}, 1));
    }
}

}  // namespace
