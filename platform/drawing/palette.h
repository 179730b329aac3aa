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

inline constexpr BYTE PC_NOCOLLAPSE = 0x04;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}

extern "C" {
HPALETTE CreatePalette(const LOGPALETTE* logical);
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
// Entry at the smallest squared RGB distance; the lowest index wins a tie.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
BOOL DeletePalette(HPALETTE palette);
}

inline BOOL DeleteObject(HPALETTE palette) { return DeletePalette(palette); }

namespace platform {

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

// Red, green and blue of one entry of a colour table, whatever its record.
struct ColourValue {
    int red, green, blue;
};

// How much a difference in each colour counts in the nearest-colour search.
struct ColourWeights {
    long red = 1, green = 1, blue = 1;
};

// The entry of [first, end) nearest to (red, green, blue): the smallest weighted squared distance,
// the lowest index on a tie; `first` when the range is empty. `entryAt(k)` gives entry k's colour.
// The one search of the platform's palettes and of the image library.
template <typename EntryAt>
int NearestColour(int first, int end, ColourValue colour, EntryAt entryAt, ColourWeights weights = {}) {
    int best = first;
    long bestDistance = -1;
    for (int k = first; k < end; ++k) {
        const ColourValue e = entryAt(k);
        // The terms only add up: once a part reaches the best distance, the entry cannot win.
        const long dg = e.green - colour.green;
        long distance = dg * dg * weights.green;
        if (bestDistance >= 0 && distance >= bestDistance) continue;
        const long dr = e.red - colour.red;
        distance += dr * dr * weights.red;
        if (bestDistance >= 0 && distance >= bestDistance) continue;
        const long db = e.blue - colour.blue;
        distance += db * db * weights.blue;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    return best;
}

// Owns one palette; deletes it on destruction.
using Palette = Owner<HPALETTE, DeletePalette>;

}  // namespace platform
