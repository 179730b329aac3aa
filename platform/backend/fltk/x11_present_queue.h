// Frames sent to the X server ahead of their time, each shown at its own display frame (the Present
// extension), so that the saver wakes once for several frames. It has a connection of its own: the
// server's notices of frames shown wait there, unread, until the saver wakes anyway, where on the
// saver's connection each would wake it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/backend/fltk/display_frames.h"
#include "platform/backend/fltk/x11_presenter.h"
#include "platform/drawing/gdi.h"

namespace platform::fltk {

class PresentQueue {
public:
    PresentQueue();
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    // Connects to `displayName` and readies `window`, which shows the framebuffer as `map` places
    // it, with pixels in the framebuffer's layout. False, and nothing held, where the server lacks
    // Present, XFixes, shared-memory pixmaps or (when `serverScales`) RENDER, or tells no frame.
    bool Open(const char* displayName, unsigned long window, const Mapping& map, bool serverScales);
    void Close();
    bool IsOpen() const { return state_ != nullptr; }
    const DisplayFrames& Frames() const { return frames_; }

    // Reads what the server told since the last time, without waiting: frames shown, buffers free.
    // False when the connection failed or the server refused a request: the queue is closed then.
    bool ReadNotices();
    // These framebuffer rectangles, shown at display frame `msc` (at once when that is past). False
    // when they cannot go (the queue is closed then, and the caller sends them another way).
    bool Queue(const std::vector<RECT>& rects, uint64_t msc);
    // Sends what was queued, and asks the server to report on it: the report is read at the next
    // ReadNotices.
    void Flush();
    // Stagings whose requests the server has not been seen to run.
    int InFlight() const;

private:
    struct State;
    struct Staging;
    Staging* FreeStaging();
    size_t MostStagings() const;
    bool AddStaging();
    bool Take(void* event);
    void AskForReport();
    bool WaitForNotice(int timeoutMs);

    DisplayFrames frames_;
    std::unique_ptr<State> state_;
};

}  // namespace platform::fltk
