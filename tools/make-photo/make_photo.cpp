// Renders the default photo, an evening lake among mountains, and writes it as an 8-bit bitmap
// of 256 x 256 with at most 236 colours, colour 0 black (which the saver always shows black).
// make-photo OUT.BMP
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/common/bmp8.h"

namespace {

// Builds a picture from formulas alone and reduces it to a palette. Scene gives the colour of a
// point by painting layers back to front: Land or Sky above the horizon, a disturbed mirror of
// them as water below it, then shore, trees, falloff and grain. The irregular shapes come from
// Fbm, which sums noise hashed from integer coordinates and fixed seeds, so there is no random
// state and samples can be taken in any order. main averages samples into an image of doubles, has
// MedianCut choose the palette from a byte copy, then dithers the image in place.
constexpr int kSize = 256;
constexpr int kColours = 236;

// Channels run on a 0 to 255 scale but are not clamped: glow and grain may push them outside it
// until main makes bytes of them.
struct Rgb {
    double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb Add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
// The edges may be given in falling order, which turns the step round: Smooth(13.0, 10.5, 12) has
// t = 0.4 and gives 0.352, reaching 1 as x drops to 10.5. The edges must differ, as their
// difference is the divisor.
double Smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

uint32_t Hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
double Lattice(int x, int y, uint32_t seed) { return (Hash(x, y, seed) & 0xFFFF) / 65535.0; }

double ValueNoise(double x, double y, uint32_t seed) {
    // floor, not a plain cast, keeps the fraction in 0 to 1 for negative input: -0.25 falls in
    // cell -1 with fraction 0.75. The water's ripple can push x below 0.
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Lattice(xi, yi, seed), b = Lattice(xi + 1, yi, seed);
    const double c = Lattice(xi, yi + 1, seed), d = Lattice(xi + 1, yi + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double Fbm(double x, double y, uint32_t seed, int octaves) {
    double sum = 0, amplitude = 0.5, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amplitude * ValueNoise(x, y, seed + uint32_t(i) * 17u);
        norm += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    // Dividing by the sum of the weights keeps the result in 0 to 1 however many octaves are
    // added: two have weights 0.5 and 0.25, so norm is 0.75. At least one octave is needed.
    return sum / norm;
}

constexpr double kHorizon = 158;
const Rgb kSunColour{255, 236, 190};
constexpr double kSunX = 168, kSunY = 112;

Rgb Sky(double x, double y) {
    const double t = std::clamp(y / kHorizon, 0.0, 1.0);
    Rgb sky = t < 0.55 ? Mix({28, 44, 112}, {120, 96, 160}, t / 0.55) : Mix({120, 96, 160}, {252, 168, 92}, (t - 0.55) / 0.45);
    const double d = std::hypot(x - kSunX, (y - kSunY) * 1.1);
    sky = Add(sky, Scale({255, 190, 120}, 0.55 * std::exp(-d / 38.0)));
    sky = Mix(sky, kSunColour, Smooth(13.0, 10.5, d));
    // Clouds: long soft bands, lit from below by the sun.
    const double n = Fbm(x / 48.0, y / 11.0, 11, 5);
    const double cover = Smooth(0.52, 0.72, n) * Smooth(kHorizon, 40.0, y) * 0.85;
    const Rgb lit = Mix({96, 70, 112}, {255, 150, 120}, Smooth(0.55, 0.8, n) * Smooth(20.0, 140.0, y));
    return Mix(sky, lit, cover);
}

double Ridge(double x, double base, double height, uint32_t seed, double scale) {
    // y grows downward, so more noise means a smaller y and a higher crest: with base 156 and
    // height 62 the far ridge stays between rows 94 and 156.
    return base - height * Fbm(x / scale, 0.5, seed, 6);
}

// The landscape above the water line, or -1 when it is sky at this point.
Rgb Land(double x, double y, bool& isLand) {
    isLand = true;
    const double far = Ridge(x, kHorizon - 2, 62, 3, 70);
    const double near = Ridge(x, kHorizon + 2, 38, 5, 45);
    // The near ridge is tested first, so it hides the far one where they overlap.
    if (y >= near) {
        const double shade = 0.75 + 0.25 * Fbm(x / 6.0, y / 3.0, 9, 3);
        const Rgb rock = Mix({44, 40, 66}, {78, 62, 86}, Smooth(near + 20, near, y));
        return Scale(rock, shade);
    }
    if (y >= far) {
        const double light = Smooth(far + 25, far, y) * 0.6 + 0.4 * Fbm(x / 9.0, y / 4.0, 21, 4);
        // The Smooth factor lights slopes by their side of the sun: with the sun at 168 it is 1 up
        // to x = 88 and 0 from x = 228.
        Rgb rock = Mix({92, 84, 132}, {190, 132, 128}, light * Smooth(x - 60, x + 80, kSunX));
        // Haze toward the horizon.
        return Mix(rock, {236, 160, 120}, 0.35 * Smooth(far, kHorizon, y));
    }
    isLand = false;
    return Sky(x, y);
}

Rgb Scene(double x, double y) {
    Rgb colour;
    if (y < kHorizon) {
        bool land;
        colour = Land(x, y, land);
    } else {
        // Water: the scene mirrored, broken by ripples that grow toward the viewer.
        const double depth = (y - kHorizon) / (kSize - kHorizon);
        const double ripple = (Fbm(x / 30.0, y * y / 180.0, 31, 4) - 0.5) * (2 + 14 * depth);
        // Row y mirrors to 316 - y. At y = 200 the depth is 3/7, so ripple lies within 4 columns
        // either way and the source row within 1.6 of 116.
        const double mirrorY = 2 * kHorizon - y + ripple * 0.4;
        bool land;
        const Rgb reflected = Land(x + ripple, std::max(0.0, mirrorY), land);
        colour = Mix(Scale(reflected, 0.78), {18, 32, 58}, 0.2 + 0.45 * depth);
        // Glitter of the sun's path on the water.
        const double path = std::exp(-std::pow((x - kSunX) / (6 + 30 * depth), 2));
        const double sparkle = Smooth(0.6, 0.85, Fbm(x / 3.0, y / 1.2, 41, 2));
        colour = Add(colour, Scale({255, 200, 140}, 0.5 * path * sparkle));
    }
    // A grassy shore with a few pines in the lower left.
    const double shore = 214 + 26 * std::sin(x / 70.0 + 0.8) + 6 * Fbm(x / 10.0, 2.0, 51, 3) + (x - 40) * 0.18 +
                         70 * Smooth(120.0, 200.0, x);
    if (y > shore) {
        const double grass = Fbm(x / 2.0, y / 7.0, 61, 3);
        colour = Mix({14, 30, 18}, {66, 74, 34}, grass * Smooth(shore + 30, shore, y));
    }
    for (const auto& tree : std::array<std::array<double, 3>, 4>{{{22, 238, 70}, {44, 230, 52}, {63, 236, 38}, {92, 244, 26}}}) {
        const double tx = tree[0], base = tree[1], height = tree[2];
        const double top = base - height;
        if (y > top && y < base + 4) {
            const double t = (y - top) / height;
            const double jag = 0.12 * std::sin(y * 1.7 + tx) + 0.08 * Fbm(x / 2.0, y / 2.0, 71, 2);
            const double half = height * 0.23 * (t + jag);
            // Distance from the outline, negative inside: needles are solid from 0.2 inside it and
            // fade out by 0.8 outside, which softens the edge.
            const double edge = std::abs(x - tx) - half;
            if (y > base) {
                if (std::abs(x - tx) < 1.4) colour = {28, 20, 16};
            } else if (edge < 0.8) {
                const Rgb needles = Scale({18, 34, 24}, 0.8 + 0.4 * Fbm(x / 1.5, y / 1.5, 81, 2));
                colour = Mix(needles, colour, std::clamp(edge + 0.2, 0.0, 1.0));
            }
        }
    }
    // Lens falloff and grain.
    const double dx = (x - 128) / 128, dy = (y - 128) / 128;
    // At a corner the squares sum to 2, so the colour keeps 0.44 of its strength; the centre keeps
    // all of it.
    colour = Scale(colour, 1.0 - 0.28 * (dx * dx + dy * dy));
    const double grain = (Lattice(int(x * 4), int(y * 4), 99) - 0.5) * 6;
    return Add(colour, {grain, grain, grain});
}

using Box = std::vector<std::array<uint8_t, 3>>;

// Median cut: splits the box with the widest channel range until there are `count` boxes.
std::vector<std::array<uint8_t, 3>> MedianCut(const Box& pixels, int count) {
    std::vector<Box> boxes{pixels};
    auto range = [](const Box& box, int& channel) {
        int best = -1;
        for (int c = 0; c < 3; ++c) {
            uint8_t lo = 255, hi = 0;
            for (const auto& p : box) {
                lo = std::min(lo, p[c]);
                hi = std::max(hi, p[c]);
            }
            if (hi - lo > best) {
                best = hi - lo;
                channel = c;
            }
        }
        // The score is span times pixel count, not span alone: 1000 pixels over a span of 10
        // (10000) are split before 50 pixels over a span of 100 (5000).
        return best * double(box.size());
    };
    while (int(boxes.size()) < count) {
        int split = -1, channel = 0;
        double widest = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            int c = 0;
            const double r = boxes[i].size() > 1 ? range(boxes[i], c) : 0;
            // Single pixels and boxes of one colour score 0 and the comparison is strict, so they
            // are not chosen; when nothing else remains, the loop ends with fewer than count
            // boxes.
            if (r > widest) {
                widest = r;
                split = i;
                channel = c;
            }
        }
        if (split < 0) break;
        Box& box = boxes[std::size_t(split)];
        std::sort(box.begin(), box.end(), [&](const auto& a, const auto& b) { return a[channel] < b[channel]; });
        // Five pixels split into a lower two and an upper three, so neither half is empty and the
        // averages below divide by a nonzero count. The upper half is copied before the resize,
        // and push_back comes last because it may move the boxes and leave the reference dangling.
        Box upper(box.begin() + long(box.size() / 2), box.end());
        box.resize(box.size() / 2);
        boxes.push_back(std::move(upper));
    }
    std::vector<std::array<uint8_t, 3>> colours;
    for (const Box& box : boxes) {
        double sum[3] = {0, 0, 0};
        for (const auto& p : box) {
            for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
        colours.push_back({uint8_t(sum[0] / box.size() + 0.5), uint8_t(sum[1] / box.size() + 0.5), uint8_t(sum[2] / box.size() + 0.5)});
    }
    return colours;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-photo OUT.BMP\n");
        return 64;
    }
    // Render with 3 x 3 samples per pixel.
    std::vector<Rgb> image(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < 3; ++sy) {
                for (int sx = 0; sx < 3; ++sx) sum = Add(sum, Scene(x + (sx + 0.5) / 3, y + (sy + 0.5) / 3));
            }
            image[std::size_t(y * kSize + x)] = Scale(sum, 1.0 / 9);
        }
    }
    Box pixels;
    for (const Rgb& p : image) {
        // Clamped first, because converting a double outside the byte's range is undefined.
        pixels.push_back({uint8_t(std::clamp(p.r, 0.0, 255.0)), uint8_t(std::clamp(p.g, 0.0, 255.0)), uint8_t(std::clamp(p.b, 0.0, 255.0))});
    }
    // Colour 0 shows black whatever the file says, so it is black here and the rest is chosen.
    std::vector<std::array<uint8_t, 3>> palette{{0, 0, 0}};
    // Black already takes one place, so the cut gets one colour fewer and indices end at 235 at
    // most.
    for (const auto& c : MedianCut(pixels, kColours - 1)) palette.push_back(c);

    // Floyd-Steinberg onto the palette.
    std::vector<uint8_t> indices(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Rgb& p = image[std::size_t(y * kSize + x)];
            int best = 0;
            double bestDistance = 1e30;
            for (int i = 0; i < int(palette.size()); ++i) {
                const double dr = p.r - palette[i][0], dg = p.g - palette[i][1], db = p.b - palette[i][2];
                const double d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = i;
                }
            }
            indices[std::size_t(y * kSize + x)] = uint8_t(best);
            const Rgb error{p.r - palette[best][0], p.g - palette[best][1], p.b - palette[best][2]};
            auto spread = [&](int dx, int dy, double w) {
                const int nx = x + dx, ny = y + dy;
                if (nx < 0 || nx >= kSize || ny >= kSize) return;
                Rgb& q = image[std::size_t(ny * kSize + nx)];
                q = Add(q, Scale(error, w));
            };
            // The weights sum to 1: an error of 8 sends 3.5 to the right and 1.5, 2.5 and 0.5 to
            // the row below. These pixels are still to be visited, so the scan order matters;
            // shares that fall outside the picture are dropped.
            spread(1, 0, 7.0 / 16);
            spread(-1, 1, 3.0 / 16);
            spread(0, 1, 5.0 / 16);
            spread(1, 1, 1.0 / 16);
        }
    }

    tools::BmpColourTable table{};
    for (std::size_t i = 0; i < palette.size() && i < table.size(); ++i)
        table[i] = {palette[i][0], palette[i][1], palette[i][2]};
    return tools::WriteBmp8(argv[1], indices.data(), kSize, kSize, table, uint32_t(palette.size())) ? 0 : 74;
}
