// Truecolour pictures through the quantiser: read twice (the BMP and PCX readers, so that only one
// row of the picture is held at a time), or decoded whole by a library first.
#pragma once

#include <cstring>
#include <new>

#include "imagelib/quantiser.h"
#include "imagelib/tylo_internal.h"

namespace tylo {

// `readRows(take)` reads the rows from the first one in the file, calls take(rgb, r) for each (3 bytes
// a pixel, red first; r the row's number) and gives a result code. It runs twice: once for the
// quantiser's histogram and once to store the rows through storeRow(texture indices, r); between the
// two the colours are chosen and the colour tables made. `w` pixels a row.
template <typename ReadRows, typename StoreRow>
int16_t QuantiseTwiceStoring(int32_t w, const IMAGEREQUEST* request, IMAGERESULT* result, ReadRows readRows,
                             StoreRow storeRow) {
    const std::size_t pixels = std::size_t(w);
    // The quantiser's tables come from the C++ heap: running short there is running short too.
    try {
        Quantiser quantiser(kPaletteEntries);
        const int16_t counted = readRows([&](const BYTE* rgb, std::size_t) { quantiser.AddRow(rgb, pixels); });
        if (counted != IMG_OK) return counted;
        const int colours = quantiser.ChooseColours();
        std::memset(state.colours, 0, sizeof state.colours);
        for (int k = 0; k < colours; ++k) {
            const QuantColour& c = quantiser.Colours()[std::size_t(k)];
            state.colours[k] = {c.red, c.green, c.blue};
        }
        if (!MakeColourTables(request, result)) return IMG_NO_MEMORY;
        Buffer indices;
        if (!indices.Obtain(DWORD(pixels))) return IMG_NO_MEMORY;
        return readRows([&](const BYTE* rgb, std::size_t r) {
            quantiser.MapRow(rgb, pixels, indices.Data());
            RemapRow(indices.Data(), pixels, state.texture);
            storeRow(indices.Data(), r);
        });
    } catch (const std::bad_alloc&) {
        return IMG_NO_MEMORY;
    }
}

// The rows stored as they come, row r at block row r.
template <typename ReadRows>
int16_t QuantiseTwice(int32_t w, const IMAGEREQUEST* request, IMAGERESULT* result, PixelBlock& block,
                      ReadRows readRows) {
    return QuantiseTwiceStoring(w, request, result, readRows,
                                [&block, w](const BYTE* indices, std::size_t r) { block.PutRow(indices, std::size_t(w), r); });
}

// `count` RGBA pixels whose colours already show as on black (premultiplied alpha) as RGB.
inline void RgbOfPremultiplied(const BYTE* rgba, long count, BYTE* rgb) {
    for (long x = 0; x < count; ++x, rgba += 4, rgb += 3) std::memcpy(rgb, rgba, 3);
}

// A picture decoded whole, width x height, into a new block of w x h (its upright size, padded),
// turned upright by `turn`, and handed over in `result`: rgbRow(y, out) writes row y into `out` as
// RGB (3 bytes a pixel), once for each of the two passes.
template <typename RgbRow>
int16_t QuantiseUpright(long width, long height, long w, long h, const Orientation& turn, const IMAGEREQUEST* request,
                        IMAGERESULT* result, RgbRow rgbRow) {
    SetPaddedSize(int32_t(w), int32_t(h), result);
    PixelBlock block;
    if (!block.ObtainCleared(DWORD(w) * DWORD(h), std::size_t(w))) return IMG_NO_MEMORY;
    Buffer rgb;
    if (!rgb.Obtain(DWORD(width) * 3)) return IMG_NO_MEMORY;
    const int16_t code = QuantiseTwiceStoring(
        int32_t(width), request, result,
        [&](auto take) -> int16_t {
            for (long y = 0; y < height; ++y) {
                rgbRow(y, rgb.Data());
                take(rgb.Data(), std::size_t(y));
            }
            return IMG_OK;
        },
        [&](const BYTE* indices, std::size_t r) { block.PutUprightRow(indices, width, height, r, turn); });
    if (code != IMG_OK) return code;
    result->hPixels = block.HandOver();
    return IMG_OK;
}

}  // namespace tylo
