#include "platform/backend/fltk/monitor_layout.h"

#include <algorithm>

namespace platform::fltk {

namespace {

Area Clip(const Area& a, const Area& screen) {
    const int x0 = std::max(a.x, screen.x), y0 = std::max(a.y, screen.y);
    const int x1 = std::min(a.x + a.w, screen.x + screen.w), y1 = std::min(a.y + a.h, screen.y + screen.h);
    if (a.w <= 0 || a.h <= 0 || x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Inside(const Area& a, const Area& b) {
    return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
}

long long Size(const Area& a) { return (long long)a.w * a.h; }

// The `most` largest of `areas` (`first` among them where it is one), in their order.
void KeepLargest(std::vector<Area>& areas, std::size_t most, const Area& first) {
    if (areas.size() <= most) return;
    std::vector<std::size_t> order(areas.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool firstA = first.w > 0 && areas[a] == first, firstB = first.w > 0 && areas[b] == first;
        if (firstA != firstB) return firstA;
        return Size(areas[a]) > Size(areas[b]);
    });
    order.resize(most);
    std::sort(order.begin(), order.end());
    std::vector<Area> kept;
    for (std::size_t i : order) kept.push_back(areas[i]);
    areas = std::move(kept);
}

// Mirrors are looked for among this many at most, the largest: the look is quadratic, and the list
// is read again every second.
constexpr std::size_t kMostCompared = 256;

std::vector<Area> Keep(const std::vector<Area>& given, const Area& screen, const Area& primary) {
    std::vector<Area> clipped;
    for (const Area& a : given)
        if (const Area c = Clip(a, screen); c.w >= kSmallestMonitor && c.h >= kSmallestMonitor) clipped.push_back(c);
    KeepLargest(clipped, kMostCompared, primary);
    std::vector<Area> kept;
    for (std::size_t i = 0; i < clipped.size(); ++i) {
        bool within = false;
        // Of two equal ones the first stays.
        for (std::size_t j = 0; j < clipped.size() && !within; ++j)
            within = i != j && Inside(clipped[i], clipped[j]) && (!(clipped[i] == clipped[j]) || j < i);
        if (!within) kept.push_back(clipped[i]);
    }
    KeepLargest(kept, kMostMonitors, primary);
    return kept;
}

}  // namespace

MonitorLayout LayMonitors(const MonitorSources& sources) {
    MonitorLayout layout;
    Area primary;
    if (sources.randrPrimary >= 0 && std::size_t(sources.randrPrimary) < sources.randr.size())
        primary = Clip(sources.randr[std::size_t(sources.randrPrimary)], sources.screen);
    layout.monitors = Keep(sources.randr, sources.screen, primary);
    if (layout.monitors.empty()) {
        primary = {};
        layout.monitors = Keep(sources.xinerama, sources.screen, primary);
    }
    if (layout.monitors.empty()) layout.monitors = {sources.screen};
    // A primary mirrored inside another monitor hands its part to the one it lies in.
    for (std::size_t i = 0; i < layout.monitors.size() && primary.w > 0; ++i)
        if (Inside(primary, layout.monitors[i])) {
            layout.primary = i;
            break;
        }
    return layout;
}

std::size_t PromptMonitor(const MonitorLayout& layout, int pointerX, int pointerY) {
    for (std::size_t i = 0; i < layout.monitors.size(); ++i)
        if (layout.monitors[i].Contains(pointerX, pointerY)) return i;
    return layout.primary;
}

}  // namespace platform::fltk
