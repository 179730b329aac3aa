// Photos as cameras and programs write them, and an independent decoder to check our loads against.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/image_fixtures.h"

namespace fixtures {

// The TIFF part of a camera's EXIF block holding `orientation`, in either byte order.
inline Bytes ExifBlock(int orientation, bool bigEndian, bool asLong = false) {
    Bytes t;
    auto put16 = [&](uint32_t v) {
        if (bigEndian) {
            t.push_back(uint8_t(v >> 8));
            t.push_back(uint8_t(v));
        } else {
            t.push_back(uint8_t(v));
            t.push_back(uint8_t(v >> 8));
        }
    };
    auto put32 = [&](uint32_t v) {
        if (bigEndian) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    };
    t.push_back(bigEndian ? 'M' : 'I');
    t.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);
    put16(2);  // two entries: a resolution unit first, then the orientation
    put16(0x0128);
    put16(3);
    put32(1);
    put16(2);
    put16(0);
    put16(0x0112);
    put16(asLong ? 4 : 3);  // SHORT, as the standard says, or LONG, as some writers do
    put32(1);
    if (asLong) {
        put32(uint32_t(orientation));
    } else {
        put16(uint32_t(orientation));
        put16(0);
    }
    put32(0);  // no next directory
    return t;
}

inline Bytes WithApp1(const Bytes& jpeg, const Bytes& payload) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);  // SOI
    const std::size_t length = payload.size() + 2;
    out.push_back(0xFF);
    out.push_back(0xE1);
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

inline Bytes WithExif(const Bytes& jpeg, const Bytes& tiff) {
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return WithApp1(jpeg, payload);
}

// An 8-bit RGB picture.
struct Rgb8 {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]; }
};

// A photo-like picture as a binary PPM, for an independent encoder to make a file of: smooth
// shapes, an edge and some noise.
inline Bytes PhotoLikePpm(int width, int height) {
    Bytes ppm;
    const std::string header = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    ppm.assign(header.begin(), header.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 28;
            ppm.push_back(uint8_t((x * 255 / width + noise) & 255));
            ppm.push_back(uint8_t((y * 200 / height + 30) & 255));
            ppm.push_back(uint8_t((x / 16 + y / 16) % 2 ? 200 : 60));
        }
    return ppm;
}

// Reads a binary PPM of maxval 255.
inline bool ReadPpm(const std::string& path, Rgb8& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int maxval = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", &out.width, &out.height, &maxval) == 3 && maxval == 255;
    std::fgetc(f);
    out.rgb.assign(std::size_t(out.width) * std::size_t(out.height) * 3, 0);
    const bool body = header && std::fread(out.rgb.data(), 1, out.rgb.size(), f) == out.rgb.size();
    std::fclose(f);
    return body;
}

// ImageMagick's reading of a picture, upright and on black, as 8-bit RGB. The arguments go between
// the input and the output file.
inline bool DecodeIndependently(const std::string& input, const std::string& arguments, Rgb8& out) {
    const std::string output = input + ".reference.ppm";
    const std::string command =
        "convert '" + input + "' " + arguments + " -depth 8 'ppm:" + output + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return false;
    const bool read = ReadPpm(output, out);
    std::remove(output.c_str());
    return read;
}

// The picture a load made, as RGB through its palette: index k + 10 shows palette entry k.
inline Rgb8 Shown(const Loaded& got, int width, int height) {
    Rgb8 out;
    out.width = width;
    out.height = height;
    out.rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t v = got.at(x, y);
            uint8_t* p = &out.rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            if (v >= 10 && v < 246 && std::size_t(v - 10) < got.palette.size()) {
                const PALETTEENTRY& e = got.palette[std::size_t(v - 10)];
                p[0] = e.peRed;
                p[1] = e.peGreen;
                p[2] = e.peBlue;
            } else {
                p[0] = p[1] = p[2] = 0;
            }
        }
    }
    return out;
}

// Mean absolute difference per sample over the common picture; a large number when sizes differ.
inline double MeanError(const Rgb8& a, const Rgb8& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / double(a.rgb.size());
}

// Mean absolute difference per sample of the two pictures each averaged over 3 x 3 pixels, as the eye
// sees a dithered picture from a little way off.
inline double BlurredError(const Rgb8& a, const Rgb8& b) {
    if (a.width != b.width || a.height != b.height || a.width < 3 || a.height < 3) return 1e9;
    double total = 0;
    for (int y = 1; y + 1 < a.height; ++y)
        for (int x = 1; x + 1 < a.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) sum += int(a.at(x + dx, y + dy)[c]) - int(b.at(x + dx, y + dy)[c]);
                total += std::abs(sum) / 9.0;
            }
    return total / (double(a.width - 2) * double(a.height - 2) * 3);
}

// The picture cut to width x height from its top left corner.
inline Rgb8 Cropped(const Rgb8& in, int width, int height) {
    Rgb8 out;
    out.width = width;
    out.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.rgb.insert(out.rgb.end(), in.at(x, y), in.at(x, y) + 3);
    return out;
}

// A PNG from libpng's writer. sample(x, y, c) gives channel c of a pixel at the file's bit depth (for
// a palette file channel 0 is the index); the channel count follows the colour type.
struct PngRecipe {
    int width = 16;
    int height = 16;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;  // tRNS of a palette file
    bool transparentColour = false;      // tRNS of a grey or RGB file: the colour `transparent`
    png_color_16 transparent{};
    std::function<uint32_t(int, int, int)> sample = [](int, int, int) { return 0u; };
};

inline int PngChannels(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
        default: return 1;
    }
}

inline Bytes Png(const PngRecipe& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
    if (!s.paletteAlpha.empty()) png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
    if (s.transparentColour) png_set_tRNS(png, info, nullptr, 0, &s.transparent);
    png_write_info(png, info);
    if (s.bitDepth == 16) png_set_swap(png);  // rows below are written in host (little-endian) order
    const int channels = PngChannels(s.colourType);
    const std::size_t rowBytes = (std::size_t(s.width) * std::size_t(channels) * std::size_t(s.bitDepth) + 7) / 8;
    std::vector<std::vector<png_byte>> rows(std::size_t(s.height), std::vector<png_byte>(rowBytes, 0));
    for (int y = 0; y < s.height; ++y) {
        png_byte* row = rows[std::size_t(y)].data();
        for (int x = 0; x < s.width; ++x) {
            for (int c = 0; c < channels; ++c) {
                const uint32_t v = s.sample(x, y, c);
                const std::size_t bit = (std::size_t(x) * std::size_t(channels) + std::size_t(c)) * std::size_t(s.bitDepth);
                if (s.bitDepth == 16) {
                    row[bit / 8] = png_byte(v);
                    row[bit / 8 + 1] = png_byte(v >> 8);
                } else if (s.bitDepth == 8) {
                    row[bit / 8] = png_byte(v);
                } else {
                    const int shift = 8 - s.bitDepth - int(bit % 8);
                    row[bit / 8] = png_byte(row[bit / 8] | ((v & ((1u << s.bitDepth) - 1)) << shift));
                }
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace fixtures
