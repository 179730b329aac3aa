// A JPEG file's frame header rewritten to declare another size: how hostile files (a few bytes that
// declare a picture of gigabytes) are made for the tests and the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fixtures {

// Walks the segments of the JPEG file in `bytes` (a std::string or a vector of bytes) from its start
// and gives the first frame header (SOF0 to SOF2) the size width x height. False when there is none
// before the first scan.
template <typename ByteString>
bool DeclareJpegSize(ByteString& bytes, uint16_t width, uint16_t height) {
    std::size_t at = 2;  // after SOI
    while (at + 4 <= bytes.size() && uint8_t(bytes[at]) == 0xFF) {
        const uint8_t marker = uint8_t(bytes[at + 1]);
        if (marker == 0xDA) return false;  // the scan: no frame header came
        if (marker >= 0xC0 && marker <= 0xC2) {
            if (at + 9 > bytes.size()) return false;
            // FF Cn, length (2), precision (1), height (2), width (2).
            bytes[at + 5] = static_cast<typename ByteString::value_type>(height >> 8);
            bytes[at + 6] = static_cast<typename ByteString::value_type>(height & 255);
            bytes[at + 7] = static_cast<typename ByteString::value_type>(width >> 8);
            bytes[at + 8] = static_cast<typename ByteString::value_type>(width & 255);
            return true;
        }
        at += 2 + (std::size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]));
    }
    return false;
}

}  // namespace fixtures
