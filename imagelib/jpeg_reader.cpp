// JPEG files through libjpeg, quantised to at most 256 colours.
//
// libjpeg reports fatal errors through a longjmp. Every function that calls setjmp below holds
// plain C data only, and every object with a destructor lives in ReadJpeg, above those frames.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>  // needs FILE declared first

#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

struct JpegError {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer is ours too
    std::jmp_buf jump;
};

// All a load keeps across the decoder's calls; plain C data.
struct JpegJob {
    jpeg_decompress_struct decoder;
    JpegError error;
    std::FILE* file;
    int32_t paddedWidth;
    int32_t evenHeight;
    int components;
    JSAMPARRAY scanline;
};

[[noreturn]] void ErrorExit(j_common_ptr decoder) {
    std::longjmp(reinterpret_cast<JpegError*>(decoder->err)->jump, 1);
}

// Warnings (corrupt data, early end) do not stop the load and are not shown.
void SilentMessage(j_common_ptr) {}

enum StepResult { kStepDone = 0, kStepDecoderError, kStepTooLarge, kStepComponents };

constexpr int32_t kLargestSide = 32767;

// Header, settings and the quantiser's colours.
int StartDecoding(JpegJob* job) {
    if (setjmp(job->error.jump)) return kStepDecoderError;
    jpeg_create_decompress(&job->decoder);
    jpeg_stdio_src(&job->decoder, job->file);
    jpeg_read_header(&job->decoder, TRUE);
    const int32_t width = int32_t(job->decoder.image_width);
    const int32_t height = int32_t(job->decoder.image_height);
    job->paddedWidth = width % 4 ? width + 4 - width % 4 : width;
    job->evenHeight = height % 2 ? height + 1 : height;
    // nWidth and nHeight are 16-bit signed.
    if (job->paddedWidth > kLargestSide || job->evenHeight > kLargestSide) return kStepTooLarge;
    job->decoder.quantize_colors = TRUE;
    jpeg_start_decompress(&job->decoder);
    job->components = job->decoder.out_color_components;
    if (job->components != 1 && job->components != 3) return kStepComponents;
    JSAMPARRAY map = job->decoder.colormap;
    for (int i = 0; i < job->decoder.actual_number_of_colors && i < 256; ++i) {
        if (job->components == 1) {
            state.colours[i] = {map[0][i], map[0][i], map[0][i]};
        } else {
            state.colours[i] = {map[0][i], map[1][i], map[2][i]};
        }
    }
    return kStepDone;
}

int ObtainScanline(JpegJob* job) {
    if (setjmp(job->error.jump)) return kStepDecoderError;
    job->scanline = (*job->decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&job->decoder), JPOOL_IMAGE,
                                                      job->decoder.output_width * JDIMENSION(job->decoder.output_components), 1);
    return kStepDone;
}

int ReadRows(JpegJob* job) {
    if (setjmp(job->error.jump)) return kStepDecoderError;
    const std::size_t width = job->decoder.image_width;
    while (job->decoder.output_scanline < job->decoder.output_height) {
        const std::size_t r = job->decoder.output_scanline;
        if (jpeg_read_scanlines(&job->decoder, job->scanline, 1) != 1) return kStepDecoderError;
        RemapRow(job->scanline[0], width, state.fold);
        PutRow(job->scanline[0], width, r);
    }
    jpeg_finish_decompress(&job->decoder);
    return kStepDone;
}

struct DecoderCloser {
    JpegJob* job;
    ~DecoderCloser() { jpeg_destroy_decompress(&job->decoder); }
};

}  // namespace

int16_t ReadJpeg(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result) {
    std::memset(state.colours, 0, sizeof state.colours);
    JpegJob job;
    std::memset(&job, 0, sizeof job);
    job.file = file;
    job.decoder.err = jpeg_std_error(&job.error.manager);
    job.error.manager.error_exit = ErrorExit;
    job.error.manager.output_message = SilentMessage;
    // Destroying a decoder that was zeroed, or only partly created, is harmless.
    DecoderCloser closer{&job};

    switch (StartDecoding(&job)) {
        case kStepDone: break;
        case kStepTooLarge: return IMG_NO_MEMORY;
        default: return IMG_READ_ERROR;
    }
    if (request->bMakePalette) {
        if (!MakeImagePalette(state.colours, state.fold, result)) return IMG_NO_MEMORY;
    } else {
        MakeFoldWithoutPalette(state.colours, state.fold);
    }
    if (ObtainScanline(&job) != kStepDone) return IMG_READ_ERROR;

    const int32_t w = job.paddedWidth, h = job.evenHeight;
    state.width = w;
    state.height = h;
    state.rowStride = int16_t(w);
    result->nWidth = int16_t(w);
    result->nHeight = int16_t(h - 2);
    PixelBlock block;
    if (!block.Obtain(DWORD(w) * DWORD(h))) return IMG_NO_MEMORY;
    std::memset(block.base(), 0, std::size_t(w) * std::size_t(h));

    if (ReadRows(&job) != kStepDone) return IMG_READ_ERROR;
    result->hPixels = block.HandOver();
    return IMG_OK;
}

}  // namespace tylo
