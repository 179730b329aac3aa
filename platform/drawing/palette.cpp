/*
 * Keeps logical palettes as heap objects, each owning a copy of its entries, and answers reads and
 * nearest-colour queries on them. CreatePalette asks the ledger first and counts a palette only
 * once it exists; DeletePalette takes it off again, so the live count follows the handles. A null
 * palette gives 0 throughout.
 */
#include "platform/drawing/palette.h"

#include <new>
#include <vector>

#include "platform/runtime/resource_ledger.h"
#include "platform/runtime/test_hooks.h"

struct klvr_palette {
    std::vector<PALETTEENTRY> entries;
};

namespace {

platform::ResourceLedger& Palettes() { return platform::LedgerOf(platform::Resource::Palette); }

constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

}  // namespace

extern "C" HPALETTE CreatePalette(const LOGPALETTE* logical) {
    if (!logical || !Palettes().MayCreate()) return nullptr;
    auto* palette = new (std::nothrow) klvr_palette;
    if (!palette) return nullptr;
    // Reads palNumEntries entries on from the one-element array, so the caller's block must really
    // hold that many.
    palette->entries.assign(logical->palPalEntry, logical->palPalEntry + logical->palNumEntries);
    Palettes().Created();
    return palette;
}

extern "C" UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    if (!palette || !entries) return 0;
    const UINT size = UINT(palette->entries.size());
    if (start >= size) return 0;
    // start < size holds here, so the subtraction cannot wrap: 16 entries, start 10 and count 20
    // give 6.
    if (count > size - start) count = size - start;
    for (UINT i = 0; i < count; ++i) entries[i] = palette->entries[start + i];
    return count;
}

extern "C" UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour) {
    if (!palette) return 0;
    const std::vector<PALETTEENTRY>& entries = palette->entries;
    // An empty palette also gives 0, the same answer as a match on entry 0.
    return UINT(platform::NearestColour(0, int(entries.size()), {GetRValue(colour), GetGValue(colour), GetBValue(colour)},
                                        [&entries](int k) -> platform::ColourValue {
                                            return {entries[std::size_t(k)].peRed, entries[std::size_t(k)].peGreen,
                                                    entries[std::size_t(k)].peBlue};
                                        }));
}

extern "C" BOOL DeletePalette(HPALETTE palette) {
    if (!palette) return 0;
    delete palette;
    Palettes().Freed();
    return 1;
}

namespace platform {

long LivePalettes() { return Palettes().Live(); }
UINT PaletteSize(HPALETTE palette) { return palette ? UINT(palette->entries.size()) : 0; }

// LOGPALETTE already contains one entry, so 16 entries add room for 15. The trailing () zeroes the
// block; if allocation fails the header is skipped, so test the object before using get().
LogPalette::LogPalette(UINT entries)
    : storage_(new (std::nothrow) unsigned char[sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * (entries ? entries - 1 : 0)]()) {
    if (storage_) {
        get()->palVersion = 0x300;
        get()->palNumEntries = WORD(entries);
    }
}

}  // namespace platform
