// libFuzzer target: one file of the format named by FUZZ_EXTENSION through LOADIMAGE, with and
// without a palette. Any load must leave no block, no palette and no file behind, and a picture
// that loads must hold only texture indices (and zero pad columns for JPEG).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imagelib/tylo.h"
#include "platform/runtime/memory.h"
#include "platform/drawing/palette.h"
#include "platform/runtime/test_hooks.h"

#ifndef FUZZ_EXTENSION
#error "FUZZ_EXTENSION names the format"
#endif

namespace {

std::string path;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

int OpenFiles() {
    int n = 0;
    for (int fd = 0; fd < 256; ++fd) n += fcntl(fd, F_GETFD) != -1;
    return n;
}

// Whether the BMP or PCX reader ran (blocks of the picture's width and one spare row) rather than a
// reader of padded blocks: the content decides, the name where the content is no known format.
bool unpadded = false;

bool UnpaddedReader(const uint8_t* data, std::size_t size) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return true;
    if (size >= 3 && data[0] == 10 && data[1] <= 5 && data[1] != 1 && data[2] == 1) return true;
    const bool png = size >= 8 && std::memcmp(data, kPng, 8) == 0;
    const bool jpeg = size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    const bool webp = size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
    const bool tiff = KLVR_TIFF && size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
    // AVIF's brands, and HEIF's in builds that read it, among the ftyp box's.
    bool iso = false;
    if (size >= 16 && std::memcmp(data + 4, "ftyp", 4) == 0) {
        const std::size_t box = std::size_t(data[0]) << 24 | std::size_t(data[1]) << 16 | std::size_t(data[2]) << 8 | data[3];
        const std::size_t end = std::min({box, size, std::size_t(48)});
        for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
            iso = iso || std::memcmp(data + at, "avif", 4) == 0 || std::memcmp(data + at, "avis", 4) == 0;
            if (KLVR_HEIF)
                for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
                    iso = iso || std::memcmp(data + at, brand, 4) == 0;
        }
    }
    if (png || jpeg || webp || tiff || iso) return false;
    const std::string extension = FUZZ_EXTENSION;
    return extension == "bmp" || extension == "pcx";
}

void LoadOnce(BYTE makePalette) {
    const long blocks = platform::LiveGlobalBlocks();
    const long palettes = platform::LivePalettes();
    IMAGEREQUEST request{path.c_str(), makePalette};
    IMAGERESULT result;
    const int16_t code = LOADIMAGE(&request, &result);
    Check(code == IMG_OK || code == IMG_NOT_BMP || code == IMG_READ_ERROR || code == IMG_NO_MEMORY ||
              code == IMG_UNKNOWN_TYPE,
          "unexpected result code");
    Check((code == IMG_OK) == (result.hPixels != nullptr), "pixel block does not match the result");
    if (!makePalette) Check(result.hPalette == nullptr, "palette made without being asked for");
    if (result.hPixels) {
        Check(result.nWidth > 0 && result.nHeight >= 0, "sizes");
        // JPEG, PNG, WebP and TIFF blocks pad their rows with 0 and keep a spare row.
        const bool jpeg = !unpadded;
        const std::size_t w = std::size_t(result.nWidth), h = std::size_t(result.nHeight);
        uint32_t size = 0;
        const BYTE* p = TyloLockPixels(result.hPixels, &size);
        Check(size >= w * (h + (jpeg ? 2 : 1)), "block smaller than its rows");
        for (std::size_t i = 0; i < w * h; ++i) {
            Check((p[i] >= 10 && p[i] <= 245) || (jpeg && p[i] == 0), "byte outside the texture indices");
        }
        TyloUnlockPixels(result.hPixels);
        TyloFreePixels(result.hPixels);
    }
    if (result.hPalette) {
        Check(TyloGetPaletteEntries(result.hPalette, 0, 0, nullptr) == 236, "palette size");
        TyloFreePalette(result.hPalette);
    }
    Check(platform::LiveGlobalBlocks() == blocks, "a pixel block or buffer was left allocated");
    Check(platform::LivePalettes() == palettes, "a palette was left behind");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/tylo-fuzz-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    path = std::string(dir) + "/input." FUZZ_EXTENSION;
    TYLO_INITIALIZE(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const int files = OpenFiles();
    unpadded = UnpaddedReader(data, size);
    LoadOnce(1);
    LoadOnce(0);
    Check(OpenFiles() == files, "the image file was left open");
    return 0;
}
