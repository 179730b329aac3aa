// Device-context internals shared by the drawing and off-screen surface code.
#pragma once

#include "platform/drawing/gdi.h"

struct klvr_bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;       // 8-bit indices, top row first, stride = width rounded up to 4
    int stride = 0;
    uint32_t colours[256] = {};      // colour table as framebuffer pixels 0x00RRGGBB
};

struct klvr_dc {
    HWND window = nullptr;     // null for the screen or a memory DC
    bool memory = false;       // an off-screen DC
    HBITMAP bitmap = nullptr;  // selected bitmap of a memory DC
    HPALETTE palette = nullptr;
    int rop2 = R2_COPYPEN;
    int brush = 0;             // stock brush id
    int pen = BLACK_PEN;       // stock pen id
};

namespace platform {
klvr_dc* NewDc();
void FreeDc(klvr_dc* dc);
HBITMAP DefaultBitmap();
}  // namespace platform
