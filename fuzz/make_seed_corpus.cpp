// Writes the seed corpus: small files of every layout the readers accept, and a few they refuse.
// make_seed_corpus DIR  (DIR/bmp, DIR/pcx, DIR/jpg and DIR/png must exist)
#include <string>

#include "tests/support/image_fixtures.h"
#include "tests/support/photo_fixtures.h"

using namespace fixtures;

namespace {

std::string root;

// A file that cannot be opened is skipped without stopping the run, so a format's folder must
// exist before its seeds can appear.
void Save(const std::string& name, const Bytes& bytes) {
    if (std::FILE* f = std::fopen((root + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Packs three channels of eight bits, each wrapped by & 255: (1, 2) gives 59, 10 and 58, that is
// 0x3B0A3A.
uint32_t Pattern(int x, int y) { return uint32_t((x * 37 + y * 11) & 255) << 16 | uint32_t((x * y * 5) & 255) << 8 | uint32_t((y * 29) & 255); }

std::vector<Colour> Colours(int n) {
    std::vector<Colour> out;
    // The casts wrap, so entry 40 is {24, 215, 8}. The middle value falls by one each time, which
    // keeps up to 256 entries distinct.
    for (int i = 0; i < n; ++i) out.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13)});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    root = argv[1];

    // BMP pads its rows to four bytes, and several widths here leave such a gap: 9 one-bit pixels
    // take 2 bytes, 5 nibbles 3, 7 indices 7, and 5 pixels of 24 bits 15.
    const struct {
        const char* name;
        uint16_t bits;
        int width, height;
        uint32_t headerSize;
        bool topDown;
        uint32_t compression;
    } bmps[] = {
        {"mono-9x3", 1, 9, 3, 40, false, 0},       {"nibbles-5x2", 4, 5, 2, 40, false, 0},
        {"indexed-7x3", 8, 7, 3, 40, false, 0},    {"grey-5x4", 24, 5, 4, 40, false, 0},
        {"topdown-6x3", 8, 6, 3, 40, true, 0},     {"v4header-4x2", 8, 4, 2, 108, false, 0},
        {"v5header-3x3", 4, 3, 3, 124, false, 0},  {"rle8-4x2", 8, 4, 2, 40, false, 1},
        {"sixteen-4x2", 16, 4, 2, 40, false, 3},
    };
    for (const auto& b : bmps) {
        BmpRecipe s;
        s.bits = b.bits;
        s.width = b.width;
        s.height = b.height;
        s.headerSize = b.headerSize;
        s.topDown = b.topDown;
        s.compression = b.compression;
        s.colours = Colours(b.bits == 8 ? 256 : 16);
        // 24 bits takes a packed colour; the other depths get a number below 2^bits, held below
        // 256 for 16 bits. At 4 bits, (4, 1) gives 7.
        s.pixel = [&](int x, int y) { return b.bits == 24 ? Pattern(x, y) : uint32_t((x + 3 * y) % (1 << (b.bits > 8 ? 8 : b.bits))); };
        Save(std::string("bmp/") + b.name + ".bmp", Bmp(s));
    }
    {
        BmpRecipe s;
        s.width = 8;
        s.height = 8;
        Bytes cut = Bmp(s);
        cut.resize(cut.size() - 20);
        Save("bmp/truncated-8x8.bmp", cut);
    }

    const struct {
        const char* name;
        int bits, planes, width, height;
    } pcxs[] = {
        {"indexed-6x3", 8, 1, 6, 3}, {"rgb-5x2", 8, 3, 5, 2}, {"planes-9x2", 1, 4, 9, 2}, {"mono-11x2", 1, 1, 11, 2},
        {"twobit-4x2", 2, 1, 4, 2},
    };
    for (const auto& p : pcxs) {
        PcxRecipe s;
        s.bits = p.bits;
        s.planes = p.planes;
        s.width = p.width;
        s.height = p.height;
        s.headerColours = Colours(16);
        // Only a single plane of eight bits can index 256 colours; the other layouts get just the
        // 16 in the header.
        if (p.bits == 8 && p.planes == 1) s.palette = Colours(256);
        s.pixel = [&](int x, int y) {
            if (p.bits == 8) return p.planes == 3 ? Pattern(x, y) : uint32_t((x * 50 + y) & 255);
            return uint32_t((x + y) & (p.planes == 4 ? 15 : 1));
        };
        Save(std::string("pcx/") + p.name + ".pcx", Pcx(s));
    }
    {
        PcxRecipe s;
        s.planes = 3;
        s.width = 16;
        s.height = 4;
        s.pixel = Pattern;
        Bytes cut = Pcx(s);
        cut.resize(cut.size() - 10);
        Save("pcx/truncated-16x4.pcx", cut);
    }

    // JPEG codes blocks of 8 by 8 pixels, so 17x9 and 101x75 end in partly filled blocks, while
    // 8x8 fills its block exactly.
    const struct {
        const char* name;
        int width, height, components;
        bool progressive;
    } jpegs[] = {
        {"colour-17x9", 17, 9, 3, false}, {"grey-8x8", 8, 8, 1, false},  {"progressive-16x12", 16, 12, 3, true},
        {"cmyk-8x8", 8, 8, 4, false},     {"colour-101x75", 101, 75, 3, false}, {"grey-progressive-9x5", 9, 5, 1, true},
    };
    for (const auto& j : jpegs) {
        JpegRecipe s;
        s.width = j.width;
        s.height = j.height;
        s.components = j.components;
        s.progressive = j.progressive;
        s.quality = 50;
        s.pixel = Pattern;
        Save(std::string("jpg/") + j.name + ".jpg", Jpeg(s));
    }
    {
        JpegRecipe s;
        s.width = 32;
        s.height = 32;
        s.quality = 50;
        s.pixel = Pattern;
        Bytes cut = Jpeg(s);
        // The cut is a share of the file because the compressed length depends on the encoder.
        // Multiplying first keeps the rounding small: 1001 bytes become 750.
        cut.resize(cut.size() * 3 / 4);
        Save("jpg/cut-32x32.jpg", cut);
    }
    // Camera orientation tags in both byte orders, and one that lies about its directory.
    {
        JpegRecipe s;
        s.width = 13;
        s.height = 7;
        s.quality = 50;
        s.pixel = Pattern;
        const Bytes plain = Jpeg(s);
        // Orientations 6 and 7 exchange the sides, so these two 13 by 7 pictures are meant to be
        // shown as 7 by 13.
        Save("jpg/exif-6-big-endian-13x7.jpg", WithExif(plain, ExifBlock(6, true)));
        Save("jpg/exif-7-little-endian-13x7.jpg", WithExif(plain, ExifBlock(7, false)));
        // The entry count follows the eight-byte TIFF header, low byte first in this byte order,
        // so changing byte 8 is enough to falsify it.
        Bytes lying = ExifBlock(8, false);
        lying[8] = 0x40;  // 64 entries in a block of two
        Save("jpg/exif-bad-count-13x7.jpg", WithExif(plain, lying));
    }

    const struct {
        const char* name;
        int colourType, bitDepth;
        bool interlaced, paletteAlpha, transparentColour;
    } pngs[] = {
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false, false, false},
        {"grey4-interlaced", PNG_COLOR_TYPE_GRAY, 4, true, false, false},
        {"grey16-trns", PNG_COLOR_TYPE_GRAY, 16, false, false, true},
        {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, false},
        {"palette2-interlaced", PNG_COLOR_TYPE_PALETTE, 2, true, false, false},
        {"palette8-trns", PNG_COLOR_TYPE_PALETTE, 8, false, true, false},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false, false, false},
        {"rgb16-interlaced", PNG_COLOR_TYPE_RGB, 16, true, false, false},
        {"rgb8-trns", PNG_COLOR_TYPE_RGB, 8, false, false, true},
        {"rgba8-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false, false},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, false},
    };
    for (const auto& p : pngs) {
        PngRecipe s;
        s.width = 13;
        s.height = 9;
        s.colourType = p.colourType;
        s.bitDepth = p.bitDepth;
        s.interlaced = p.interlaced;
        // There is one entry for every value a sample can take, 4 at 2 bits and 256 at 8, so no
        // pixel points past the palette.
        if (p.colourType == PNG_COLOR_TYPE_PALETTE) {
            for (int i = 0; i < (1 << p.bitDepth); ++i)
                s.palette.push_back({png_byte(i * 53), png_byte(255 - i * 3), png_byte(i * 11)});
        }
        // PNG lets this list be shorter than the palette; entries from 5 on count as opaque.
        if (p.paletteAlpha) s.paletteAlpha = {0, 64, 128, 255, 10};
        if (p.transparentColour) {
            s.transparentColour = true;
            // The fields are index, red, green, blue and grey, as in libpng, so the same setting
            // serves the grey and the RGB file.
            s.transparent = {0, 5, 5, 5, 5};
        }
        const uint32_t top = (1u << p.bitDepth) - 1;
        // top + 1 is 2^bitDepth, so samples wrap to the depth: at 4 bits, (3, 2) in channel 0
        // gives 47 % 16 = 15.
        s.sample = [top](int x, int y, int c) { return uint32_t(x * 7 + y * 13 + c * 29) % (top + 1); };
        Save(std::string("png/") + p.name + ".png", Png(s));
        if (std::string(p.name) == "rgb8") {
            Bytes cut = Png(s);
            cut.resize(cut.size() * 2 / 3);
            Save("png/rgb8-cut.png", cut);
        }
    }
    return 0;
}
