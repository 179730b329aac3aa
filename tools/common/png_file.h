// The tools' PNG writer: 8-bit RGB or RGBA rows into a file, with the reason when it fails.
#pragma once

#include <functional>
#include <string>

namespace klvr::tools {

// Fills one row of `width` pixels (3 or 4 bytes each) for row `y`, top first.
using PngRowFiller = std::function<void(int y, unsigned char* row)>;

// Writes a `width` x `height` PNG to `path`; alpha adds a fourth byte a pixel. Returns the empty
// string on success, otherwise why the file could not be written (the system's text where it has one).
std::string WritePngFile(const std::string& path, int width, int height, bool alpha, const PngRowFiller& fillRow);

}  // namespace klvr::tools
