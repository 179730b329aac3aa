// The presenter on a real X server (Xvfb): what the window holds afterwards, pixel for pixel, at every
// scale, through shared memory and without it, scaled by the server or here. Skipped when no X server
// can be started.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend/fltk/x11_present_probe.h"
#include "platform/drawing/gdi.h"
#include "platform/drawing/presentation.h"
#include "tests/support/present_layouts.h"
#include "tests/support/xvfb_session.h"

namespace {

using platform::fltk::Mapping;
using platform::fltk::PresentMethod;
using platform::fltk::PresentProbe;
using klvr::testing::Expected;
using klvr::testing::kLayouts;
using klvr::testing::Layout;
using klvr::testing::PaintPattern;

// The first pixel that differs, as text, or empty.
std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int width) {
    if (got.size() != want.size()) return "read back " + std::to_string(got.size()) + " pixels";
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "pixel " + std::to_string(i % size_t(width)) + "," + std::to_string(i / size_t(width)) + ": " +
                   std::to_string(got[i]) + " for " + std::to_string(want[i]);
    return {};
}

TEST(X11PresenterTest, TheWindowHoldsTheScaledFramebufferAndThenItsChangedRectangles) {
    struct Server {
        bool shared, render;
    };
    for (const auto [shared, render] : {Server{true, true}, Server{false, true}, Server{true, false}}) {
        std::vector<std::string> options;
        if (!shared) options.insert(options.end(), {"-extension", "MIT-SHM"});
        if (!render) options.insert(options.end(), {"-extension", "RENDER"});
        klvr::testing::XvfbSession server(1936, 1456, options);
        if (!server.ok()) GTEST_SKIP() << "no Xvfb";
        for (const Layout& l : kLayouts)
        for (const bool pixmaps : {true, false}) {
            if (!shared && !pixmaps) continue;
            SCOPED_TRACE(std::string(shared ? "shared" : "plain") + (pixmaps ? "" : " without shared pixmaps") +
                         (render ? "" : " without RENDER") + " " + std::to_string(l.displayW) + "x" +
                         std::to_string(l.displayH));
            ASSERT_EQ(platform::PresentationScale(l.displayW, l.displayH), l.scale);
            platform::SetScreenSize(l.virtualW, l.virtualH);
            platform::Framebuffer& fb = platform::MutableScreen();
            PaintPattern({0, 0, fb.width, fb.height}, 1);
            PresentProbe probe;
            probe.Presenter().UseSharedPixmaps(pixmaps);
            ASSERT_TRUE(probe.Open(server.display().c_str(), Mapping{l.scale, l.ox, l.oy, l.displayW, l.displayH}));
            // Xvfb offers pixmaps in the shared segment.
            EXPECT_EQ(probe.Presenter().Method(), !shared   ? PresentMethod::kPutImage
                                                  : pixmaps ? PresentMethod::kSharedPixmap
                                                            : PresentMethod::kSharedMemory);
            // With RENDER the server scales; without it the rows are scaled here.
            EXPECT_EQ(probe.Presenter().ServerScales(), render && l.scale > 1);
            probe.Presenter().ShowAll();
            EXPECT_EQ(FirstDifference(probe.ReadBack(), Expected(l), l.displayW), "") << "whole screen";
            // Changes, some reaching past the edges: only the rectangles sent change on the display.
            const std::vector<RECT> changed = {{0, 0, 1, 1}, {5, 7, 40, 9}, {l.virtualW - 3, 10, l.virtualW + 5, 30},
                                               {100, l.virtualH - 20, 300, l.virtualH + 2}, {-4, 200, 3, 203}};
            std::vector<uint32_t> before = Expected(l);
            for (const RECT& r : changed) PaintPattern(r, 2);
            // A change never sent stays off the display.
            fb.pixels[size_t(fb.height / 2) * size_t(fb.width) + size_t(fb.width / 2)] = 0xABCDEF;
            std::vector<uint32_t> want = Expected(l);
            for (int y = 0; y < l.scale; ++y)
                for (int x = 0; x < l.scale; ++x) {
                    const size_t at = size_t(l.oy + fb.height / 2 * l.scale + y) * size_t(l.displayW) +
                                      size_t(l.ox + fb.width / 2 * l.scale + x);
                    want[at] = before[at];
                }
            probe.Presenter().Show(changed);
            EXPECT_EQ(FirstDifference(probe.ReadBack(), want, l.displayW), "") << "changed rectangles";
            // Overlapping ones, and one alone: each changed pixel shown, nothing else.
            for (const std::vector<RECT>& next : {std::vector<RECT>{{10, 10, 30, 30}, {20, 20, 50, 40}, {60, 5, 61, 6}},
                                                  std::vector<RECT>{{33, 44, 35, 47}}}) {
                before = probe.ReadBack();
                for (const RECT& r : next) PaintPattern(r, 3);
                fb.pixels[size_t(fb.height / 3) * size_t(fb.width) + size_t(fb.width / 3)] = 0x123456;
                // What was shown, with the squares of the rectangles' pixels as the framebuffer holds them.
                want = before;
                for (const RECT& r : next)
                    for (int y = r.top * l.scale; y < r.bottom * l.scale; ++y)
                        for (int x = r.left * l.scale; x < r.right * l.scale; ++x)
                            want[size_t(y + l.oy) * size_t(l.displayW) + size_t(x + l.ox)] =
                                fb.pixels[size_t(y / l.scale) * size_t(fb.width) + size_t(x / l.scale)];
                probe.Presenter().Show(next);
                EXPECT_EQ(FirstDifference(probe.ReadBack(), want, l.displayW), "") << next.size() << " rectangles";
            }
            // No present makes the server answer: an event would wake the saver once a frame.
            EXPECT_EQ(probe.EventsReceived(), 0);
        }
    }
}

}  // namespace
