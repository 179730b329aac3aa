// Photos as cameras and programs write them, and an independent decoder to check our loads against.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/image_fixtures.h"

namespace fixtures {

// The TIFF part of a camera's EXIF block holding `orientation`, in either byte order.
inline Bytes ExifBlock(int orientation, bool bigEndian) {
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
    put16(3);
    put32(1);
    put16(uint32_t(orientation));
    put16(0);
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

// The picture cut to width x height from its top left corner.
inline Rgb8 Cropped(const Rgb8& in, int width, int height) {
    Rgb8 out;
    out.width = width;
    out.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.rgb.insert(out.rgb.end(), in.at(x, y), in.at(x, y) + 3);
    return out;
}

}  // namespace fixtures
