// Writes an uncompressed 8-bit Windows bitmap, bottom row first as the format stores it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tools {

struct BmpColour {
    uint8_t red, green, blue;
};
using BmpColourTable = std::array<BmpColour, 256>;

// `pixels` holds `height` rows of `width` bytes, top row first. `coloursUsed` goes into the header.
inline bool WriteBmp8(const char* path, const uint8_t* pixels, int width, int height, const BmpColourTable& table,
                      uint32_t coloursUsed) {
    // Rows are padded to a multiple of four bytes, as the format requires: width 5 gives (5 + 3) /
    // 4 * 4 = 8.
    const uint32_t rowBytes = (uint32_t(width) + 3) / 4 * 4;
    // File header, info header and a full table of four-byte entries: 1078 bytes. All 256 entries
    // are written whatever `coloursUsed` says, so the offset is fixed.
    const uint32_t offset = 14 + 40 + 256 * 4;
    const uint32_t imageBytes = rowBytes * uint32_t(height);
    std::vector<uint8_t> out;
    out.reserve(offset + imageBytes);
    auto put16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // Low half first, so the file is little-endian on every host.
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    put32(offset + imageBytes);
    put32(0);
    put32(offset);
    put32(40);
    put32(uint32_t(width));
    // A positive height tells readers that the bottom row comes first, which the row loop below
    // must match.
    put32(uint32_t(height));
    put16(1);
    put16(8);
    put32(0);
    put32(imageBytes);
    put32(2835);  // 72 dots per inch
    put32(2835);
    put32(coloursUsed);
    put32(0);
    for (const BmpColour& c : table) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        out.push_back(0);
    }
    for (int y = height - 1; y >= 0; --y) {
        const uint8_t* row = pixels + std::size_t(y) * std::size_t(width);
        out.insert(out.end(), row, row + width);
        // Adds the zero padding, none to three bytes; a row of width 5 gets 3.
        out.resize(out.size() + (rowBytes - uint32_t(width)), 0);
    }
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Closing comes first in the expression so that it happens even after a short write; buffered
    // bytes may fail only then.
    return std::fclose(f) == 0 && written;
}

}  // namespace tools
