/*
 * Keeps logical palettes as heap objects holding a copy of the caller's colour entries, and
 * answers size, range and nearest-colour queries on them. CreatePalette and DeletePalette keep a
 * shared count of live palettes in step. A second shared counter can make creation fail after a
 * set number of permitted calls.
 */
#include "platform/palette.h"

#include <atomic>
#include <new>
#include <vector>

struct klvr_palette {
    std::vector<PALETTEENTRY> entries;
};

namespace {
std::atomic<long> live_palettes{0};
std::atomic<long> creations_left{-1};

// A negative counter means no limit and stays as it is. After FailCreatePaletteAfter(2), two calls
// pass and later ones are refused until the counter is set again.
bool CreationAllowed() {
    long left = creations_left.load();
    if (left < 0) return true;
    if (left == 0) return false;
    creations_left.store(left - 1);
    return true;
}
}  // namespace

extern "C" HPALETTE CreatePalette(const LOGPALETTE* logical) {
    if (!logical || !CreationAllowed()) return nullptr;
    auto* palette = new (std::nothrow) klvr_palette;
    if (!palette) return nullptr;
    palette->entries.assign(logical->palPalEntry, logical->palPalEntry + logical->palNumEntries);
    ++live_palettes;
    return palette;
}

extern "C" UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!palette || !entries) return 0;
    const UINT size = UINT(palette->entries.size());
    if (start >= size) return 0;
    // start is below size here, so the subtraction cannot wrap: 16 entries with start 10 and count
    // 20 give 6.
    if (count > size - start) count = size - start;
    for (UINT i = 0; i < count; ++i) entries[i] = palette->entries[start + i];
    return count;
}

extern "C" UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
    if (!palette || palette->entries.empty()) return 0;
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    UINT best = 0;
    long best_distance = -1;
    for (UINT i = 0; i < palette->entries.size(); ++i) {
        const PALETTEENTRY& e = palette->entries[i];
        const long dr = e.peRed - r, dg = e.peGreen - g, db = e.peBlue - b;
        const long distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index among equally near colours.
        if (best_distance < 0 || distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

extern "C" BOOL DeletePalette(HPALETTE palette) {
    if (!palette) return 0;
    delete palette;
    --live_palettes;
    return 1;
}

namespace platform {

long LivePalettes() { return live_palettes.load(); }
void FailCreatePaletteAfter(long successes) { creations_left.store(successes); }
UINT PaletteSize(HPALETTE palette) { return palette ? UINT(palette->entries.size()) : 0; }

// LOGPALETTE already contains one entry, so only entries - 1 more are added. The header is filled
// in only if the allocation succeeded.
LogPalette::LogPalette(UINT entries)
    : storage_(new (std::nothrow) unsigned char[sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (entries ? entries - 1 : 0)]()) {
    if (storage_) {
        get()->palVersion = 0x300;
        get()->palNumEntries = WORD(entries);
    }
}

}  // namespace platform
