// Windows bitmap files: 1, 4, 8 and 24 bits per pixel, uncompressed.
#include <cstring>

#include "imagelib/byte_order.h"
#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr long kLargestSide = 32767;  // nWidth and nHeight are 16-bit signed

// Bytes of one file row: the pixel bits rounded up to whole 32-bit words.
int32_t FileRowLength(int32_t w, int bits) {
    int32_t bytes = 0;
    switch (bits) {
        case 1: bytes = (w + 7) / 8; break;
        case 4: bytes = (w + 7) / 8 * 4; break;
        case 8: bytes = w; break;
        default: bytes = 3 * w; break;
    }
    return (bytes + 3) / 4 * 4;
}

void ConvertRow(const BYTE* in, BYTE* out, int32_t w, int bits) {
    switch (bits) {
        case 1:
            for (int32_t x = 0; x < w; ++x) out[x] = BYTE((in[x / 8] >> (7 - x % 8)) & 1);
            break;
        case 4:
            for (int32_t x = 0; x < w; ++x) out[x] = BYTE(x % 2 ? in[x / 2] & 0x0F : in[x / 2] >> 4);
            break;
        case 8:
            std::memcpy(out, in, std::size_t(w));
            break;
        default:
            for (int32_t x = 0; x < w; ++x) out[x] = GreyOf(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
            break;
    }
}

}  // namespace

int16_t ReadBmp(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result) {
    std::memset(state.colours, 0, sizeof state.colours);
    state.colours[1] = {255, 255, 255};

    BYTE header[kFileHeader + kInfoHeader];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) return IMG_READ_ERROR;
    if (header[0] != 'B' || header[1] != 'M') return IMG_NOT_BMP;

    const uint32_t pixelOffset = LittleEndian32(header + 10);
    const uint32_t headerSize = LittleEndian32(header + 14);
    const int32_t width = int32_t(LittleEndian32(header + 18));
    const int32_t height = int32_t(LittleEndian32(header + 22));
    const int bits = LittleEndian16(header + 28);
    const uint32_t compression = LittleEndian32(header + 30);
    // The fields hold the file's low 16 bits even when the load fails below.
    result->nWidth = int16_t(width);
    result->nHeight = int16_t(height);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return IMG_UNKNOWN_TYPE;
    // Run-length, bit-field and embedded-image data would read as noise.
    if (compression != 0) return IMG_UNKNOWN_TYPE;
    // A picture without pixels has no header that makes sense; one too large for the 16-bit
    // fields cannot be handed over.
    if (width <= 0 || height == 0) return IMG_READ_ERROR;
    const bool topDown = height < 0;
    const int64_t rows = topDown ? -int64_t(height) : int64_t(height);
    if (width > kLargestSide || rows > kLargestSide) return IMG_NO_MEMORY;

    const int32_t w = width, h = int32_t(rows);
    state.width = w;
    state.height = h;
    state.bitsPerPixel = int16_t(bits);
    state.rowLength = FileRowLength(w, bits);
    state.rowStride = int16_t(w);
    result->nWidth = int16_t(w);
    result->nHeight = int16_t(h);

    if (bits == 4 || bits == 8) {
        // The colour table follows the information header, whatever its length.
        const long tableOffset = headerSize > uint32_t(kInfoHeader) ? long(kFileHeader) + long(headerSize)
                                                                   : long(kFileHeader + kInfoHeader);
        BYTE table[256 * 4] = {};
        const int entries = 1 << bits;
        // Entries past the end of a short file stay black.
        if (std::fseek(file, tableOffset, SEEK_SET) == 0) {
            [[maybe_unused]] const std::size_t held = std::fread(table, 4, std::size_t(entries), file);
        }
        for (int i = 0; i < entries; ++i) state.colours[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i]};
    } else if (bits == 24) {
        for (int i = 0; i < 256; ++i) state.colours[i] = {BYTE(i), BYTE(i), BYTE(i)};
    }

    if (!MakeColourTables(request, result)) return IMG_NO_MEMORY;

    Buffer fileRow;
    if (!fileRow.Obtain(DWORD(state.rowLength))) return IMG_NO_MEMORY;
    PixelBlock block;
    if (!block.Obtain(DWORD(w) + DWORD(w) * DWORD(h))) return IMG_NO_MEMORY;
    if (std::fseek(file, long(pixelOffset), SEEK_SET) != 0) return IMG_READ_ERROR;
    Buffer converted;
    if (!converted.Obtain(DWORD(w))) return IMG_NO_MEMORY;

    for (int32_t i = 0; i < h; ++i) {
        if (std::fread(fileRow.Data(), 1, std::size_t(state.rowLength), file) != std::size_t(state.rowLength)) {
            return IMG_READ_ERROR;
        }
        ConvertRow(fileRow.Data(), converted.Data(), w, bits);
        RemapRow(converted.Data(), std::size_t(w), state.fold);
        PutRow(converted.Data(), std::size_t(w), std::size_t(topDown ? i : h - 1 - i));
    }
    result->hPixels = block.HandOver();
    return IMG_OK;
}

}  // namespace tylo
