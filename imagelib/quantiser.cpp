#include "imagelib/quantiser.h"

#include <algorithm>
#include <cstdlib>

#include "platform/drawing/palette.h"

namespace tylo {

namespace {

// Histogram cells: 5 bits of red, 6 of green, 5 of blue (the eye tells greens apart best).
constexpr int kRedShift = 3, kGreenShift = 2, kBlueShift = 3;
constexpr int kRedCells = 32, kGreenCells = 64, kBlueCells = 32;

inline int CellOf(int red, int green, int blue) {
    return ((red >> kRedShift) * kGreenCells + (green >> kGreenShift)) * kBlueCells + (blue >> kBlueShift);
}

// Distances weighted as the eye weighs the three colours.
constexpr platform::ColourWeights kEyeWeights{3, 4, 2};

inline uint32_t Pack(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }

inline uint32_t Slot(uint32_t colour, int slots) { return (colour * 2654435761u) >> 22 & uint32_t(slots - 1); }

// Side lengths of a box of cells in 8-bit units, weighted as the eye weighs the three colours.
struct Sides {
    long red, green, blue;
};

struct Box {
    int r0, r1, g0, g1, b0, b1;
    uint64_t population;
    long volume;  // squared diagonal, axes weighted as the eye weighs them
};

Sides SidesOf(const Box& box) {
    return {long(box.r1 - box.r0) << kRedShift << 1, (long(box.g1 - box.g0) << kGreenShift) * 3,
            long(box.b1 - box.b0) << kBlueShift};
}

// Shrinks the box to the cells that hold pixels and measures it.
void Measure(Box& box, const std::vector<uint32_t>& histogram) {
    int r0 = kRedCells, r1 = -1, g0 = kGreenCells, g1 = -1, b0 = kBlueCells, b1 = -1;
    uint64_t population = 0;
    for (int r = box.r0; r <= box.r1; ++r) {
        for (int g = box.g0; g <= box.g1; ++g) {
            const uint32_t* cell = &histogram[std::size_t((r * kGreenCells + g) * kBlueCells)];
            for (int b = box.b0; b <= box.b1; ++b) {
                if (!cell[b]) continue;
                population += cell[b];
                r0 = std::min(r0, r);
                r1 = std::max(r1, r);
                g0 = std::min(g0, g);
                g1 = std::max(g1, g);
                b0 = std::min(b0, b);
                b1 = std::max(b1, b);
            }
        }
    }
    box.population = population;
    if (!population) {
        box.volume = 0;
        return;
    }
    box = {r0, r1, g0, g1, b0, b1, population, 0};
    const Sides s = SidesOf(box);
    box.volume = s.red * s.red + s.green * s.green + s.blue * s.blue;
}

// The mean of the pixels themselves, not of the cells' centres: a flat area keeps its colour.
QuantColour MeanOf(const Box& box, const std::vector<uint32_t>& histogram, const std::vector<uint64_t>& sums) {
    uint64_t total = 0, red = 0, green = 0, blue = 0;
    for (int r = box.r0; r <= box.r1; ++r) {
        for (int g = box.g0; g <= box.g1; ++g) {
            const std::size_t row = std::size_t((r * kGreenCells + g) * kBlueCells);
            for (int b = box.b0; b <= box.b1; ++b) {
                const std::size_t cell = row + std::size_t(b);
                if (!histogram[cell]) continue;
                total += histogram[cell];
                red += sums[cell * 3];
                green += sums[cell * 3 + 1];
                blue += sums[cell * 3 + 2];
            }
        }
    }
    if (!total) return {0, 0, 0};
    return {uint8_t((red + total / 2) / total), uint8_t((green + total / 2) / total), uint8_t((blue + total / 2) / total)};
}

// Large errors spread only in part, so that a hard edge does not streak (as libjpeg limits them).
inline int LimitError(int e) {
    const int magnitude = std::abs(e);
    const int limited = magnitude < 16 ? magnitude : magnitude < 48 ? 16 + (magnitude - 16) / 2 : 32;
    return e < 0 ? -limited : limited;
}

}  // namespace

Quantiser::Quantiser(int count)
    : count_(std::clamp(count, 2, 256)),
      histogram_(std::size_t(kCells), 0),
      sums_(std::size_t(kCells) * 3, 0),
      exactKeys_(std::size_t(kExactSlots), 0),
      exactIndex_(std::size_t(kExactSlots), 0) {}

bool Quantiser::AddExact(uint32_t colour) {
    uint32_t slot = Slot(colour, kExactSlots);
    while (exactKeys_[slot]) {
        if (exactKeys_[slot] == colour + 1) return true;
        slot = (slot + 1) & uint32_t(kExactSlots - 1);
    }
    if (exactCount_ >= count_) return false;  // more colours than entries
    exactKeys_[slot] = colour + 1;
    ++exactCount_;
    if (colour == 0) blackSeen_ = true;
    return true;
}

int Quantiser::ExactIndex(uint32_t colour) const {
    uint32_t slot = Slot(colour, kExactSlots);
    while (exactKeys_[slot]) {
        if (exactKeys_[slot] == colour + 1) return exactIndex_[slot];
        slot = (slot + 1) & uint32_t(kExactSlots - 1);
    }
    return 0;
}

void Quantiser::AddRow(const uint8_t* rgb, std::size_t pixels) {
    uint32_t last = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
        const std::size_t at = std::size_t(CellOf(rgb[0], rgb[1], rgb[2]));
        // Counts stop short of wrapping; a cell that full is as full as any.
        if (histogram_[at] != 0xFFFFFFFFu) {
            ++histogram_[at];
            sums_[at * 3] += rgb[0];
            sums_[at * 3 + 1] += rgb[1];
            sums_[at * 3 + 2] += rgb[2];
        }
        if (!exact_) continue;
        const uint32_t colour = Pack(rgb);
        if (colour == last) continue;
        last = colour;
        if (!AddExact(colour)) exact_ = false;
    }
}

int Quantiser::ChooseColours() {
    colours_.assign(1, QuantColour{0, 0, 0});
    // Black has entry 0 of its own; every other colour needs one more.
    if (exact_ && exactCount_ + (blackSeen_ ? 0 : 1) <= count_) {
        for (int slot = 0; slot < kExactSlots; ++slot) {
            const uint32_t key = exactKeys_[std::size_t(slot)];
            if (!key) continue;
            const uint32_t colour = key - 1;
            if (colour == 0) {
                exactIndex_[std::size_t(slot)] = 0;
                continue;
            }
            exactIndex_[std::size_t(slot)] = uint8_t(colours_.size());
            colours_.push_back({uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
        }
        return int(colours_.size());
    }
    exact_ = false;
    MedianCut();
    cellColour_.assign(std::size_t(kCells), -1);
    return int(colours_.size());
}

void Quantiser::MedianCut() {
    const std::size_t wanted = std::size_t(count_ - 1);
    std::vector<Box> boxes;
    boxes.reserve(wanted);
    boxes.push_back({0, kRedCells - 1, 0, kGreenCells - 1, 0, kBlueCells - 1, 0, 0});
    Measure(boxes[0], histogram_);
    if (!boxes[0].population) return;
    while (boxes.size() < wanted) {
        // Most pixels first, for the first half of the colours; then the largest boxes.
        const bool byPopulation = boxes.size() * 2 <= wanted;
        Box* chosen = nullptr;
        for (Box& box : boxes) {
            if (box.volume == 0) continue;
            if (!chosen || (byPopulation ? box.population > chosen->population : box.volume > chosen->volume))
                chosen = &box;
        }
        if (!chosen) break;
        Box& box = *chosen;
        const Sides s = SidesOf(box);
        Box other = box;
        if (s.red >= s.green && s.red >= s.blue) {
            const int cut = (box.r0 + box.r1) / 2;
            box.r1 = cut;
            other.r0 = cut + 1;
        } else if (s.green >= s.blue) {
            const int cut = (box.g0 + box.g1) / 2;
            box.g1 = cut;
            other.g0 = cut + 1;
        } else {
            const int cut = (box.b0 + box.b1) / 2;
            box.b1 = cut;
            other.b0 = cut + 1;
        }
        Measure(box, histogram_);
        Measure(other, histogram_);
        boxes.push_back(other);
    }
    for (const Box& box : boxes)
        if (box.population) colours_.push_back(MeanOf(box, histogram_, sums_));
}

int Quantiser::Nearest(int red, int green, int blue) const {
    return platform::NearestColour(0, int(colours_.size()), {red, green, blue},
                                   [this](int k) -> platform::ColourValue {
                                       const QuantColour& c = colours_[std::size_t(k)];
                                       return {c.red, c.green, c.blue};
                                   },
                                   kEyeWeights);
}

int Quantiser::CellColour(int cell) {
    int16_t& known = cellColour_[std::size_t(cell)];
    if (known < 0) {
        const int r = cell / (kGreenCells * kBlueCells), g = cell / kBlueCells % kGreenCells, b = cell % kBlueCells;
        known = int16_t(Nearest((r << kRedShift) + 4, (g << kGreenShift) + 2, (b << kBlueShift) + 4));
    }
    return known;
}

void Quantiser::MapRow(const uint8_t* rgb, std::size_t pixels, uint8_t* indices) {
    if (exact_) {
        for (std::size_t i = 0; i < pixels; ++i) indices[i] = uint8_t(ExactIndex(Pack(rgb + 3 * i)));
        return;
    }
    const std::size_t length = (pixels + 2) * 3;
    if (thisErrors_.size() != length) {
        thisErrors_.assign(length, 0);
        nextErrors_.assign(length, 0);
    }
    std::fill(nextErrors_.begin(), nextErrors_.end(), 0);
    // Errors in sixteenths; pixel i keeps its errors at (i + 1) * 3, so both neighbours exist.
    const long step = leftToRight_ ? 1 : -1;
    long i = leftToRight_ ? 0 : long(pixels) - 1;
    for (std::size_t n = 0; n < pixels; ++n, i += step) {
        const uint8_t* p = rgb + 3 * i;
        int* here = &thisErrors_[std::size_t(i + 1) * 3];
        int* below = &nextErrors_[std::size_t(i + 1) * 3];
        int value[3];
        for (int c = 0; c < 3; ++c) value[c] = std::clamp(p[c] + LimitError((here[c] + 8) >> 4), 0, 255);
        const int k = CellColour(CellOf(value[0], value[1], value[2]));
        indices[i] = uint8_t(k);
        const QuantColour& chosen = colours_[std::size_t(k)];
        const int error[3] = {value[0] - chosen.red, value[1] - chosen.green, value[2] - chosen.blue};
        for (int c = 0; c < 3; ++c) {
            here[c + 3 * step] += error[c] * 7;
            below[c - 3 * step] += error[c] * 3;
            below[c] += error[c] * 5;
            below[c + 3 * step] += error[c];
        }
    }
    thisErrors_.swap(nextErrors_);
    leftToRight_ = !leftToRight_;
}

}  // namespace tylo
