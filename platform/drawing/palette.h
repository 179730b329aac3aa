// Logical palettes, as the old desktop platform had them.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/runtime/handles.h"
#include "platform/runtime/owner.h"

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

inline constexpr BYTE PC_RESERVED = 0x01;
inline constexpr BYTE PC_EXPLICIT = 0x02;
inline constexpr BYTE PC_NOCOLLAPSE = 0x04;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

extern "C" {
HPALETTE CreatePalette(const LOGPALETTE* logical);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
// Entry at the smallest squared RGB distance; the lowest index wins a tie.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
BOOL DeletePalette(HPALETTE palette);
}

inline BOOL DeleteObject(HPALETTE palette) { return DeletePalette(palette); }

namespace platform {

// Number of palettes created and not yet deleted.
long LivePalettes();

// Number of entries a palette holds (0 for no palette).
UINT PaletteSize(HPALETTE palette);

// A LOGPALETTE with room for `entries` entries, on the heap.
class LogPalette {
public:
    explicit LogPalette(UINT entries);
    LOGPALETTE* get() { return reinterpret_cast<LOGPALETTE*>(storage_.get()); }
    PALETTEENTRY& operator[](std::size_t i) { return get()->palPalEntry[i]; }
    explicit operator bool() const { return storage_ != nullptr; }

private:
    std::unique_ptr<unsigned char[]> storage_;
};

// Owns one palette; deletes it on destruction.
using Palette = Owner<HPALETTE, DeletePalette>;

}  // namespace platform
