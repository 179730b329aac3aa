// AVIF files through libavif: the still picture (or a sequence's first frame is not taken: such files
// are not read), transparency shown as on black, the container's rotation and mirroring applied (never
// EXIF on top); then at most 236 colours.
#include <avif/avif.h>

#include <cstring>

#include "imagelib/exif.h"
#include "imagelib/truecolour.h"
#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

// The orientation tag's value that does what irot (turns anticlockwise) and then imir do.
int OrientationOf(const avifImage* image) {
    const int angle = image->transformFlags & AVIF_TRANSFORM_IROT ? image->irot.angle & 3 : 0;
    if (!(image->transformFlags & AVIF_TRANSFORM_IMIR)) {
        static constexpr int kTurned[4] = {1, 8, 3, 6};
        return kTurned[angle];
    }
    // Top and bottom exchanged (mode 0), or left and right (mode 1: the same half a turn further).
    static constexpr int kMirrored[2][4] = {{4, 5, 2, 7}, {2, 7, 4, 5}};
    return kMirrored[image->imir.mode ? 1 : 0][angle];
}

}  // namespace

int16_t ReadAvif(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result) {
    WholeFile whole;
    if (const int16_t held = whole.Hold(file); held != IMG_OK) return held;
    const std::size_t fileSize = whole.size;

    const Owned<avifDecoder, avifDecoderDestroy> owned{avifDecoderCreate()};
    avifDecoder* decoder = owned.get();
    if (!decoder) return IMG_NO_MEMORY;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    if (avifDecoderSetIOMemory(decoder, whole.Bytes(), fileSize) != AVIF_RESULT_OK) return IMG_READ_ERROR;
    if (avifDecoderParse(decoder) != AVIF_RESULT_OK) return IMG_READ_ERROR;
    // Only the first frame of a sequence would be a photo: such files are not read.
    if (decoder->imageCount != 1) return IMG_READ_ERROR;
    const avifImage* image = decoder->image;
    const long width = long(image->width), height = long(image->height);
    if (width < 1 || height < 1) return IMG_READ_ERROR;

    // libavif decodes no reduced size: a picture beyond the budget is refused before it is decoded.
    // The decoder's planes (colour and alpha, 2 bytes a sample beyond 8 bits), our RGBA copy, the block.
    const Orientation turn{OrientationOf(image)};
    const long uprightWidth = turn.UprightWidth(width, height), uprightHeight = turn.UprightHeight(width, height);
    const long w = PaddedWidth(uprightWidth), h = EvenHeight(uprightHeight);
    if (w > kLargestSide || h > kLargestSide) return IMG_NO_MEMORY;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    const std::size_t sample = image->depth > 8 ? 2 : 1;
    if (fileSize + pixels * (4 * sample + 4) + std::size_t(w) * std::size_t(h) + std::size_t(width) * 3 +
            kWorkingSlack >
        kMemoryBudget)
        return IMG_NO_MEMORY;
    // The AV1 decoder allocates what the stream says, which a hostile file makes larger than its
    // container's size: it is held to the pixels checked above (dav1d's frame size limit).
    decoder->imageSizeLimit = uint32_t(pixels);
    const avifResult decoded = avifDecoderNextImage(decoder);
    if (decoded == AVIF_RESULT_OUT_OF_MEMORY) return IMG_NO_MEMORY;
    if (decoded != AVIF_RESULT_OK) return IMG_READ_ERROR;
    image = decoder->image;
    if (long(image->width) != width || long(image->height) != height) return IMG_READ_ERROR;

    avifRGBImage rgba;
    avifRGBImageSetDefaults(&rgba, image);
    rgba.format = AVIF_RGB_FORMAT_RGBA;
    rgba.depth = 8;
    // Premultiplied: each colour is already as it shows on black.
    rgba.alphaPremultiplied = AVIF_TRUE;
    avifRGBImageAllocatePixels(&rgba);
    const Owned<avifRGBImage, avifRGBImageFreePixels> rgbaPixels{&rgba};
    if (!rgba.pixels) return IMG_NO_MEMORY;
    const avifResult converted = avifImageYUVToRGB(image, &rgba);
    if (converted == AVIF_RESULT_OUT_OF_MEMORY) return IMG_NO_MEMORY;
    if (converted != AVIF_RESULT_OK) return IMG_READ_ERROR;

    return QuantiseUpright(width, height, w, h, turn, request, result, [&](long y, BYTE* out) {
        RgbOfPremultiplied(rgba.pixels + std::size_t(y) * rgba.rowBytes, width, out);
    });
}

}  // namespace tylo
