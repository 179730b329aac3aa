// PNG files through libpng: every colour type and bit depth, interlaced or not, transparency shown
// as on black; then at most 236 colours (quantiser.h).
//
// libpng reports fatal errors through a longjmp. Every function that calls setjmp below holds plain
// C data only, and every object with a destructor lives in ReadPng, above those frames.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "imagelib/quantiser.h"
#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

constexpr std::size_t kSignatureBytes = 8;

enum StepResult { kStepDone = 0, kStepDecoderError };

// All a load keeps across libpng's calls; plain C data.
struct PngJob {
    png_structp png;
    png_infop info;
    std::jmp_buf jump;
    std::FILE* file;
    uint32_t width, height;  // as stored
    int channels;            // 3, or 4 with transparency, after the transforms
    int passes;
    uint32_t reduction;      // 1, 2, 4 or 8: each output pixel is the mean of a square this wide
    uint32_t outWidth, outHeight;
    BYTE* row;               // one stored row, or the whole picture when interlaced
    BYTE** rows;             // interlaced: each row of `row`
    uint32_t* sums;          // reduced: the sums of the output row being gathered
    BYTE* picture;           // outWidth x outHeight, 3 bytes a pixel, on black
};

[[noreturn]] void ErrorExit(png_structp png, png_const_charp) {
    std::longjmp(static_cast<PngJob*>(png_get_error_ptr(png))->jump, 1);
}

// Warnings (a bad ancillary chunk, say) do not stop the load and are not shown.
void SilentWarning(png_structp, png_const_charp) {}

int ReadHeader(PngJob* job) {
    if (setjmp(job->jump)) return kStepDecoderError;
    png_init_io(job->png, job->file);
    png_set_sig_bytes(job->png, int(kSignatureBytes));
    png_read_info(job->png, job->info);
    job->width = png_get_image_width(job->png, job->info);
    job->height = png_get_image_height(job->png, job->info);
    // Palette, low depths and transparent colours become 8-bit RGB with or without alpha.
    png_set_expand(job->png);
    png_set_scale_16(job->png);
    png_set_gray_to_rgb(job->png);
    job->passes = png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    job->channels = png_get_channels(job->png, job->info);
    return kStepDone;
}

// Transparency over the saver's black background, rounded to nearest.
void OnBlack(BYTE* row, uint32_t width, int channels) {
    if (channels != 4) return;
    for (uint32_t x = 0; x < width; ++x) {
        const BYTE* p = row + 4 * std::size_t(x);
        BYTE* q = row + 3 * std::size_t(x);
        const unsigned alpha = p[3];
        for (int c = 0; c < 3; ++c) q[c] = BYTE((p[c] * alpha + 127) / 255);
    }
}

// One stored row, already on black, into the output picture.
void TakeRow(PngJob* job, BYTE* row, uint32_t y) {
    OnBlack(row, job->width, job->channels);
    const uint32_t d = job->reduction;
    if (d == 1) {
        std::memcpy(job->picture + std::size_t(y) * job->outWidth * 3, row, std::size_t(job->width) * 3);
        return;
    }
    for (uint32_t x = 0; x < job->width; ++x)
        for (int c = 0; c < 3; ++c) job->sums[std::size_t(x / d) * 3 + std::size_t(c)] += row[std::size_t(x) * 3 + std::size_t(c)];
    if (y % d != d - 1 && y != job->height - 1) return;
    const uint32_t rowsIn = y % d + 1;
    BYTE* out = job->picture + std::size_t(y / d) * job->outWidth * 3;
    for (uint32_t ox = 0; ox < job->outWidth; ++ox) {
        const uint32_t columnsIn = std::min(d, job->width - ox * d);
        const uint32_t count = columnsIn * rowsIn;
        for (int c = 0; c < 3; ++c) {
            uint32_t& sum = job->sums[std::size_t(ox) * 3 + std::size_t(c)];
            out[std::size_t(ox) * 3 + std::size_t(c)] = BYTE((sum + count / 2) / count);
            sum = 0;
        }
    }
}

int ReadPixels(PngJob* job) {
    if (setjmp(job->jump)) return kStepDecoderError;
    if (job->passes > 1) {
        png_read_image(job->png, job->rows);
        for (uint32_t y = 0; y < job->height; ++y) TakeRow(job, job->rows[y], y);
    } else {
        for (uint32_t y = 0; y < job->height; ++y) {
            png_read_row(job->png, job->row, nullptr);
            TakeRow(job, job->row, y);
        }
    }
    return kStepDone;
}

struct ReaderCloser {
    PngJob* job;
    ~ReaderCloser() {
        if (job->png) png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, nullptr);
    }
};

// Bytes the load takes at a reduction besides the fixed tables; 0 when the block's sides do not
// fit the 16-bit fields.
std::size_t MemoryAt(const PngJob& job, uint32_t d) {
    const std::size_t outWidth = (std::size_t(job.width) + d - 1) / d, outHeight = (std::size_t(job.height) + d - 1) / d;
    const std::size_t padded = std::size_t(PaddedWidth(long(outWidth)));
    const std::size_t even = std::size_t(EvenHeight(long(outHeight)));
    if (padded > std::size_t(kLargestSide) || even > std::size_t(kLargestSide)) return 0;
    const std::size_t stored = std::size_t(job.width) * std::size_t(job.channels);
    std::size_t bytes = padded * even + outWidth * outHeight * 3 + outWidth * 3 * sizeof(uint32_t);
    bytes += job.passes > 1 ? stored * job.height + job.height * sizeof(BYTE*) : stored;
    return bytes;
}

// The picture to at most 236 colours, into a new pixel block.
int16_t QuantiseIntoBlock(const PngJob& job, const IMAGEREQUEST* request, IMAGERESULT* result) {
    Quantiser quantiser(kPaletteEntries);
    const std::size_t rowBytes = std::size_t(job.outWidth) * 3;
    for (uint32_t y = 0; y < job.outHeight; ++y) quantiser.AddRow(job.picture + y * rowBytes, job.outWidth);
    const int colours = quantiser.ChooseColours();
    for (int k = 0; k < colours; ++k) {
        const QuantColour& c = quantiser.Colours()[std::size_t(k)];
        state.colours[k] = {c.red, c.green, c.blue};
    }
    if (!MakeColourTables(request, result)) return IMG_NO_MEMORY;

    const int32_t w = int32_t(PaddedWidth(long(job.outWidth))), h = int32_t(EvenHeight(long(job.outHeight)));
    SetPaddedSize(w, h, result);
    Buffer indices;
    if (!indices.Obtain(DWORD(job.outWidth))) return IMG_NO_MEMORY;
    PixelBlock block;
    if (!block.ObtainCleared(DWORD(w) * DWORD(h), std::size_t(w))) return IMG_NO_MEMORY;
    for (uint32_t y = 0; y < job.outHeight; ++y) {
        quantiser.MapRow(job.picture + y * rowBytes, job.outWidth, indices.Data());
        RemapRow(indices.Data(), job.outWidth, state.texture);
        block.PutRow(indices.Data(), job.outWidth, y);
    }
    result->hPixels = block.HandOver();
    return IMG_OK;
}

}  // namespace

int16_t ReadPng(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result) {
    std::memset(state.colours, 0, sizeof state.colours);
    BYTE signature[kSignatureBytes] = {};
    if (std::fread(signature, 1, kSignatureBytes, file) != kSignatureBytes ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0)
        return IMG_READ_ERROR;

    PngJob job;
    std::memset(&job, 0, sizeof job);
    job.file = file;
    ReaderCloser closer{&job};
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, ErrorExit, SilentWarning);
    if (!job.png) return IMG_NO_MEMORY;
    job.info = png_create_info_struct(job.png);
    if (!job.info) return IMG_NO_MEMORY;
    if (ReadHeader(&job) != kStepDone) return IMG_READ_ERROR;

    // Full size when it fits the budget, else the smallest reduction that does.
    job.reduction = LeastReductionWithin(kMemoryBudget, [&job](unsigned d) { return MemoryAt(job, d); });
    if (!job.reduction) return IMG_NO_MEMORY;
    job.outWidth = (job.width + job.reduction - 1) / job.reduction;
    job.outHeight = (job.height + job.reduction - 1) / job.reduction;

    const std::size_t stored = std::size_t(job.width) * std::size_t(job.channels);
    Buffer row, rows, sums, picture;
    if (!row.Obtain(DWORD(job.passes > 1 ? stored * job.height : stored))) return IMG_NO_MEMORY;
    job.row = row.Data();
    if (job.passes > 1) {
        if (!rows.Obtain(DWORD(job.height * sizeof(BYTE*)))) return IMG_NO_MEMORY;
        job.rows = reinterpret_cast<BYTE**>(rows.Data());
        for (uint32_t y = 0; y < job.height; ++y) job.rows[y] = job.row + std::size_t(y) * stored;
    }
    if (job.reduction > 1) {
        if (!sums.Obtain(DWORD(std::size_t(job.outWidth) * 3 * sizeof(uint32_t)))) return IMG_NO_MEMORY;
        job.sums = reinterpret_cast<uint32_t*>(sums.Data());
        std::memset(job.sums, 0, std::size_t(job.outWidth) * 3 * sizeof(uint32_t));
    }
    if (!picture.Obtain(DWORD(std::size_t(job.outWidth) * job.outHeight * 3))) return IMG_NO_MEMORY;
    job.picture = picture.Data();
    if (ReadPixels(&job) != kStepDone) return IMG_READ_ERROR;
    // The stored rows are no longer needed once the picture is made.
    row = Buffer();
    rows = Buffer();

    // The quantiser's tables come from the C++ heap: running short there is running short too.
    try {
        return QuantiseIntoBlock(job, request, result);
    } catch (const std::bad_alloc&) {
        return IMG_NO_MEMORY;
    }
}

}  // namespace tylo
