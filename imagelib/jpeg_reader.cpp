// JPEG files through libjpeg, quantised to at most 256 colours.
//
// libjpeg reports fatal errors through a longjmp. Every function that calls setjmp below holds
// plain C data only, and every object with a destructor lives in ReadJpeg, above those frames.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>  // needs FILE declared first

#include "imagelib/exif.h"
#include "imagelib/truecolour.h"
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
    Orientation orientation;
    bool cmyk;          // CMYK or YCCK: decoded to CMYK, turned to RGB and quantised by us
    BYTE* picture;      // CMYK: the picture in RGB, 3 bytes a pixel (lives in ReadJpeg)
    PixelBlock* block;  // lives in ReadJpeg; a pointer is plain data
};

[[noreturn]] void ErrorExit(j_common_ptr decoder) {
    std::longjmp(reinterpret_cast<JpegError*>(decoder->err)->jump, 1);
}

// Warnings (corrupt data, early end) do not stop the load and are not shown.
void SilentMessage(j_common_ptr) {}

enum StepResult { kStepDone = 0, kStepDecoderError, kStepTooLarge, kStepComponents };

constexpr int kExifMarker = JPEG_APP0 + 1;

int OrientationOf(const jpeg_decompress_struct& decoder) {
    for (jpeg_saved_marker_ptr m = decoder.marker_list; m; m = m->next) {
        if (m->marker != kExifMarker) continue;
        const int value = ExifOrientation(m->data, m->data_length);
        if (value != 1) return value;
    }
    return 1;
}

// Bytes the decoder keeps besides single rows: the whole picture before the two-pass quantiser
// sees it, and every coefficient of a file of several scans.
std::size_t DecoderMemory(const jpeg_decompress_struct& decoder) {
    std::size_t bytes = 0;
    // The two-pass quantiser's copy of the picture, or for CMYK our own in RGB.
    if (decoder.out_color_components >= 3)
        bytes += std::size_t(decoder.output_width) * decoder.output_height * 3;
    if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&decoder))) {
        for (int c = 0; c < decoder.num_components; ++c) {
            const jpeg_component_info& info = decoder.comp_info[c];
            const std::size_t rows = (std::size_t(info.height_in_blocks) + info.v_samp_factor - 1) /
                                     std::size_t(info.v_samp_factor) * std::size_t(info.v_samp_factor);
            bytes += std::size_t(info.width_in_blocks) * rows * sizeof(JBLOCK);
        }
    }
    return bytes;
}

// The block and its layout for the output size the decoder is set to; false when a side does not
// fit the 16-bit fields.
bool PlanBlock(JpegJob* job) {
    const long width = long(job->decoder.output_width), height = long(job->decoder.output_height);
    const long uprightWidth = job->orientation.UprightWidth(width, height);
    const long uprightHeight = job->orientation.UprightHeight(width, height);
    job->paddedWidth = int32_t(PaddedWidth(uprightWidth));
    job->evenHeight = int32_t(EvenHeight(uprightHeight));
    return job->paddedWidth <= kLargestSide && job->evenHeight <= kLargestSide;
}

// Full size when the picture fits the memory budget; otherwise the largest of libjpeg's reduced
// sizes that does, so a photo of any size loads within the budget. The decoder is left set to it.
int ChooseScale(JpegJob* job, std::size_t budget) {
    const unsigned denominator = LeastReductionWithin(budget, [job](unsigned d) -> std::size_t {
        job->decoder.scale_num = 1;
        job->decoder.scale_denom = d;
        jpeg_calc_output_dimensions(&job->decoder);
        if (!PlanBlock(job)) return 0;
        return std::size_t(job->paddedWidth) * std::size_t(job->evenHeight) + DecoderMemory(job->decoder);
    });
    return denominator ? kStepDone : kStepTooLarge;
}

// Header, settings and the quantiser's colours.
int StartDecoding(JpegJob* job) {
    if (setjmp(job->error.jump)) return kStepDecoderError;
    jpeg_create_decompress(&job->decoder);
    // JPEGMEM, when set, has already given libjpeg its budget.
    if (job->decoder.mem->max_memory_to_use <= 0) job->decoder.mem->max_memory_to_use = long(kMemoryBudget);
    const std::size_t budget = std::size_t(job->decoder.mem->max_memory_to_use);
    jpeg_stdio_src(&job->decoder, job->file);
    jpeg_save_markers(&job->decoder, kExifMarker, 0xFFFF);
    jpeg_read_header(&job->decoder, TRUE);
    job->orientation.value = OrientationOf(job->decoder);
    // libjpeg's quantiser takes only RGB: CMYK and YCCK files come out as CMYK for our own.
    job->cmyk = job->decoder.jpeg_color_space == JCS_CMYK || job->decoder.jpeg_color_space == JCS_YCCK;
    if (job->cmyk) {
        job->decoder.out_color_space = JCS_CMYK;
    } else {
        job->decoder.quantize_colors = TRUE;
        // Entry 0 shows black whatever it holds: the quantiser's colours take the entries after it.
        job->decoder.desired_number_of_colors = kPaletteEntries - 1;
    }
    if (ChooseScale(job, budget) != kStepDone) return kStepTooLarge;
    jpeg_start_decompress(&job->decoder);
    job->components = job->decoder.out_color_components;
    if (job->cmyk) return job->components == 4 ? kStepDone : kStepComponents;
    if (job->components != 1 && job->components != 3) return kStepComponents;
    JSAMPARRAY map = job->decoder.colormap;
    for (int i = 0; i < job->decoder.actual_number_of_colors && i < kPaletteEntries - 1; ++i) {
        if (job->components == 1) {
            state.colours[i + 1] = {map[0][i], map[0][i], map[0][i]};
        } else {
            state.colours[i + 1] = {map[0][i], map[1][i], map[2][i]};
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

// Stores one remapped row where the upright picture has it.
void StoreRow(JpegJob* job, const BYTE* row, std::size_t width, std::size_t r) {
    job->block->PutUprightRow(row, long(width), long(job->decoder.output_height), r, job->orientation);
}

int ReadRows(JpegJob* job) {
    if (setjmp(job->error.jump)) return kStepDecoderError;
    const std::size_t width = job->decoder.output_width;
    while (job->decoder.output_scanline < job->decoder.output_height) {
        const std::size_t r = job->decoder.output_scanline;
        if (jpeg_read_scanlines(&job->decoder, job->scanline, 1) != 1) return kStepDecoderError;
        // Quantiser colour c is image colour c + 1.
        RemapRow(job->scanline[0], width, state.texture + 1);
        StoreRow(job, job->scanline[0], width, r);
    }
    jpeg_finish_decompress(&job->decoder);
    return kStepDone;
}

// CMYK to RGB. Adobe's writers store the inks inverted (255: none), and mark their files; others
// store them as they are.
void CmykToRgb(const JSAMPLE* in, BYTE* out, std::size_t pixels, bool inverted) {
    for (std::size_t x = 0; x < pixels; ++x, in += 4, out += 3) {
        const unsigned k = inverted ? in[3] : 255u - in[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? in[c] : 255u - in[c];
            out[c] = BYTE((ink * k + 127) / 255);
        }
    }
}

// CMYK: every row into the RGB picture.
int ReadCmykRows(JpegJob* job) {
    if (setjmp(job->error.jump)) return kStepDecoderError;
    const std::size_t width = job->decoder.output_width;
    while (job->decoder.output_scanline < job->decoder.output_height) {
        const std::size_t r = job->decoder.output_scanline;
        if (jpeg_read_scanlines(&job->decoder, job->scanline, 1) != 1) return kStepDecoderError;
        CmykToRgb(job->scanline[0], job->picture + r * width * 3, width, job->decoder.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&job->decoder);
    return kStepDone;
}

struct DecoderCloser {
    JpegJob* job;
    ~DecoderCloser() { jpeg_destroy_decompress(&job->decoder); }
};

// A CMYK or YCCK file: decoded into an RGB picture, then through our quantiser into the block.
int16_t ReadCmyk(JpegJob* job, const IMAGEREQUEST* request, IMAGERESULT* result) {
    if (ObtainScanline(job) != kStepDone) return IMG_READ_ERROR;
    const std::size_t width = job->decoder.output_width, height = job->decoder.output_height;
    Buffer picture;
    if (!picture.Obtain(DWORD(width * height * 3))) return IMG_NO_MEMORY;
    job->picture = picture.Data();
    if (ReadCmykRows(job) != kStepDone) return IMG_READ_ERROR;

    SetPaddedSize(job->paddedWidth, job->evenHeight, result);
    PixelBlock block;
    if (!block.ObtainCleared(DWORD(job->paddedWidth) * DWORD(job->evenHeight), std::size_t(job->paddedWidth)))
        return IMG_NO_MEMORY;
    job->block = &block;
    const int16_t code = QuantiseTwiceStoring(
        int32_t(width), request, result,
        [&](auto take) -> int16_t {
            for (std::size_t y = 0; y < height; ++y) take(job->picture + y * width * 3, y);
            return IMG_OK;
        },
        [&](const BYTE* indices, std::size_t r) { StoreRow(job, indices, width, r); });
    if (code != IMG_OK) return code;
    result->hPixels = block.HandOver();
    return IMG_OK;
}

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
    if (job.cmyk) return ReadCmyk(&job, request, result);
    if (!MakeColourTables(request, result)) return IMG_NO_MEMORY;
    if (ObtainScanline(&job) != kStepDone) return IMG_READ_ERROR;

    SetPaddedSize(job.paddedWidth, job.evenHeight, result);
    PixelBlock block;
    if (!block.ObtainCleared(DWORD(job.paddedWidth) * DWORD(job.evenHeight), std::size_t(job.paddedWidth)))
        return IMG_NO_MEMORY;
    job.block = &block;

    if (ReadRows(&job) != kStepDone) return IMG_READ_ERROR;
    result->hPixels = block.HandOver();
    return IMG_OK;
}

}  // namespace tylo
