// make-icon SIZE OUT.png: the program icon as a SIZE x SIZE RGBA PNG, for the desktop's icon theme.
// Smaller than the icon: each pixel averages the block it covers; larger: the nearest pixel.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dialogs/icon.h"
#include "tools/common/png_file.h"

namespace {

struct Rgba {
    unsigned r = 0, g = 0, b = 0, a = 0;
};

// The XPM rows: "W H COLOURS 1", then "c c #RRGGBB" or "c c None", then the pixel rows.
bool ReadIcon(const char* const* xpm, int& width, int& height, std::vector<Rgba>& pixels) {
    int colours = 0, perPixel = 0;
    if (std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel) != 4 || perPixel != 1) return false;
    std::map<char, Rgba> table;
    for (int i = 1; i <= colours; ++i) {
        const char* line = xpm[i];
        const char* value = std::strstr(line + 1, "c ");
        if (!value) return false;
        value += 2;
        Rgba c;
        if (*value == '#') {
            const unsigned long rgb = std::strtoul(value + 1, nullptr, 16);
            c = {unsigned(rgb >> 16 & 0xFF), unsigned(rgb >> 8 & 0xFF), unsigned(rgb & 0xFF), 255};
        }
        table[line[0]] = c;
    }
    pixels.clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(table[xpm[1 + colours + y][x]]);
    return true;
}

std::vector<unsigned char> Scale(const std::vector<Rgba>& in, int w, int h, int size) {
    std::vector<unsigned char> out;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int x0 = x * w / size, y0 = y * h / size;
            const int x1 = std::max(x0 + 1, (x + 1) * w / size), y1 = std::max(y0 + 1, (y + 1) * h / size);
            // Colours weighted by their opacity, so transparent pixels add no colour.
            unsigned long r = 0, g = 0, b = 0, a = 0, n = 0;
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx, ++n) {
                    const Rgba& p = in[size_t(sy) * w + sx];
                    r += p.r * p.a, g += p.g * p.a, b += p.b * p.a, a += p.a;
                }
            out.push_back(a ? (unsigned char)(r / a) : 0);
            out.push_back(a ? (unsigned char)(g / a) : 0);
            out.push_back(a ? (unsigned char)(b / a) : 0);
            out.push_back((unsigned char)(a / n));
        }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "usage: make-icon SIZE OUT.png (SIZE 1 to 1024)\n");
        return 2;
    }
    int w = 0, h = 0;
    std::vector<Rgba> pixels;
    if (!ReadIcon(klvr::kProgramIcon, w, h, pixels)) {
        std::fprintf(stderr, "make-icon: the program icon cannot be read\n");
        return 1;
    }
    const std::vector<unsigned char> rgba = Scale(pixels, w, h, size);
    const std::string why = klvr::tools::WritePngFile(argv[2], size, size, true, [&](int y, unsigned char* row) {
        std::memcpy(row, rgba.data() + size_t(y) * size * 4, size_t(size) * 4);
    });
    if (!why.empty()) {
        std::fprintf(stderr, "make-icon: cannot write %s: %s\n", argv[2], why.c_str());
        return 1;
    }
    return 0;
}
