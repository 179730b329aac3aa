// The quantiser on its own: exact colours while there are few, black first, and error diffusion
// that keeps what the eye sees of every area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "imagelib/quantiser.h"

namespace {

using tylo::QuantColour;
using tylo::Quantiser;

// Measured: 9.8 with the median cut alone, 7.4 refined (the bound leaves a little room).
constexpr double kLargestMeanDistance = 8.0;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    void Put(uint32_t colour) {
        rgb.push_back(uint8_t(colour >> 16));
        rgb.push_back(uint8_t(colour >> 8));
        rgb.push_back(uint8_t(colour));
    }
    const uint8_t* Row(int y) const { return rgb.data() + std::size_t(y) * std::size_t(width) * 3; }
};

// Both passes; the indices of every pixel.
std::vector<uint8_t> Quantise(Quantiser& q, const Picture& p) {
    for (int y = 0; y < p.height; ++y) q.AddRow(p.Row(y), std::size_t(p.width));
    q.ChooseColours();
    std::vector<uint8_t> indices(std::size_t(p.width) * std::size_t(p.height));
    for (int y = 0; y < p.height; ++y) q.MapRow(p.Row(y), std::size_t(p.width), indices.data() + std::size_t(y) * std::size_t(p.width));
    return indices;
}

// n distinct colours, none black unless asked, each on 3 pixels of a 3n x 1 row... in 20 rows.
Picture Distinct(int n, bool withBlack) {
    Picture p;
    p.width = n;
    p.height = 20;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < n; ++x) {
            const int k = (x + y) % n;
            p.Put(withBlack && k == 0 ? 0u : uint32_t(k + 1) * 70001u % 0xFFFFFFu | 0x010000u);
        }
    return p;
}

TEST(Quantiser, FewColoursAreKeptExactlyWithBlackFirst) {
    const struct {
        int colours;
        bool black, exact;
        int chosen;
    } cases[] = {
        {1, false, true, 2},   {1, true, true, 1},     {235, false, true, 236},
        {236, true, true, 236}, {236, false, false, 236}, {600, true, false, 236},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colours << (c.black ? " with black" : ""));
        const Picture p = Distinct(c.colours, c.black);
        Quantiser q(236);
        const std::vector<uint8_t> indices = Quantise(q, p);
        EXPECT_EQ(q.Exact(), c.exact);
        EXPECT_EQ(int(q.Colours().size()), c.chosen);
        const QuantColour first = q.Colours()[0];
        EXPECT_EQ(first.red + first.green + first.blue, 0);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            ASSERT_LT(indices[i], q.Colours().size());
            if (!c.exact) continue;
            const QuantColour& got = q.Colours()[indices[i]];
            ASSERT_EQ(got.red, p.rgb[i * 3]);
            ASSERT_EQ(got.green, p.rgb[i * 3 + 1]);
            ASSERT_EQ(got.blue, p.rgb[i * 3 + 2]);
        }
    }
}

TEST(Quantiser, ErrorDiffusionKeepsTheMeanColourOfEveryArea) {
    // Eight flat areas, each inside a noisy surround of colours up to 24 away in every channel, so
    // that the palette holds colours all round each flat colour but not the colour itself.
    Picture p;
    p.width = 256;
    p.height = 128;
    const uint32_t flats[8] = {0x7B3F91, 0x33C2A7, 0xC9C0B3, 0x404142, 0xA1A52B, 0x3B2E6C, 0xD07A2D, 0x8899AA};
    auto flatAt = [](int x, int y) { return (y >= 20 && y < 44 && x % 32 >= 8 && x % 32 < 24) ? x / 32 : -1; };
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t base = flats[x / 32];
            if (flatAt(x, y) >= 0) {
                p.Put(base);
                continue;
            }
            const uint32_t h = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u * 2246822519u);
            uint32_t colour = 0;
            for (int c = 0; c < 3; ++c) {
                const int offset = int((h >> (c * 8)) % 49) - 24;
                colour |= uint32_t(std::clamp(int(base >> (16 - 8 * c) & 255) + offset, 0, 255)) << (16 - 8 * c);
            }
            p.Put(colour);
        }
    Quantiser q(236);
    const std::vector<uint8_t> indices = Quantise(q, p);
    ASSERT_FALSE(q.Exact());
    for (int f = 0; f < 8; ++f) {
        SCOPED_TRACE(f);
        double sum[3] = {}, count = 0;
        for (int y = 20; y < 44; ++y)
            for (int x = f * 32 + 8; x < f * 32 + 24; ++x) {
                const QuantColour& c = q.Colours()[indices[std::size_t(y) * 256 + std::size_t(x)]];
                sum[0] += c.red;
                sum[1] += c.green;
                sum[2] += c.blue;
                ++count;
            }
        EXPECT_NEAR(sum[0] / count, double(flats[f] >> 16 & 255), 1.0);
        EXPECT_NEAR(sum[1] / count, double(flats[f] >> 8 & 255), 1.0);
        EXPECT_NEAR(sum[2] / count, double(flats[f] & 255), 1.0);
    }
}

TEST(Quantiser, TightClustersEachGetAColourOfTheirOwn) {
    // 30 clusters of similar colours, each channel up to 3 either side of its centre on its own, so
    // that there are thousands of colours and the median cut has to choose: every cluster's centre
    // lies close to some chosen colour.
    Picture p;
    p.width = 300;
    p.height = 40;
    std::vector<uint32_t> centres;
    for (int k = 0; k < 30; ++k) centres.push_back(uint32_t(k * 97 % 220 + 16) << 16 | uint32_t(k * 53 % 220 + 16) << 8 | uint32_t(k * 31 % 220 + 16));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint32_t c = centres[std::size_t(x / 10)];
            // 7 x 7 x 7 offsets: the cluster's 10 x 40 pixels hold 343 colours.
            const int k = (x % 10) * 40 + y;
            auto at = [&](int shift, int d) { return uint32_t(int(c >> shift & 255) + d - 3) << shift; };
            p.Put(at(16, k % 7) | at(8, k / 7 % 7) | at(0, k / 49 % 7));
        }
    Quantiser q(236);
    Quantise(q, p);
    ASSERT_FALSE(q.Exact());
    for (uint32_t c : centres) {
        int best = 1 << 30;
        for (const QuantColour& e : q.Colours()) {
            const int dr = e.red - int(c >> 16 & 255), dg = e.green - int(c >> 8 & 255), db = e.blue - int(c & 255);
            best = std::min(best, dr * dr + dg * dg + db * db);
        }
        EXPECT_LE(best, 8 * 8 * 3) << std::hex << c;
    }
}

// A grey photo and a slightly tinted one keep a colour for nearly every one of their levels (the
// 5-6-5 cells alone give about 52), and every pixel shows within a level or two of its own grey.
TEST(Quantiser, GreyAndNearGreyPicturesKeepTheirLevels) {
    const struct {
        const char* what;
        int tint;  // red minus blue, within what counts as near grey
        std::size_t least;
    } cases[] = {{"grey", 0, 235}, {"near grey", 12, 235}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p;
        p.width = 256;
        p.height = 24;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int v = x, red = std::min(255, v + c.tint / 2), blue = std::max(0, v - c.tint / 2);
                p.Put(uint32_t(red) << 16 | uint32_t(v) << 8 | uint32_t(blue));
            }
        Quantiser q(236);
        const std::vector<uint8_t> indices = Quantise(q, p);
        ASSERT_FALSE(q.Exact());
        std::set<int> greens;
        for (const QuantColour& e : q.Colours()) greens.insert(e.green);
        EXPECT_GE(greens.size(), c.least);
        double error = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) error += std::abs(q.Colours()[indices[std::size_t(y * p.width + x)]].green - x);
        EXPECT_LE(error / (p.width * p.height), 1.0);
    }
    // One colourful pixel makes it a colour picture.
    Picture p;
    p.width = 256;
    p.height = 2;
    for (int x = 0; x < 512; ++x) p.Put(x == 300 ? 0xFF0000u : uint32_t(x % 256) * 0x010101u);
    Quantiser q(236);
    Quantise(q, p);
    const auto red = std::find_if(q.Colours().begin(), q.Colours().end(), [](const QuantColour& e) {
        return e.red > 200 && e.green < 60 && e.blue < 60;
    });
    EXPECT_NE(red, q.Colours().end());
}

// The median cut's boxes are refined: on a picture of many small clusters of unequal size, the mean
// distance of a pixel to its nearest chosen colour stays small.
TEST(Quantiser, ColoursLieCloseToThePixels) {
    Picture p;
    p.width = 400;
    p.height = 300;
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    std::vector<uint32_t> centres;
    for (int k = 0; k < 400; ++k) centres.push_back(next() % 256 << 16 | next() % 256 << 8 | next() % 256);
    for (int i = 0; i < p.width * p.height; ++i) {
        const uint32_t c = centres[std::size_t(next() % 400 * (next() % 400) / 400)];  // some far more common
        auto at = [&](int shift) { return uint32_t(std::clamp(int(c >> shift & 255) + int(next() % 9) - 4, 0, 255)) << shift; };
        p.Put(at(16) | at(8) | at(0));
    }
    Quantiser q(236);
    for (int y = 0; y < p.height; ++y) q.AddRow(p.Row(y), std::size_t(p.width));
    q.ChooseColours();
    double distance = 0;
    for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
        double best = 1e9;
        for (const QuantColour& e : q.Colours()) {
            const double dr = e.red - p.rgb[i], dg = e.green - p.rgb[i + 1], db = e.blue - p.rgb[i + 2];
            best = std::min(best, std::sqrt(dr * dr + dg * dg + db * db));
        }
        distance += best;
    }
    EXPECT_LE(distance / (p.width * p.height), kLargestMeanDistance);
}

TEST(Quantiser, TheSamePictureGivesTheSameIndices) {
    const Picture p = Distinct(900, true);
    Quantiser a(236), b(236);
    EXPECT_EQ(Quantise(a, p), Quantise(b, p));
}

}  // namespace
