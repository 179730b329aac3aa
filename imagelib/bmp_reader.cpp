// Windows bitmap files: 1, 4, 8 and 24 bits per pixel, uncompressed.
#include <cstring>

#include "imagelib/byte_order.h"
#include "imagelib/truecolour.h"
#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;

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
        default:
            std::memcpy(out, in, std::size_t(w));
            break;
    }
}

// Blue, green, red in the file; red first for the quantiser.
void ConvertTruecolourRow(const BYTE* in, BYTE* out, int32_t w) {
    for (int32_t x = 0; x < w; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// The fields of the file and information headers the reader uses.
struct Header {
    uint32_t pixelOffset;
    uint32_t headerSize;
    int32_t width;   // as stored
    int32_t height;  // as stored: negative for a file that holds the top row first
    int bits;
    uint32_t compression;
};

// The picture as the reader lays it out.
struct Layout {
    int32_t w;
    int32_t h;
    int bits;
    bool topDown;
    int32_t rowLength;  // bytes of one file row
};

// Reads and checks the headers. The result's size holds the file's low 16 bits even when the load
// fails here, and the picture's once it passes.
int16_t ReadHeader(std::FILE* file, IMAGERESULT* result, Header& header, Layout& layout) {
    BYTE bytes[kFileHeader + kInfoHeader];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return IMG_READ_ERROR;
    if (bytes[0] != 'B' || bytes[1] != 'M') return IMG_NOT_BMP;
    header = {LittleEndian32(bytes + 10), LittleEndian32(bytes + 14), int32_t(LittleEndian32(bytes + 18)),
              int32_t(LittleEndian32(bytes + 22)), LittleEndian16(bytes + 28), LittleEndian32(bytes + 30)};
    result->nWidth = int16_t(header.width);
    result->nHeight = int16_t(header.height);
    const int bits = header.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return IMG_UNKNOWN_TYPE;
    // Run-length, bit-field and embedded-image data would read as noise.
    if (header.compression != 0) return IMG_UNKNOWN_TYPE;
    // A picture without pixels has no header that makes sense; one too large for the 16-bit
    // fields cannot be handed over.
    if (header.width <= 0 || header.height == 0) return IMG_READ_ERROR;
    const bool topDown = header.height < 0;
    const int64_t rows = topDown ? -int64_t(header.height) : int64_t(header.height);
    if (header.width > kLargestSide || rows > kLargestSide) return IMG_NO_MEMORY;
    layout = {header.width, int32_t(rows), bits, topDown, FileRowLength(header.width, bits)};
    result->nWidth = int16_t(layout.w);
    result->nHeight = int16_t(layout.h);
    return IMG_OK;
}

// The block with its spare row, one file row and one converted row (for 24 bits one row in the
// quantiser's order and one of its indices).
std::size_t MemoryOf(const Layout& layout) {
    const std::size_t w = std::size_t(layout.w), h = std::size_t(layout.h);
    return w + w * h + std::size_t(layout.rowLength) + (layout.bits == 24 ? 4 * w : w);
}

// The image colours of the indexed depths: the file's table for 4 and 8 bits, black and white for 1.
void ReadColourTable(std::FILE* file, const Header& header, int bits, Rgb* colours) {
    std::memset(colours, 0, 256 * sizeof(Rgb));
    colours[1] = {255, 255, 255};
    if (bits == 4 || bits == 8) {
        // The colour table follows the information header, whatever its length.
        const long tableOffset = header.headerSize > uint32_t(kInfoHeader) ? long(kFileHeader) + long(header.headerSize)
                                                                          : long(kFileHeader + kInfoHeader);
        BYTE table[256 * 4] = {};
        const int entries = 1 << bits;
        // Entries past the end of a short file stay black.
        if (std::fseek(file, tableOffset, SEEK_SET) == 0) {
            [[maybe_unused]] const std::size_t held = std::fread(table, 4, std::size_t(entries), file);
        }
        for (int i = 0; i < entries; ++i) colours[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i]};
    }
}

// Reads every file row from the pixel data into the block, bottom row first unless stored top down.
int16_t ReadRows(std::FILE* file, uint32_t pixelOffset, const Layout& layout, PixelBlock& block) {
    Buffer fileRow;
    if (!fileRow.Obtain(DWORD(layout.rowLength))) return IMG_NO_MEMORY;
    if (!block.Obtain(DWORD(layout.w) + DWORD(layout.w) * DWORD(layout.h), std::size_t(layout.w))) return IMG_NO_MEMORY;
    if (std::fseek(file, long(pixelOffset), SEEK_SET) != 0) return IMG_READ_ERROR;
    Buffer converted;
    if (!converted.Obtain(DWORD(layout.w))) return IMG_NO_MEMORY;

    const std::size_t rowLength = std::size_t(layout.rowLength), w = std::size_t(layout.w);
    for (int32_t i = 0; i < layout.h; ++i) {
        if (std::fread(fileRow.Data(), 1, rowLength, file) != rowLength) return IMG_READ_ERROR;
        ConvertRow(fileRow.Data(), converted.Data(), layout.w, layout.bits);
        RemapRow(converted.Data(), w, state.texture);
        block.PutRow(converted.Data(), w, std::size_t(layout.topDown ? i : layout.h - 1 - i));
    }
    return IMG_OK;
}

// A 24-bit picture: its colours chosen by the quantiser from a first pass over the rows, then the
// rows again into the block.
int16_t ReadTruecolourRows(std::FILE* file, uint32_t pixelOffset, const Layout& layout, PixelBlock& block,
                           const IMAGEREQUEST* request, IMAGERESULT* result) {
    Buffer fileRow;
    if (!fileRow.Obtain(DWORD(layout.rowLength))) return IMG_NO_MEMORY;
    if (!block.Obtain(DWORD(layout.w) + DWORD(layout.w) * DWORD(layout.h), std::size_t(layout.w))) return IMG_NO_MEMORY;
    Buffer rgb;
    if (!rgb.Obtain(DWORD(layout.w) * 3)) return IMG_NO_MEMORY;
    const std::size_t rowLength = std::size_t(layout.rowLength);
    return QuantiseTwice(layout.w, request, result, block, [&](auto take) -> int16_t {
        if (std::fseek(file, long(pixelOffset), SEEK_SET) != 0) return IMG_READ_ERROR;
        for (int32_t i = 0; i < layout.h; ++i) {
            if (std::fread(fileRow.Data(), 1, rowLength, file) != rowLength) return IMG_READ_ERROR;
            ConvertTruecolourRow(fileRow.Data(), rgb.Data(), layout.w);
            take(rgb.Data(), std::size_t(layout.topDown ? i : layout.h - 1 - i));
        }
        return IMG_OK;
    });
}

}  // namespace

int16_t ReadBmp(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result) {
    Header header;
    Layout layout;
    const int16_t status = ReadHeader(file, result, header, layout);
    if (status != IMG_OK) return status;
    // Held to the same budget as the decoded formats, before anything is allocated.
    if (MemoryOf(layout) + kWorkingSlack > kMemoryBudget) return IMG_NO_MEMORY;

    PixelBlock block;
    int16_t rows = IMG_OK;
    if (layout.bits == 24) {
        rows = ReadTruecolourRows(file, header.pixelOffset, layout, block, request, result);
    } else {
        ReadColourTable(file, header, layout.bits, state.colours);
        if (!MakeColourTables(request, result)) return IMG_NO_MEMORY;
        rows = ReadRows(file, header.pixelOffset, layout, block);
    }
    if (rows != IMG_OK) return rows;
    result->hPixels = block.HandOver();
    return IMG_OK;
}

}  // namespace tylo
