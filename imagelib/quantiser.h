// Truecolour pictures to at most 236 colours: exact when the picture has that few, otherwise
// median cut over a 5-6-5 histogram and Floyd-Steinberg error diffusion, as libjpeg's two-pass
// quantiser does for JPEG files.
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
    int CellColour(int cell);
    void MedianCut();

    int count_;
    std::vector<uint32_t> histogram_;   // pixels per 5-6-5 cell
    std::vector<uint64_t> sums_;        // their red, green and blue summed, 3 per cell
    std::vector<int16_t> cellColour_;   // nearest chosen colour of each cell, -1 until needed
    std::vector<QuantColour> colours_;
    // Distinct colours while there are few: colour + 1 (0 is an empty slot) and its index.
    std::vector<uint32_t> exactKeys_;
    std::vector<uint8_t> exactIndex_;
    int exactCount_ = 0;
    bool exact_ = true;
    bool blackSeen_ = false;
    // Floyd-Steinberg errors of the row being mapped and the next, 3 per pixel plus a margin each side.
    std::vector<int> thisErrors_, nextErrors_;
    bool leftToRight_ = true;
};

}  // namespace tylo
