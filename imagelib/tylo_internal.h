// Shared state and colour handling of the readers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "imagelib/exif.h"
#include "imagelib/tylo.h"
#include "platform/runtime/memory.h"

namespace tylo {

struct Rgb {
    BYTE red;
    BYTE green;
    BYTE blue;
};

inline constexpr int kPaletteEntries = 236;  // indices 10 to 245; the 20 static colours stay free
inline constexpr int kFoldEntries = 20;      // image colours 236 to 255
inline constexpr int kFirstTextureIndex = 10;
// A block's sides: nWidth and nHeight are 16-bit signed.
inline constexpr long kLargestSide = 32767;

// Working memory a load may take, the pixel block included: photos bigger than this are read at a
// reduced size.
inline constexpr std::size_t kMemoryBudget = std::size_t(256) << 20;
// Rows, tables and the decoder's own records besides the large buffers.
inline constexpr std::size_t kWorkingSlack = std::size_t(4) << 20;

// The least of the reductions 1, 2, 4 and 8 (each side divided by it) at which a load fits `budget`:
// `bytesAt(d)` gives the bytes the load takes at d besides kWorkingSlack, 0 when the block's sides do
// not fit at d. 0 when none fits.
template <typename BytesAt>
unsigned LeastReductionWithin(std::size_t budget, BytesAt bytesAt) {
    for (unsigned d : {1u, 2u, 4u, 8u}) {
        const std::size_t bytes = bytesAt(d);
        if (bytes && bytes + kWorkingSlack <= budget) return d;
    }
    return 0;
}

// The block of a decoded picture is padded to whole 4-pixel groups across and an even number of rows.
inline long PaddedWidth(long width) { return width % 4 ? width + 4 - width % 4 : width; }
inline long EvenHeight(long height) { return height % 2 ? height + 1 : height; }

// Everything the library keeps: zero when the library is loaded. Loads are serialised, so one
// load at a time owns the colour tables.
struct LibraryState {
    int16_t initialised;
    int16_t filterForm;
    // The image colours of the load in progress, the texture indices of colours 236 to 255, and the
    // texture index of every image colour.
    Rgb colours[256];
    BYTE fold[kFoldEntries];
    BYTE texture[256];
};

extern LibraryState state;

// Builds result->hPalette from the colour table and fills the fold table; false when short of memory.
bool MakeImagePalette(const Rgb* colours, BYTE* fold, IMAGERESULT* result);
// The fold table when no palette is asked for: the same nearest colours, found without a palette.
void MakeFoldWithoutPalette(const Rgb* colours, BYTE* fold);
// From state.colours: the palette and the fold when the request asks for a palette, else the fold
// alone; then state.texture. False when short of memory.
bool MakeColourTables(const IMAGEREQUEST* request, IMAGERESULT* result);
// Image colour indices to texture indices through a table such as state.texture, in place.
void RemapRow(BYTE* row, std::size_t count, const BYTE* texture);
// The size of a padded block (PaddedWidth x EvenHeight) in the result; nHeight leaves out the last two
// rows.
void SetPaddedSize(int32_t width, int32_t height, IMAGERESULT* result);

// Readers: the file is open in binary mode; the caller closes it.
int16_t ReadBmp(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result);
int16_t ReadPcx(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result);
int16_t ReadJpeg(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result);
int16_t ReadPng(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result);
int16_t ReadWebp(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result);
int16_t ReadTiff(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result);
int16_t ReadAvif(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result);
// In builds with HEIC/HEIF (KLVR_HEIF).
int16_t ReadHeif(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result);

// Decodes one PCX plane line of `length` bytes; gives the number of bytes it produced (not `length`
// when the file ends early or a run would pass the end of the line; nothing is written past it).
long DecodePcxRun(std::FILE* file, BYTE* line, long length);

// The pixel block of a load: locked while it is filled, unlocked and freed unless handed over. Its
// rows are `stride` bytes apart.
class PixelBlock {
public:
    PixelBlock() = default;
    PixelBlock(const PixelBlock&) = delete;
    PixelBlock& operator=(const PixelBlock&) = delete;
    ~PixelBlock() {
        if (base_) GlobalUnlock(block_.get());
    }
    bool Obtain(DWORD bytes, std::size_t stride) {
        block_ = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, bytes);
        if (!block_) return false;
        base_ = static_cast<BYTE*>(GlobalLock(block_.get()));
        stride_ = stride;
        return base_ != nullptr;
    }
    // Obtain, and every byte cleared.
    bool ObtainCleared(DWORD bytes, std::size_t stride) {
        if (!Obtain(bytes, stride)) return false;
        std::memset(base_, 0, bytes);
        return true;
    }
    // Copies count bytes to row r.
    void PutRow(const BYTE* row, std::size_t count, std::size_t r) { std::memcpy(base_ + r * stride_, row, count); }
    // Row r of a stored picture of width x height, where its upright form (`turn`) has it.
    void PutUprightRow(const BYTE* row, long width, long height, std::size_t r, const Orientation& turn) {
        if (turn.value <= 1) {
            PutRow(row, std::size_t(width), r);
            return;
        }
        BYTE* at = base_ + turn.Start(long(r), width, height, long(stride_));
        const std::ptrdiff_t step = turn.Step(long(stride_));
        for (long x = 0; x < width; ++x, at += step) *at = row[x];
    }
    BYTE* Base() const { return base_; }
    HGLOBAL HandOver() {
        GlobalUnlock(block_.get());
        base_ = nullptr;
        return block_.release();
    }

private:
    platform::GlobalBlock block_;
    BYTE* base_ = nullptr;
    std::size_t stride_ = 0;
};

// A working buffer of the readers, from the same movable memory.
class Buffer {
public:
    bool Obtain(DWORD bytes) {
        block_ = platform::GlobalBlock::Allocate(GMEM_MOVEABLE, bytes);
        data_ = block_.as<BYTE>();
        return data_ != nullptr;
    }
    BYTE* Data() const { return data_; }

private:
    platform::GlobalBlock block_;
    BYTE* data_ = nullptr;
};

// The whole of `file` from its start in `data`, `size` bytes, for the decoders that read from memory.
// It is held while the picture is decoded, so a file that alone passes the budget is refused
// (IMG_NO_MEMORY), as is a buffer that cannot be had; one that cannot be read or is empty gives
// IMG_READ_ERROR.
inline int16_t HoldWholeFile(std::FILE* file, Buffer& data, std::size_t& size) {
    if (std::fseek(file, 0, SEEK_END) != 0) return IMG_READ_ERROR;
    const long length = std::ftell(file);
    if (length <= 0 || std::fseek(file, 0, SEEK_SET) != 0) return IMG_READ_ERROR;
    if (std::size_t(length) + kWorkingSlack > kMemoryBudget) return IMG_NO_MEMORY;
    if (!data.Obtain(DWORD(length))) return IMG_NO_MEMORY;
    size = std::size_t(length);
    return std::fread(data.Data(), 1, size, file) == size ? int16_t(IMG_OK) : int16_t(IMG_READ_ERROR);
}

// The file of a load by a decoder that reads from memory (WebP, AVIF, HEIC): Hold() clears the
// colours of the last load and holds the whole file as HoldWholeFile does.
struct WholeFile {
    Buffer data;
    std::size_t size = 0;

    int16_t Hold(std::FILE* file) {
        std::memset(state.colours, 0, sizeof state.colours);
        return HoldWholeFile(file, data, size);
    }
    const BYTE* Bytes() const { return data.Data(); }
};

// An object of a decoder's C interface, given back through `Free` when it goes (none when null).
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* object) const {
        Free(object);
    }
};
template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace tylo
