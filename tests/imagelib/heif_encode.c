/* Writes a HEIC through libheif's encoder (x265) from a binary PPM (P6, 8 bits), with the container's
   rotation and mirroring set from an orientation value as EXIF numbers them (1 to 8), which libheif
   stores as irot and imir boxes; an EXIF block whose orientation tag says EXIF_ORIENTATION (none for
   0), which a reader must not apply on top; and an optional binary PGM as the transparency.
   usage: heif-encode IN.ppm OUT.heic ORIENTATION QUALITY CHROMA EXIF_ORIENTATION [ALPHA.pgm]
   (CHROMA 420, 422 or 444) */
#include <libheif/heif.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char* ReadNetpbm(const char* path, const char* magic, int channels, int* width, int* height) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    char m[3] = {0};
    int maxval = 0;
    unsigned char* data = NULL;
    if (fscanf(f, "%2s %d %d %d", m, width, height, &maxval) == 4 && strcmp(m, magic) == 0 && maxval == 255 &&
        fgetc(f) != EOF && *width > 0 && *height > 0) {
        const size_t bytes = (size_t)*width * (size_t)*height * (size_t)channels;
        data = malloc(bytes);
        if (data && fread(data, 1, bytes, f) != bytes) {
            free(data);
            data = NULL;
        }
    }
    fclose(f);
    return data;
}

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        fputs("usage: heif-encode IN.ppm OUT.heic ORIENTATION QUALITY CHROMA EXIF_ORIENTATION [ALPHA.pgm]\n", stderr);
        return 2;
    }
    int width = 0, height = 0, aw = 0, ah = 0;
    unsigned char* rgb = ReadNetpbm(argv[1], "P6", 3, &width, &height);
    unsigned char* alpha = argc == 8 ? ReadNetpbm(argv[7], "P5", 1, &aw, &ah) : NULL;
    if (!rgb || (argc == 8 && (!alpha || aw != width || ah != height))) {
        fputs("heif-encode: cannot read the input\n", stderr);
        return 1;
    }
    heif_init(NULL);
    struct heif_image* image = NULL;
    const int channels = alpha ? 4 : 3;
    struct heif_error e = heif_image_create(width, height, heif_colorspace_RGB,
                                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
    if (e.code == heif_error_Ok) e = heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    if (e.code != heif_error_Ok) {
        fprintf(stderr, "heif-encode: %s\n", e.message);
        return 1;
    }
    int stride = 0;
    unsigned char* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* out = plane + (size_t)y * (size_t)stride + (size_t)x * (size_t)channels;
            memcpy(out, rgb + ((size_t)y * (size_t)width + (size_t)x) * 3, 3);
            if (alpha) out[3] = alpha[(size_t)y * (size_t)width + (size_t)x];
        }
    struct heif_context* context = heif_context_alloc();
    struct heif_encoder* encoder = NULL;
    e = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    if (e.code != heif_error_Ok) {
        fprintf(stderr, "heif-encode: %s\n", e.message);
        return 1;
    }
    heif_encoder_set_lossy_quality(encoder, atoi(argv[4]));
    heif_encoder_set_parameter_string(encoder, "chroma", argv[5]);
    struct heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = (enum heif_orientation)atoi(argv[3]);
    struct heif_image_handle* handle = NULL;
    e = heif_context_encode_image(context, image, encoder, options, &handle);
    const int exifOrientation = atoi(argv[6]);
    if (e.code == heif_error_Ok && exifOrientation) {
        /* Big-endian TIFF header, one IFD with the orientation tag (SHORT), no next IFD. */
        const unsigned char exif[26] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                        0, (unsigned char)exifOrientation, 0, 0, 0, 0, 0, 0};
        e = heif_context_add_exif_metadata(context, handle, exif, (int)sizeof exif);
    }
    if (handle) heif_image_handle_release(handle);
    if (e.code == heif_error_Ok) e = heif_context_write_to_file(context, argv[2]);
    if (e.code != heif_error_Ok) {
        fprintf(stderr, "heif-encode: %s\n", e.message);
        return 1;
    }
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_context_free(context);
    heif_image_release(image);
    heif_deinit();
    free(rgb);
    free(alpha);
    return 0;
}
