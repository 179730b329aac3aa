// Truecolour pictures to at most 236 colours: exact when the picture has that few; a grey or
// near-grey picture by its 256 grey levels; otherwise median cut over a 5-6-5 histogram refined by a
// few k-means passes. Then Floyd-Steinberg error diffusion, as libjpeg's two-pass quantiser does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tylo {

struct QuantColour {
    uint8_t red, green, blue;
};

class Quantiser {
public:
    // `count` colours at most; entry 0 is always black (the platform shows the first entry black).
    explicit Quantiser(int count);

    // First pass: every row of the picture, 3 bytes (R, G, B) a pixel.
    void AddRow(const uint8_t* rgb, std::size_t pixels);
    // After the first pass: chooses the colours. Gives their number (1 to count).
    int ChooseColours();
    const std::vector<QuantColour>& Colours() const { return colours_; }
    // True when every colour of the picture is one of the chosen ones: no dithering happens then.
    bool Exact() const { return exact_; }

    // Second pass, the rows in order: colour indices for one row.
    void MapRow(const uint8_t* rgb, std::size_t pixels, uint8_t* indices);

private:
    static constexpr int kCells = 32 * 64 * 32;
    static constexpr int kExactSlots = 1024;  // open addressing, at most 236 used

    bool AddExact(uint32_t colour);
    int ExactIndex(uint32_t colour) const;
    int Nearest(int red, int green, int blue) const;
    int MapColour(int red, int green, int blue);
    const uint8_t* Candidates(int cell, int& count);
    int ColourOf(const int* value);
    void MedianCut();
    void Refine();
    void ChooseGreyLevels();

    int count_;
    std::vector<uint32_t> histogram_;   // pixels per 5-6-5 cell
    std::vector<uint64_t> sums_;        // their red, green and blue summed, 3 per cell
    // The nearest chosen colour of each cell of a finer grid than the histogram's (7 bits a colour),
    // kUnknown until needed: the pixels are mapped through it.
    static constexpr int kMapBits = 7, kMapShift = 8 - kMapBits, kMapCells = 1 << (3 * kMapBits);
    static constexpr uint8_t kUnknown = 255;  // more than any colour index
    std::vector<uint8_t> mapColour_;
    // Per histogram cell, once needed: the chosen colours that can be the nearest to some point of
    // the cell (the others are farther from all of it than one of these is from all of it).
    std::vector<int32_t> candidateStart_;  // into candidates_, -1 until needed
    std::vector<uint8_t> candidateCount_;
    std::vector<uint8_t> candidates_;
    std::vector<QuantColour> colours_;
    // Distinct colours while there are few: colour + 1 (0 is an empty slot) and its index.
    std::vector<uint32_t> exactKeys_;
    std::vector<uint8_t> exactIndex_;
    int exactCount_ = 0;
    bool exact_ = true;
    bool blackSeen_ = false;
    // Grey levels while every pixel is near grey: pixels and their red, green and blue summed per level.
    bool nearGrey_ = true;
    std::vector<uint64_t> greyLevels_;  // 4 per level: pixels, red, green, blue
    std::vector<uint8_t> greyColour_;   // the chosen colour of each level, once chosen
    bool byGreyLevel_ = false;
    // Floyd-Steinberg errors of the row being mapped and the next, 3 per pixel plus a margin each side.
    std::vector<int> thisErrors_, nextErrors_;
    bool leftToRight_ = true;
};

}  // namespace tylo
