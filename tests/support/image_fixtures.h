// Small image files built in memory for the image library's tests, fuzz seeds and benchmarks.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imagelib/tylo.h"
#include "platform/runtime/memory.h"
#include "platform/drawing/palette.h"
#include "platform/runtime/test_hooks.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;
struct Colour {
    uint8_t r, g, b;
};

inline void Put16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline void Set16(Bytes& out, std::size_t at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
inline void Set32(Bytes& out, std::size_t at, uint32_t v) {
    Set16(out, at, v & 0xFFFF);
    Set16(out, at + 2, v >> 16);
}

// A Windows bitmap. pixel(x, y) with y counted from the top gives the colour index, or 0xRRGGBB
// for 24 bits.
struct BmpRecipe {
    int32_t width = 4;
    int32_t height = 2;
    uint16_t bits = 8;
    std::vector<Colour> colours;  // written as the colour table (2^bits entries, missing ones black)
    std::function<uint32_t(int, int)> pixel = [](int, int) { return 0u; };
    uint32_t headerSize = 40;
    uint32_t compression = 0;
    bool topDown = false;  // stored top row first, with a negative height
};

inline Bytes Bmp(const BmpRecipe& s) {
    const int32_t rows = s.height < 0 ? -s.height : s.height;
    const uint32_t tableEntries = s.bits <= 8 ? (1u << s.bits) : 0;
    const uint32_t rowBytes = ((uint32_t(s.width) * s.bits + 31) / 32) * 4;
    const uint32_t pixelOffset = 14 + s.headerSize + 4 * tableEntries;
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, pixelOffset + rowBytes * uint32_t(rows));
    Put32(out, 0);
    Put32(out, pixelOffset);
    Put32(out, s.headerSize);
    Put32(out, uint32_t(s.width));
    Put32(out, uint32_t(s.topDown ? -rows : s.height));
    Put16(out, 1);
    Put16(out, s.bits);
    Put32(out, s.compression);
    Put32(out, rowBytes * uint32_t(rows));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    out.resize(14 + s.headerSize, 0);
    for (uint32_t i = 0; i < tableEntries; ++i) {
        const Colour c = i < s.colours.size() ? s.colours[i] : Colour{0, 0, 0};
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    for (int32_t i = 0; i < rows; ++i) {
        const int y = s.topDown ? i : rows - 1 - i;
        Bytes row(rowBytes, 0);
        for (int x = 0; x < s.width; ++x) {
            const uint32_t v = s.pixel(x, y);
            switch (s.bits) {
                case 1: row[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
                case 4: row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = uint8_t(v); break;
                case 16:
                    row[2 * x] = uint8_t(v);
                    row[2 * x + 1] = uint8_t(v >> 8);
                    break;
                case 24:
                    row[3 * x] = uint8_t(v);
                    row[3 * x + 1] = uint8_t(v >> 8);
                    row[3 * x + 2] = uint8_t(v >> 16);
                    break;
                case 32: row[4 * x] = uint8_t(v); break;
                default: break;  // depths the library refuses: the bytes do not matter
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Run-length coding of one plane line, the way PCX writers do it.
inline void PcxEncodeLine(Bytes& out, const uint8_t* line, std::size_t length) {
    std::size_t i = 0;
    while (i < length) {
        std::size_t run = 1;
        while (i + run < length && run < 63 && line[i + run] == line[i]) ++run;
        if (run > 1 || line[i] >= 192) {
            out.push_back(uint8_t(192 + run));
            out.push_back(line[i]);
        } else {
            out.push_back(line[i]);
        }
        i += run;
    }
}

// A PCX file. pixel(x, y) gives the index (8 x 1), 0xRRGGBB (8 x 3), 0..15 (1 x 4) or 0..1 (1 x 1).
struct PcxRecipe {
    int bits = 8;
    int planes = 1;
    int width = 4;
    int height = 2;
    int xmin = 0;
    int ymin = 0;
    int length = 0;  // bytes per plane line; 0: the even length the picture needs
    std::vector<Colour> headerColours;  // 16
    std::vector<Colour> palette;        // 256, appended after the byte 12 when not empty
    std::function<uint32_t(int, int)> pixel = [](int, int) { return 0u; };
};

inline int PcxLineLength(const PcxRecipe& s) {
    if (s.length) return s.length;
    const int bytes = (s.width * s.bits + 7) / 8;
    return bytes + (bytes & 1);
}

inline Bytes PcxHeader(const PcxRecipe& s) {
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = uint8_t(s.bits);
    Set16(out, 4, uint32_t(s.xmin));
    Set16(out, 6, uint32_t(s.ymin));
    Set16(out, 8, uint32_t(s.xmin + s.width - 1));
    Set16(out, 10, uint32_t(s.ymin + s.height - 1));
    Set16(out, 12, 72);
    Set16(out, 14, 72);
    for (std::size_t i = 0; i < 16 && i < s.headerColours.size(); ++i) {
        out[16 + 3 * i] = s.headerColours[i].r;
        out[17 + 3 * i] = s.headerColours[i].g;
        out[18 + 3 * i] = s.headerColours[i].b;
    }
    out[65] = uint8_t(s.planes);
    Set16(out, 66, uint32_t(PcxLineLength(s)));
    Set16(out, 68, 1);
    return out;
}

inline Bytes Pcx(const PcxRecipe& s) {
    Bytes out = PcxHeader(s);
    const int length = PcxLineLength(s);
    for (int y = 0; y < s.height; ++y) {
        for (int p = 0; p < s.planes; ++p) {
            Bytes line(std::size_t(length), 0);
            for (int x = 0; x < s.width; ++x) {
                const uint32_t v = s.pixel(x, y);
                if (s.bits == 8) {
                    line[x] = s.planes == 3 ? uint8_t(v >> (16 - 8 * p)) : uint8_t(v);
                } else if ((v >> p) & 1) {
                    line[x / 8] |= uint8_t(0x80 >> (x % 8));
                }
            }
            PcxEncodeLine(out, line.data(), line.size());
        }
    }
    if (!s.palette.empty()) {
        out.push_back(12);
        for (int i = 0; i < 256; ++i) {
            const Colour c = i < int(s.palette.size()) ? s.palette[i] : Colour{0, 0, 0};
            out.push_back(c.r);
            out.push_back(c.g);
            out.push_back(c.b);
        }
    }
    return out;
}

// A baseline (or progressive) JPEG from libjpeg's compressor. pixel(x, y) gives 0xRRGGBB, the grey
// level in its low byte for one component, or 0xCCMMYYKK for four.
struct JpegRecipe {
    int width = 16;
    int height = 16;
    int components = 3;
    bool progressive = false;
    bool ycck = false;  // four components stored as YCCK instead of CMYK
    int quality = 90;
    std::function<uint32_t(int, int)> pixel = [](int, int) { return 0u; };
};

inline Bytes Jpeg(const JpegRecipe& s) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(s.width);
    c.image_height = JDIMENSION(s.height);
    c.input_components = s.components;
    c.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, s.quality, TRUE);
    if (s.ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    if (s.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(std::size_t(s.width) * std::size_t(s.components));
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < s.width; ++x) {
            const uint32_t v = s.pixel(x, y);
            for (int k = 0; k < s.components; ++k) {
                row[std::size_t(x) * s.components + k] = JSAMPLE(v >> (8 * (s.components - 1 - k)));
            }
        }
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&c, &pointer, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

// A fresh directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/tylo-test-XXXXXX";
        // Never falls back on /tmp itself: the destructor removes the folder with everything in it.
        const char* made = ::mkdtemp(name);
        if (!made) throw std::runtime_error("cannot make a scratch folder in /tmp");
        path_ = made;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string Write(const std::string& name, const Bytes& bytes) const {
        const std::string full = path_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        if (std::FILE* f = std::fopen(full.c_str(), "wb")) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return full;
    }

private:
    std::string path_;
};

// The whole of a file; empty when it cannot be read.
inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline int OpenFileCount() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] != '.') ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// What one load left behind, copied out; the handles are freed at once.
struct Loaded {
    int16_t code = -1;
    int16_t width = 0;
    int16_t height = 0;
    bool hadPixels = false;
    bool hadPalette = false;
    DWORD blockSize = 0;
    Bytes pixels;                       // the whole block
    std::vector<PALETTEENTRY> palette;  // as created
    long blocksLeft = 0;                // blocks still allocated after the handles were freed
    long palettesLeft = 0;
    int filesLeft = 0;                  // files still open after the load

    uint8_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

inline Loaded Load(const std::string& path, BYTE makePalette = 1) {
    const long blocks = platform::LiveGlobalBlocks();
    const long palettes = platform::LivePalettes();
    const int files = OpenFileCount();
    IMAGEREQUEST request{path.c_str(), makePalette};
    IMAGERESULT result;
    std::memset(&result, 0xA5, sizeof result);
    Loaded out;
    out.code = LOADIMAGE(&request, &result);
    out.filesLeft = OpenFileCount() - files;
    out.width = result.nWidth;
    out.height = result.nHeight;
    out.hadPixels = result.hPixels != nullptr;
    out.hadPalette = result.hPalette != nullptr;
    // Read and given back through the library's handle interface, as any caller does.
    if (result.hPixels) {
        uint32_t size = 0;
        const BYTE* p = TyloLockPixels(result.hPixels, &size);
        out.blockSize = size;
        out.pixels.assign(p, p + size);
        TyloUnlockPixels(result.hPixels);
        TyloFreePixels(result.hPixels);
    }
    if (result.hPalette) {
        std::vector<TyloPaletteEntry> entries(TyloGetPaletteEntries(result.hPalette, 0, 0, nullptr));
        TyloGetPaletteEntries(result.hPalette, 0, uint32_t(entries.size()), entries.data());
        for (const TyloPaletteEntry& e : entries) out.palette.push_back({e.red, e.green, e.blue, e.flags});
        TyloFreePalette(result.hPalette);
    }
    out.blocksLeft = platform::LiveGlobalBlocks() - blocks;
    out.palettesLeft = platform::LivePalettes() - palettes;
    return out;
}

}  // namespace fixtures
