// HEIC and HEIF files through libheif (HEVC pictures, decoded by libde265): the primary picture, transparency shown as on black; libheif
// applies the container's crop, rotation and mirroring (clap, irot, imir) as it decodes, and the EXIF
// orientation is never applied on top. Then at most 236 colours.
#include <libheif/heif.h>

#include <cstring>

#include "imagelib/truecolour.h"
#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

// libheif's plugins are registered per use: every load is one heif_init and one heif_deinit.
struct Session {
    bool open = heif_init(nullptr).code == heif_error_Ok;
    ~Session() {
        if (open) heif_deinit();
    }
};

uint32_t BigEndian32(const BYTE* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Calls visit(type, first, end) for each whole box in data[from, to): its four-letter type and where
// its contents begin and end. Stops at the first box whose size does not fit.
template <typename Visit>
void ForEachBox(const BYTE* data, std::size_t from, std::size_t to, Visit visit) {
    while (to - from >= 8) {
        uint64_t size = BigEndian32(data + from);
        std::size_t header = 8;
        if (size == 1) {
            if (to - from < 16) return;
            size = uint64_t(BigEndian32(data + from + 8)) << 32 | BigEndian32(data + from + 12);
            header = 16;
        } else if (size == 0) {
            size = to - from;
        }
        if (size < header || size > to - from) return;
        visit(data + from + 4, from + header, from + std::size_t(size));
        from += std::size_t(size);
    }
}

// Whether an item of the file is AV1-coded (an av1C property in meta/iprp/ipco). Such pictures are
// AVIF's, read by libavif under AVIF's brand; libheif 1.15's AV1 route keeps memory on broken
// streams (fuzz_heic found 80 bytes a file in its dav1d plugin), and it cannot be turned off.
bool HasAv1Item(const BYTE* data, std::size_t size) {
    bool av1 = false;
    const auto is = [](const BYTE* type, const char* name) { return std::memcmp(type, name, 4) == 0; };
    ForEachBox(data, 0, size, [&](const BYTE* type, std::size_t first, std::size_t end) {
        // meta is a full box: version and flags come first.
        if (!is(type, "meta") || end - first < 4) return;
        ForEachBox(data, first + 4, end, [&](const BYTE* type, std::size_t first, std::size_t end) {
            if (!is(type, "iprp")) return;
            ForEachBox(data, first, end, [&](const BYTE* type, std::size_t first, std::size_t end) {
                if (!is(type, "ipco")) return;
                ForEachBox(data, first, end, [&](const BYTE* type, std::size_t, std::size_t) { av1 = av1 || is(type, "av1C"); });
            });
        });
    });
    return av1;
}

int16_t CodeOf(const heif_error& error) {
    return error.code == heif_error_Memory_allocation_error ? IMG_NO_MEMORY : IMG_READ_ERROR;
}

}  // namespace

int16_t ReadHeif(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result) {
    WholeFile whole;
    if (const int16_t held = whole.Hold(file); held != IMG_OK) return held;
    const std::size_t fileSize = whole.size;

    if (HasAv1Item(whole.Bytes(), fileSize)) return IMG_READ_ERROR;
    Session session;
    if (!session.open) return IMG_READ_ERROR;
    const Owned<heif_context, heif_context_free> context{heif_context_alloc()};
    if (!context) return IMG_NO_MEMORY;
    // Tiles decoded one after the other, so that one decoder's memory is held at a time.
    heif_context_set_max_decoding_threads(context.get(), 0);
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), whole.Bytes(), fileSize, nullptr);
    if (error.code != heif_error_Ok) return CodeOf(error);
    heif_image_handle* primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    const Owned<heif_image_handle, heif_image_handle_release> handle{primary};
    if (error.code != heif_error_Ok || !handle) return CodeOf(error);

    // The size as shown: after the crop and a quarter turn.
    const long width = heif_image_handle_get_width(handle.get());
    const long height = heif_image_handle_get_height(handle.get());
    if (width < 1 || height < 1) return IMG_READ_ERROR;
    const long w = PaddedWidth(width), h = EvenHeight(height);
    if (w > kLargestSide || h > kLargestSide) return IMG_NO_MEMORY;
    // libheif decodes no reduced size: a picture beyond the budget is refused before it is decoded.
    // The stored size (before the crop) counts: twice the channels for the codec's planes and
    // libheif's converted ones (2 bytes a sample beyond 8 bits), once for the interleaved 8-bit
    // RGB(A), then our block and a row. Measured at 4032 x 3024: 9.2 bytes a pixel in all (8 bits,
    // 4:2:0), 7.3 (4:4:4, turned), 13.2 (10 bits); this gives 10 and 16.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const long storedWidth = heif_image_handle_get_ispe_width(handle.get());
    const long storedHeight = heif_image_handle_get_ispe_height(handle.get());
    const std::size_t stored = std::size_t(storedWidth > width ? storedWidth : width) *
                               std::size_t(storedHeight > height ? storedHeight : height);
    const int luma = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const std::size_t sample = luma > 8 ? 2 : 1;
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t perPixel = 2 * channels * sample + channels;
    if (storedWidth > kLargestSide * 2 || storedHeight > kLargestSide * 2 ||
        fileSize + stored * perPixel + std::size_t(w) * std::size_t(h) + std::size_t(width) * 3 +
                kWorkingSlack >
            kMemoryBudget)
        return IMG_NO_MEMORY;

    const Owned<heif_decoding_options, heif_decoding_options_free> options{heif_decoding_options_alloc()};
    if (!options) return IMG_NO_MEMORY;
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    error = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const Owned<heif_image, heif_image_release> image{decoded};
    if (error.code != heif_error_Ok || !image) return CodeOf(error);
    if (heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != height ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        return IMG_READ_ERROR;
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || stride < int(width * long(channels))) return IMG_READ_ERROR;
    const bool premultiplied = heif_image_handle_is_premultiplied_alpha(handle.get()) != 0;

    const auto rgbRow = [&](long y, BYTE* out) {
        const BYTE* in = pixels + std::size_t(y) * std::size_t(stride);
        for (long x = 0; x < width; ++x, in += channels, out += 3) {
            if (!alpha || premultiplied) {
                std::memcpy(out, in, 3);
                continue;
            }
            // As shown on black, the saver's background.
            const unsigned a = in[3];
            for (int c = 0; c < 3; ++c) out[c] = BYTE((in[c] * a + 127) / 255);
        }
    };
    return QuantiseUpright(width, height, w, h, Orientation{1}, request, result, rgbRow);
}

}  // namespace tylo
