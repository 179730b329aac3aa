// The orientation tag of a camera's EXIF block, and how it turns a picture upright.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tylo {

// The orientation (1 to 8) an APP1 marker's data holds ("Exif", two NULs, then a TIFF header);
// 1 (as stored) when the data is no EXIF block, has no orientation tag, or is malformed.
int ExifOrientation(const uint8_t* data, std::size_t size);

// Where the pixels of a stored picture of width x height go in its upright form, in a block whose
// rows are `stride` bytes apart: pixel x of stored row y lands at Start(y) + x * Step.
struct Orientation {
    int value;  // 1 to 8; 0 counts as 1 (plain data: the JPEG reader clears its records whole)
    bool SwapsSides() const { return value >= 5; }
    long UprightWidth(long width, long height) const { return SwapsSides() ? height : width; }
    long UprightHeight(long width, long height) const { return SwapsSides() ? width : height; }
    std::ptrdiff_t Start(long y, long width, long height, long stride) const;
    std::ptrdiff_t Step(long stride) const;
};

}  // namespace tylo
