// PCX files: 8 bits in 1 or 3 planes, 1 bit in 1 or 4 planes, run-length coded lines.
#include <cstring>

#include "imagelib/byte_order.h"
#include "imagelib/truecolour.h"
#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

constexpr int kHeader = 128;
constexpr int kMaker = 10;  // first byte of every PCX file
constexpr long kPaletteTail = 769;  // the byte 12 and 768 bytes of colours end the file
constexpr int kPaletteMarker = 12;

enum class Layout { Index8, Rgb8, Planes4, Mono, Other };

Layout LayoutOf(int bits, int planes) {
    if (bits == 8 && planes == 1) return Layout::Index8;
    if (bits == 8 && planes == 3) return Layout::Rgb8;
    if (bits == 1 && planes == 4) return Layout::Planes4;
    if (bits == 1 && planes == 1) return Layout::Mono;
    return Layout::Other;
}

inline int Bit(const BYTE* line, int32_t x) { return (line[x / 8] >> (7 - x % 8)) & 1; }

// The fields of the 128-byte header the reader uses; the 16-colour table stays in `bytes`.
struct Header {
    BYTE bytes[kHeader];
    int bits;
    int planes;
    int32_t width;       // from the window corners; may be empty or inverted
    int32_t height;
    int32_t lineLength;  // bytes of one plane line
};

// False when the file is too short for a header or does not start as a PCX file does.
bool ReadHeader(std::FILE* file, Header& header) {
    const BYTE* b = header.bytes;
    if (std::fread(header.bytes, 1, sizeof header.bytes, file) != sizeof header.bytes || b[0] != kMaker) return false;
    header.bits = b[3];
    header.planes = b[65];
    header.width = int32_t(LittleEndian16(b + 8)) - int32_t(LittleEndian16(b + 4)) + 1;
    header.height = int32_t(LittleEndian16(b + 10)) - int32_t(LittleEndian16(b + 6)) + 1;
    header.lineLength = LittleEndian16(b + 66);
    return true;
}

// The image colours of each indexed layout: 256 trailing the file, black and white, or the header's 16. False when the trailing table cannot be read; the file is left at the
// first line.
bool ReadColours(std::FILE* file, const Header& header, Layout layout, Rgb* colours) {
    switch (layout) {
        case Layout::Index8: {
            BYTE tail[kPaletteTail];
            if (std::fseek(file, -kPaletteTail, SEEK_END) != 0) return false;
            if (std::fread(tail, 1, sizeof tail, file) != sizeof tail || tail[0] != kPaletteMarker) return false;
            for (int i = 0; i < 256; ++i) colours[i] = {tail[1 + 3 * i], tail[2 + 3 * i], tail[3 + 3 * i]};
            return std::fseek(file, kHeader, SEEK_SET) == 0;
        }
        case Layout::Mono:
            colours[1] = {255, 255, 255};
            return true;
        default: {
            const BYTE* table = header.bytes + 16;
            for (int i = 0; i < 16; ++i) colours[i] = {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
            return true;
        }
    }
}

// One row of colour indices from the plane lines of a 1-bit layout.
void CombinePlanes(Layout layout, const BYTE* p, int32_t length, int32_t w, BYTE* row) {
    switch (layout) {
        case Layout::Planes4:
            for (int32_t x = 0; x < w; ++x) {
                row[x] = BYTE(Bit(p, x) | Bit(p + length, x) << 1 | Bit(p + 2 * length, x) << 2 |
                              Bit(p + 3 * length, x) << 3);
            }
            break;
        default:
            for (int32_t x = 0; x < w; ++x) row[x] = BYTE(Bit(p, x));
            break;
    }
}

// The block with its spare row, one plane line, and for the combined layouts every plane line and
// one converted row (for 24 bits one row in the quantiser's order and one of its indices).
std::size_t MemoryOf(const Header& header, Layout layout) {
    const std::size_t w = std::size_t(header.width), h = std::size_t(header.height);
    const std::size_t line = std::size_t(header.lineLength);
    return w + w * h + line + std::size_t(header.planes) * line + (layout == Layout::Rgb8 ? 4 * w : w);
}

// A 24-bit picture (red, green and blue plane lines): its colours chosen by the quantiser from a
// first pass over the rows, then the rows again into the block.
int16_t ReadTruecolourRows(std::FILE* file, const Header& header, PixelBlock& block, const IMAGEREQUEST* request,
                           IMAGERESULT* result) {
    const int32_t w = header.width, length = header.lineLength;
    Buffer planeLines, rgb;
    if (!planeLines.Obtain(DWORD(3) * DWORD(length))) return IMG_NO_MEMORY;
    if (!rgb.Obtain(DWORD(w) * 3)) return IMG_NO_MEMORY;
    return QuantiseTwice(w, request, result, block, [&](auto take) -> int16_t {
        if (std::fseek(file, kHeader, SEEK_SET) != 0) return IMG_READ_ERROR;
        BYTE* p = planeLines.Data();
        for (int32_t i = 0; i < header.height; ++i) {
            for (int plane = 0; plane < 3; ++plane) {
                if (DecodePcxRun(file, p + plane * length, length) != length) return IMG_READ_ERROR;
            }
            BYTE* out = rgb.Data();
            for (int32_t x = 0; x < w; ++x, out += 3) {
                out[0] = p[x];
                out[1] = p[length + x];
                out[2] = p[2 * length + x];
            }
            take(rgb.Data(), std::size_t(i));
        }
        return IMG_OK;
    });
}

// Decodes every row into the locked pixel block. `line` holds one plane line.
int16_t ReadRows(std::FILE* file, const Header& header, Layout layout, BYTE* line, PixelBlock& block) {
    const int32_t w = header.width;
    const int32_t length = header.lineLength;
    Buffer planeLines, converted;
    if (layout != Layout::Index8) {
        if (!planeLines.Obtain(DWORD(header.planes) * DWORD(length))) return IMG_NO_MEMORY;
        if (!converted.Obtain(DWORD(w))) return IMG_NO_MEMORY;
    }
    for (int32_t i = 0; i < header.height; ++i) {
        BYTE* row = line;
        if (layout == Layout::Index8) {
            if (DecodePcxRun(file, line, length) != length) return IMG_READ_ERROR;
        } else {
            BYTE* p = planeLines.Data();
            for (int plane = 0; plane < header.planes; ++plane) {
                if (DecodePcxRun(file, p + plane * length, length) != length) return IMG_READ_ERROR;
            }
            row = converted.Data();
            CombinePlanes(layout, p, length, w, row);
        }
        RemapRow(row, std::size_t(w), state.texture);
        block.PutRow(row, std::size_t(w), std::size_t(i));
    }
    return IMG_OK;
}

}  // namespace

long DecodePcxRun(std::FILE* file, BYTE* line, long length) {
    long produced = 0;
    while (produced < length) {
        const int c = getc_unlocked(file);
        if (c == EOF) return produced;
        if (c >= 192) {
            const int value = getc_unlocked(file);
            if (value == EOF) return produced;
            const long count = c - 192;
            if (produced + count > length) return produced + count;
            std::memset(line + produced, value, std::size_t(count));
            produced += count;
        } else {
            line[produced++] = BYTE(c);
        }
    }
    return produced;
}

int16_t ReadPcx(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result) {
    std::memset(state.colours, 0, sizeof state.colours);
    Header header;
    if (!ReadHeader(file, header)) return IMG_READ_ERROR;
    const int32_t w = header.width;
    const int32_t h = header.height;
    const int32_t length = header.lineLength;
    result->nWidth = int16_t(w);
    result->nHeight = int16_t(h);
    // An empty or inverted window has nothing to store; a larger one than the 16-bit fields hold
    // cannot be handed over.
    if (w < 1 || h < 1) return IMG_READ_ERROR;
    if (w > kLargestSide || h > kLargestSide) return IMG_NO_MEMORY;
    // Held to the same budget as the decoded formats, before anything is allocated.
    const Layout layout = LayoutOf(header.bits, header.planes);
    if (MemoryOf(header, layout) + kWorkingSlack > kMemoryBudget) return IMG_NO_MEMORY;

    Buffer line;
    if (!line.Obtain(DWORD(length))) return IMG_NO_MEMORY;
    PixelBlock block;
    if (!block.Obtain(DWORD(w) + DWORD(w) * DWORD(h), std::size_t(w))) return IMG_NO_MEMORY;

    if (layout == Layout::Rgb8) {
        if (length < w) return IMG_READ_ERROR;
        const int16_t status = ReadTruecolourRows(file, header, block, request, result);
        if (status != IMG_OK) return status;
        result->hPixels = block.HandOver();
        return IMG_OK;
    }
    // Without a palette the file's colours are never read.
    if (request->bMakePalette && !ReadColours(file, header, layout, state.colours)) return IMG_READ_ERROR;
    if (!MakeColourTables(request, result)) return IMG_NO_MEMORY;
    if (layout == Layout::Other) return IMG_UNKNOWN_TYPE;
    // A line shorter than the picture's row would leave pixels that no byte of the file gives.
    const int32_t needed = header.bits == 8 ? w : (w + 7) / 8;
    if (length < needed) return IMG_READ_ERROR;

    const int16_t status = ReadRows(file, header, layout, line.Data(), block);
    if (status != IMG_OK) return status;
    result->hPixels = block.HandOver();
    return IMG_OK;
}

}  // namespace tylo
