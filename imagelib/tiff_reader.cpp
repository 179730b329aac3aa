// TIFF files through libtiff's RGBA interface: every photometric kind it reads, the first page,
// transparency shown as on black, the orientation tag applied; then at most 236 colours.
#include <tiffio.h>
#include <unistd.h>

#include <cstring>

#include "imagelib/exif.h"
#include "imagelib/truecolour.h"
#include "imagelib/tylo_internal.h"

namespace tylo {
namespace {

// libtiff would print its errors and warnings: the library shows nothing.
void Silent(const char*, const char*, va_list) {}

}  // namespace

int16_t ReadTiff(std::FILE* file, const IMAGEREQUEST* request, IMAGERESULT* result) {
    std::memset(state.colours, 0, sizeof state.colours);
    TIFFSetErrorHandler(Silent);
    TIFFSetWarningHandler(Silent);
    // libtiff closes what it opens: it gets a descriptor of its own.
    std::fflush(file);
    const int descriptor = ::dup(::fileno(file));
    if (descriptor < 0) return IMG_READ_ERROR;
    if (::lseek(descriptor, 0, SEEK_SET) != 0) {
        ::close(descriptor);
        return IMG_READ_ERROR;
    }
    const Owned<TIFF, TIFFClose> owned{TIFFFdOpen(descriptor, "image.tif", "r")};
    if (!owned) {
        ::close(descriptor);
        return IMG_READ_ERROR;
    }
    TIFF* tiff = owned.get();
    uint32_t width = 0, height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
        width == 0 || height == 0)
        return IMG_READ_ERROR;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    char message[1024];
    if (!TIFFRGBAImageOK(tiff, message)) return IMG_READ_ERROR;

    // The whole picture is decoded at once (4 bytes a pixel): libtiff reads no reduced size, so a
    // picture beyond the budget is refused.
    Orientation turn{orientation >= 1 && orientation <= 8 ? int(orientation) : 1};
    const long uprightWidth = turn.UprightWidth(long(width), long(height));
    const long uprightHeight = turn.UprightHeight(long(width), long(height));
    const long w = PaddedWidth(uprightWidth), h = EvenHeight(uprightHeight);
    if (w > kLargestSide || h > kLargestSide) return IMG_NO_MEMORY;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    if (pixels * 4 + std::size_t(w) * std::size_t(h) + std::size_t(width) * 4 + kWorkingSlack > kMemoryBudget)
        return IMG_NO_MEMORY;
    Buffer raster;
    if (!raster.Obtain(DWORD(pixels * 4))) return IMG_NO_MEMORY;
    // libtiff's RGBA interface mirrors rows and columns for orientations 2 to 4 but does not turn:
    // orientations 5 to 8 are read as stored (asking for the orientation libtiff takes them for)
    // and turned here.
    const bool turns = turn.SwapsSides();
    const uint16_t asked = turns ? uint16_t(orientation - 4) : uint16_t(ORIENTATION_TOPLEFT);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, reinterpret_cast<uint32_t*>(raster.Data()), asked, 0))
        return IMG_READ_ERROR;

    const auto rgbRow = [&](long y, BYTE* out) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(raster.Data()) + std::size_t(y) * width;
        // Premultiplied by libtiff: as on black.
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            out[0] = BYTE(TIFFGetR(in[x]));
            out[1] = BYTE(TIFFGetG(in[x]));
            out[2] = BYTE(TIFFGetB(in[x]));
        }
    };
    return QuantiseUpright(long(width), long(height), w, h, turns ? turn : Orientation{1}, request, result, rgbRow);
}

}  // namespace tylo
