// WebP files through libwebp: lossy and lossless, transparency shown as on black, decoded at a
// reduced size when the photo would not fit the memory budget; then at most 236 colours.
#include <webp/decode.h>

#include <cstring>

#include "imagelib/truecolour.h"
#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

// Bytes a load takes at a reduction besides the fixed tables: the file, the decoded picture (4 bytes a
// pixel), the block and two rows; 0 when the block's sides do not fit the 16-bit fields.
std::size_t MemoryAt(std::size_t fileSize, long width, long height, unsigned d) {
    const std::size_t outWidth = std::size_t((width + d - 1) / d), outHeight = std::size_t((height + d - 1) / d);
    const std::size_t padded = std::size_t(PaddedWidth(long(outWidth))), even = std::size_t(EvenHeight(long(outHeight)));
    if (padded > std::size_t(kLargestSide) || even > std::size_t(kLargestSide)) return 0;
    return fileSize + outWidth * outHeight * 4 + padded * even + outWidth * 4;
}

}  // namespace

int16_t ReadWebp(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result) {
    WholeFile whole;
    if (const int16_t held = whole.Hold(file); held != IMG_OK) return held;
    const std::size_t fileSize = whole.size;

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return IMG_READ_ERROR;
    if (WebPGetFeatures(whole.Bytes(), fileSize, &config.input) != VP8_STATUS_OK) return IMG_READ_ERROR;
    // Only the first frame of an animation would be a photo: such files are not read.
    if (config.input.has_animation) return IMG_READ_ERROR;
    const long width = config.input.width, height = config.input.height;
    if (width < 1 || height < 1) return IMG_READ_ERROR;

    // Full size when it fits the budget, else libwebp's scaling to the least reduction that does.
    const unsigned d = LeastReductionWithin(
        kMemoryBudget, [&](unsigned r) { return MemoryAt(fileSize, width, height, r); });
    if (!d) return IMG_NO_MEMORY;
    const long outWidth = (width + long(d) - 1) / long(d), outHeight = (height + long(d) - 1) / long(d);
    if (d > 1) {
        config.options.use_scaling = 1;
        config.options.scaled_width = int(outWidth);
        config.options.scaled_height = int(outHeight);
    }
    Buffer picture;
    const std::size_t stride = std::size_t(outWidth) * 4;
    if (!picture.Obtain(DWORD(stride * std::size_t(outHeight)))) return IMG_NO_MEMORY;
    // Premultiplied alpha: each colour is already as it shows on black.
    config.output.colorspace = MODE_rgbA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = picture.Data();
    config.output.u.RGBA.stride = int(stride);
    config.output.u.RGBA.size = stride * std::size_t(outHeight);
    const VP8StatusCode status = WebPDecode(whole.Bytes(), fileSize, &config);
    WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_OUT_OF_MEMORY) return IMG_NO_MEMORY;
    if (status != VP8_STATUS_OK) return IMG_READ_ERROR;
    whole = WholeFile();

    const auto rgbRow = [&](long y, BYTE* out) { RgbOfPremultiplied(picture.Data() + std::size_t(y) * stride, outWidth, out); };
    return QuantiseUpright(outWidth, outHeight, PaddedWidth(outWidth), EvenHeight(outHeight), Orientation{1}, request,
                           result, rgbRow);
}

}  // namespace tylo
