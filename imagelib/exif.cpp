#include "imagelib/exif.h"

#include <cstring>

#include "imagelib/byte_order.h"

namespace tylo {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// Reads the TIFF numbers of either byte order; every read is checked against the end first.
struct Tiff {
    const uint8_t* data;
    std::size_t size;
    bool bigEndian;

    bool Read16(std::size_t at, uint16_t& out) const {
        if (at > size || size - at < 2) return false;
        out = bigEndian ? BigEndian16(data + at) : LittleEndian16(data + at);
        return true;
    }
    bool Read32(std::size_t at, uint32_t& out) const {
        if (at > size || size - at < 4) return false;
        out = bigEndian ? BigEndian32(data + at) : LittleEndian32(data + at);
        return true;
    }
};

}  // namespace

int ExifOrientation(const uint8_t* data, std::size_t size) {
    static constexpr uint8_t kSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (!data || size < sizeof kSignature + 8 || std::memcmp(data, kSignature, sizeof kSignature) != 0) return 1;
    Tiff tiff{data + sizeof kSignature, size - sizeof kSignature, false};
    if (tiff.data[0] == 'M' && tiff.data[1] == 'M') {
        tiff.bigEndian = true;
    } else if (!(tiff.data[0] == 'I' && tiff.data[1] == 'I')) {
        return 1;
    }
    uint16_t magic = 0;
    uint32_t ifd = 0;
    if (!tiff.Read16(2, magic) || magic != 42 || !tiff.Read32(4, ifd)) return 1;
    uint16_t count = 0;
    if (!tiff.Read16(ifd, count)) return 1;
    // A directory that claims more entries than the block holds is not to be trusted at all.
    if (std::size_t(count) * 12 > tiff.size - std::size_t(ifd) - 2) return 1;
    // Only the first directory (the main picture's) holds the orientation that counts.
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        uint16_t tag = 0, type = 0, shortValue = 0;
        uint32_t values = 0, longValue = 0;
        if (!tiff.Read16(entry, tag) || !tiff.Read16(entry + 2, type) || !tiff.Read32(entry + 4, values) ||
            !tiff.Read16(entry + 8, shortValue) || !tiff.Read32(entry + 8, longValue))
            return 1;
        if (tag != kOrientationTag) continue;
        // The standard says SHORT; some cameras and editors write a LONG.
        const uint32_t value = type == kTypeShort ? shortValue : type == kTypeLong ? longValue : 0;
        if (values != 1 || value < 1 || value > 8) return 1;
        return int(value);
    }
    return 1;
}

std::ptrdiff_t Orientation::Start(long y, long width, long height, long stride) const {
    const std::ptrdiff_t s = stride, w = width, h = height, r = y;
    switch (value) {
        case 2: return r * s + (w - 1);                 // mirrored left to right
        case 3: return (h - 1 - r) * s + (w - 1);       // turned half round
        case 4: return (h - 1 - r) * s;                 // mirrored top to bottom
        case 5: return r;                               // mirrored along the main diagonal
        case 6: return h - 1 - r;                       // to be turned a quarter clockwise
        case 7: return (w - 1) * s + (h - 1 - r);       // mirrored along the other diagonal
        case 8: return (w - 1) * s + r;                 // to be turned a quarter anticlockwise
        default: return r * s;
    }
}

std::ptrdiff_t Orientation::Step(long stride) const {
    switch (value) {
        case 2:
        case 3: return -1;
        case 5:
        case 6: return stride;
        case 7:
        case 8: return -std::ptrdiff_t(stride);
        default: return 1;
    }
}

}  // namespace tylo
