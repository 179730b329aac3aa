// PCX files: 8 bits in 1 or 3 planes, 1 bit in 1 or 4 planes, run-length coded lines.
#include <cstring>

#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

constexpr int kHeader = 128;
constexpr long kPaletteTail = 769;  // the byte 12 and 768 bytes of colours end the file
constexpr int kPaletteMarker = 12;
constexpr long kLargestSide = 32767;

uint16_t Word(const BYTE* p) { return uint16_t(p[0] | (p[1] << 8)); }

enum class Layout { Index8, Rgb8, Planes4, Mono, Other };

Layout LayoutOf(int bits, int planes) {
    if (bits == 8 && planes == 1) return Layout::Index8;
    if (bits == 8 && planes == 3) return Layout::Rgb8;
    if (bits == 1 && planes == 4) return Layout::Planes4;
    if (bits == 1 && planes == 1) return Layout::Mono;
    return Layout::Other;
}

inline int Bit(const BYTE* line, int32_t x) { return (line[x / 8] >> (7 - x % 8)) & 1; }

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
    BYTE header[kHeader];
    if (std::fread(header, 1, sizeof header, file) != sizeof header || header[0] != 10) return IMG_READ_ERROR;

    const int bits = header[3];
    const int planes = header[65];
    const int32_t w = int32_t(Word(header + 8)) - int32_t(Word(header + 4)) + 1;
    const int32_t h = int32_t(Word(header + 10)) - int32_t(Word(header + 6)) + 1;
    const int32_t length = Word(header + 66);
    result->nWidth = int16_t(w);
    result->nHeight = int16_t(h);
    // An empty or inverted window has nothing to store; a larger one than the 16-bit fields hold
    // cannot be handed over.
    if (w < 1 || h < 1) return IMG_READ_ERROR;
    if (w > kLargestSide || h > kLargestSide) return IMG_NO_MEMORY;
    state.width = w;
    state.height = h;
    state.rowLength = length;
    state.bitsPerPixel = int16_t(bits);
    state.rowStride = int16_t(w);
    result->nWidth = int16_t(w);
    result->nHeight = int16_t(h);

    Buffer line;
    if (!line.Obtain(DWORD(length))) return IMG_NO_MEMORY;
    PixelBlock block;
    if (!block.Obtain(DWORD(w) + DWORD(w) * DWORD(h))) return IMG_NO_MEMORY;

    const Layout layout = LayoutOf(bits, planes);
    if (request->bMakePalette) {
        switch (layout) {
            case Layout::Index8: {
                BYTE tail[kPaletteTail];
                if (std::fseek(file, -kPaletteTail, SEEK_END) != 0) return IMG_READ_ERROR;
                if (std::fread(tail, 1, sizeof tail, file) != sizeof tail || tail[0] != kPaletteMarker) {
                    return IMG_READ_ERROR;
                }
                for (int i = 0; i < 256; ++i) state.colours[i] = {tail[1 + 3 * i], tail[2 + 3 * i], tail[3 + 3 * i]};
                if (std::fseek(file, kHeader, SEEK_SET) != 0) return IMG_READ_ERROR;
                break;
            }
            case Layout::Rgb8:
                for (int i = 0; i < 256; ++i) state.colours[i] = {BYTE(i), BYTE(i), BYTE(i)};
                break;
            case Layout::Mono:
                state.colours[1] = {255, 255, 255};
                break;
            default:
                for (int i = 0; i < 16; ++i) state.colours[i] = {header[16 + 3 * i], header[17 + 3 * i], header[18 + 3 * i]};
                break;
        }
        if (!MakeImagePalette(state.colours, state.fold, result)) return IMG_NO_MEMORY;
    } else {
        MakeFoldWithoutPalette(state.colours, state.fold);
    }
    if (layout == Layout::Other) return IMG_UNKNOWN_TYPE;
    // A line shorter than the picture's row would leave pixels that no byte of the file gives.
    const int32_t needed = bits == 8 ? w : (w + 7) / 8;
    if (length < needed) return IMG_READ_ERROR;

    Buffer planeLines, converted;
    if (layout != Layout::Index8) {
        if (!planeLines.Obtain(DWORD(planes) * DWORD(length))) return IMG_NO_MEMORY;
        if (!converted.Obtain(DWORD(w))) return IMG_NO_MEMORY;
    }

    for (int32_t i = 0; i < h; ++i) {
        BYTE* row = line.data();
        if (layout == Layout::Index8) {
            if (DecodePcxRun(file, line.data(), length) != length) return IMG_READ_ERROR;
        } else {
            BYTE* p = planeLines.data();
            for (int plane = 0; plane < planes; ++plane) {
                if (DecodePcxRun(file, p + plane * length, length) != length) return IMG_READ_ERROR;
            }
            row = converted.data();
            switch (layout) {
                case Layout::Rgb8:
                    for (int32_t x = 0; x < w; ++x) row[x] = GreyOf(p[x], p[length + x], p[2 * length + x]);
                    break;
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
        RemapRow(row, std::size_t(w), state.fold);
        PutRow(row, std::size_t(w), std::size_t(i));
    }
    result->hPixels = block.HandOver();
    return IMG_OK;
}

}  // namespace tylo
