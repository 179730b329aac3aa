#include "imagelib/quantiser.h"

#include <algorithm>
#include <cmath>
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

// A pixel is near grey when its three values lie this close together; a picture of such pixels only
// is quantised by its grey levels, finer than the histogram's cells along the grey axis.
constexpr int kNearGrey = 16;
constexpr int kGreyLevels = 256;
inline int GreyLevelOf(int red, int green, int blue) { return (red + 2 * green + blue + 2) >> 2; }

// k-means passes after the median cut; each moves every colour to the mean of the pixels nearest it.
constexpr int kRefinePasses = 10;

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
    const int limited = magnitude < 8 ? magnitude : magnitude < 24 ? 8 + (magnitude - 8) / 2 : 16;
    return e < 0 ? -limited : limited;
}

}  // namespace

Quantiser::Quantiser(int count)
    : count_(std::clamp(count, 2, 256)),
      histogram_(std::size_t(kCells), 0),
      sums_(std::size_t(kCells) * 3, 0),
      exactKeys_(std::size_t(kExactSlots), 0),
      exactIndex_(std::size_t(kExactSlots), 0),
      greyLevels_(std::size_t(kGreyLevels) * 4, 0) {}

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
        if (nearGrey_) {
            const int high = std::max({rgb[0], rgb[1], rgb[2]}), low = std::min({rgb[0], rgb[1], rgb[2]});
            if (high - low > kNearGrey) {
                nearGrey_ = false;
            } else {
                uint64_t* level = &greyLevels_[std::size_t(GreyLevelOf(rgb[0], rgb[1], rgb[2])) * 4];
                ++level[0];
                level[1] += rgb[0];
                level[2] += rgb[1];
                level[3] += rgb[2];
            }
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
    if (nearGrey_) {
        ChooseGreyLevels();
        return int(colours_.size());
    }
    MedianCut();
    Refine();
    mapColour_.assign(std::size_t(kMapCells), kUnknown);
    candidateStart_.assign(std::size_t(kCells), -1);
    candidateCount_.assign(std::size_t(kCells), 0);
    return int(colours_.size());
}

void Quantiser::ChooseGreyLevels() {
    byGreyLevel_ = true;
    // Runs of neighbouring levels, one colour each: first one run per level that holds pixels.
    struct Run {
        int first, last;
        uint64_t pixels, levels, red, green, blue;  // levels: the pixels' grey levels summed
    };
    std::vector<Run> runs;
    for (int v = 0; v < kGreyLevels; ++v) {
        const uint64_t* l = &greyLevels_[std::size_t(v) * 4];
        if (l[0]) runs.push_back({v, v, l[0], l[0] * uint64_t(v), l[1], l[2], l[3]});
    }
    // Then, while there are more runs than colours, the two neighbours whose union adds least to the
    // squared error are merged (Ward's rule).
    const std::size_t wanted = std::size_t(count_ - 1);
    const auto cost = [](const Run& a, const Run& b) {
        const double d = double(a.levels) / double(a.pixels) - double(b.levels) / double(b.pixels);
        return double(a.pixels) * double(b.pixels) / double(a.pixels + b.pixels) * d * d;
    };
    while (runs.size() > wanted) {
        std::size_t best = 0;
        for (std::size_t i = 1; i + 1 < runs.size(); ++i)
            if (cost(runs[i], runs[i + 1]) < cost(runs[best], runs[best + 1])) best = i;
        Run& a = runs[best];
        const Run& b = runs[best + 1];
        a = {a.first, b.last, a.pixels + b.pixels, a.levels + b.levels, a.red + b.red, a.green + b.green, a.blue + b.blue};
        runs.erase(runs.begin() + long(best) + 1);
    }
    // Each run's colour is the mean of its pixels; a black run is entry 0's.
    std::vector<uint8_t> runColour(runs.size(), 0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        const uint64_t n = r.pixels;
        const QuantColour c{uint8_t((r.red + n / 2) / n), uint8_t((r.green + n / 2) / n), uint8_t((r.blue + n / 2) / n)};
        if (c.red == 0 && c.green == 0 && c.blue == 0) continue;
        runColour[i] = uint8_t(colours_.size());
        colours_.push_back(c);
    }
    // Every level, also one no pixel has (error diffusion reaches them), takes the run nearest to it.
    greyColour_.assign(std::size_t(kGreyLevels), 0);
    for (int v = 0; v < kGreyLevels; ++v) {
        std::size_t best = 0;
        double bestDistance = -1;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const double distance = v >= runs[i].first && v <= runs[i].last
                                        ? 0
                                        : std::abs(double(v) - double(runs[i].levels) / double(runs[i].pixels));
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        if (!runs.empty()) greyColour_[std::size_t(v)] = runColour[best];
    }
}

void Quantiser::Refine() {
    // The cells that hold pixels, each as the mean of its pixels.
    std::vector<int> cells;
    std::vector<QuantColour> means;
    for (int cell = 0; cell < kCells; ++cell) {
        const uint64_t n = histogram_[std::size_t(cell)];
        if (!n) continue;
        const uint64_t* sum = &sums_[std::size_t(cell) * 3];
        cells.push_back(cell);
        means.push_back({uint8_t((sum[0] + n / 2) / n), uint8_t((sum[1] + n / 2) / n), uint8_t((sum[2] + n / 2) / n)});
    }
    std::vector<uint64_t> gathered;
    for (int pass = 0; pass < kRefinePasses; ++pass) {
        gathered.assign(colours_.size() * 4, 0);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::size_t k = std::size_t(Nearest(means[i].red, means[i].green, means[i].blue));
            const std::size_t cell = std::size_t(cells[i]);
            gathered[k * 4] += histogram_[cell];
            gathered[k * 4 + 1] += sums_[cell * 3];
            gathered[k * 4 + 2] += sums_[cell * 3 + 1];
            gathered[k * 4 + 3] += sums_[cell * 3 + 2];
        }
        bool moved = false;
        // Entry 0 stays black; a colour that no cell is nearest to stays where it is.
        for (std::size_t k = 1; k < colours_.size(); ++k) {
            const uint64_t n = gathered[k * 4];
            if (!n) continue;
            const QuantColour c{uint8_t((gathered[k * 4 + 1] + n / 2) / n), uint8_t((gathered[k * 4 + 2] + n / 2) / n),
                                uint8_t((gathered[k * 4 + 3] + n / 2) / n)};
            moved = moved || c.red != colours_[k].red || c.green != colours_[k].green || c.blue != colours_[k].blue;
            colours_[k] = c;
        }
        if (!moved) break;
    }
}

void Quantiser::MedianCut() {
    const std::size_t wanted = std::size_t(count_ - 1);
    std::vector<Box> boxes;
    boxes.reserve(wanted);
    boxes.push_back({0, kRedCells - 1, 0, kGreenCells - 1, 0, kBlueCells - 1, 0, 0});
    Measure(boxes[0], histogram_);
    if (!boxes[0].population) return;
    while (boxes.size() < wanted) {
        // The box whose pixels lie farthest from one colour: most pixels times the largest size.
        Box* chosen = nullptr;
        for (Box& box : boxes) {
            if (box.volume == 0) continue;
            if (!chosen || double(box.population) * double(box.volume) > double(chosen->population) * double(chosen->volume))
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

const uint8_t* Quantiser::Candidates(int cell, int& count) {
    if (candidateStart_[std::size_t(cell)] < 0) {
        const int r = cell / (kGreenCells * kBlueCells), g = cell / kBlueCells % kGreenCells, b = cell % kBlueCells;
        const int low[3] = {r << kRedShift, g << kGreenShift, b << kBlueShift};
        const int high[3] = {low[0] + (1 << kRedShift) - 1, low[1] + (1 << kGreenShift) - 1, low[2] + (1 << kBlueShift) - 1};
        const long weight[3] = {kEyeWeights.red, kEyeWeights.green, kEyeWeights.blue};
        // The distances of each colour to the nearest and the farthest point of the cell.
        std::vector<long> nearest(colours_.size());
        long bound = -1;
        for (std::size_t k = 0; k < colours_.size(); ++k) {
            const int value[3] = {colours_[k].red, colours_[k].green, colours_[k].blue};
            long nearDistance = 0, farDistance = 0;
            for (int c = 0; c < 3; ++c) {
                const long outside = value[c] < low[c] ? low[c] - value[c] : value[c] > high[c] ? value[c] - high[c] : 0;
                const long farthest = std::max(std::abs(value[c] - low[c]), std::abs(value[c] - high[c]));
                nearDistance += outside * outside * weight[c];
                farDistance += farthest * farthest * weight[c];
            }
            nearest[k] = nearDistance;
            if (bound < 0 || farDistance < bound) bound = farDistance;
        }
        candidateStart_[std::size_t(cell)] = int32_t(candidates_.size());
        for (std::size_t k = 0; k < colours_.size(); ++k)
            if (nearest[k] <= bound) candidates_.push_back(uint8_t(k));
        candidateCount_[std::size_t(cell)] = uint8_t(candidates_.size() - std::size_t(candidateStart_[std::size_t(cell)]));
    }
    count = candidateCount_[std::size_t(cell)];
    return candidates_.data() + candidateStart_[std::size_t(cell)];
}

int Quantiser::MapColour(int red, int green, int blue) {
    const int cell = (red >> kMapShift) << (2 * kMapBits) | (green >> kMapShift) << kMapBits | (blue >> kMapShift);
    uint8_t& known = mapColour_[std::size_t(cell)];
    if (known == kUnknown) {
        constexpr int kHalf = 1 << kMapShift >> 1;
        const int centre[3] = {(red >> kMapShift << kMapShift) + kHalf, (green >> kMapShift << kMapShift) + kHalf,
                               (blue >> kMapShift << kMapShift) + kHalf};
        int count = 0;
        const uint8_t* candidates = Candidates(CellOf(centre[0], centre[1], centre[2]), count);
        const int i = platform::NearestColour(0, count, {centre[0], centre[1], centre[2]},
                                              [this, candidates](int j) -> platform::ColourValue {
                                                  const QuantColour& c = colours_[candidates[j]];
                                                  return {c.red, c.green, c.blue};
                                              },
                                              kEyeWeights);
        known = candidates[i];
    }
    return known;
}

int Quantiser::ColourOf(const int* value) {
    if (byGreyLevel_) return greyColour_[std::size_t(GreyLevelOf(value[0], value[1], value[2]))];
    return MapColour(value[0], value[1], value[2]);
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
        const int k = ColourOf(value);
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
