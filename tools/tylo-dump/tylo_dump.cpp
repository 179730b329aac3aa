// tylo-dump IMAGE OUT.bmp: loads IMAGE through libtylo and writes its pixel block, byte for byte,
// as an 8-bit bitmap whose colour table holds the palette at indices 10 to 245.
// Exit status: the library's result code; 64 for a wrong command line, 74 when OUT cannot be written.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imagelib/tylo.h"
#include "tools/common/bmp8.h"

namespace {

// Passes one image through the library's load call and prints the result code with its meaning and
// size, whether or not the load worked. main copies the palette out of its handle and frees it,
// then, for a good result, locks the pixel block and hands both to WriteBitmap. The load code
// doubles as the exit status, so the two constants here are for failures outside the library.
constexpr int kUsage = 64;
constexpr int kCannotWrite = 74;

constexpr const char* kUsageText = "usage: tylo-dump IMAGE OUT.bmp\n       tylo-dump --version | --help\n";
constexpr const char* kHelp =
    "\n"
    "Loads IMAGE (BMP, PCX, JPEG or PNG) through libtylo and writes its 8-bit pixel block, byte for byte,\n"
    "as an 8-bit BMP whose colour table holds the palette at indices 10 to 245. Prints the result\n"
    "code, its meaning, the width and the height.\n"
    "\n"
    "Exit status: the library's result code (0: image read); 64 for a wrong command line;\n"
    "74 when OUT.bmp cannot be written. See tylo-dump(1).\n";

const char* Meaning(int code) {
    switch (code) {
        case IMG_OK: return "image read";
        case IMG_NOT_BMP: return "not a BMP file";
        case IMG_READ_ERROR: return "read error";
        case IMG_NO_MEMORY: return "not enough memory";
        case IMG_FILE_NOT_FOUND: return "file not found";
        case IMG_NOT_INITIALIZED: return "library not initialised";
        case IMG_GIF_REFUSED: return "GIF refused";
        case IMG_UNKNOWN_TYPE: return "unknown image type";
        default: return "image load error";
    }
}

bool WriteBitmap(const char* path, const uint8_t* pixels, int width, int height, const std::vector<TyloPaletteEntry>& palette) {
    tools::BmpColourTable table{};
    // Pixel values are not remapped, so entry k must sit at index k + 10: entry 0 at 10, entry 235
    // at 245. The other slots stay zero.
    for (std::size_t k = 0; k < palette.size() && k < 236; ++k)
        table[k + 10] = {palette[k].red, palette[k].green, palette[k].blue};
    return tools::WriteBmp8(path, pixels, width, height, table, 256);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s%s", kUsageText, kHelp);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        char version[TYLO_VERSION_BUFFER_SIZE];
        std::printf("tylo-dump %s (libtylo %s)\n%s\n", KLVR_VERSION, TYLOGETVERSION(version), TYLO_DESCRIPTION);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    // Comes before the load, since the library has a result code for being used uninitialised.
    TYLO_INITIALIZE(1);
    IMAGEREQUEST request{argv[1], 1};
    IMAGERESULT result{};
    const int code = LOADIMAGE(&request, &result);
    std::printf("%d %s %d %d\n", code, Meaning(code), result.nWidth, result.nHeight);
    // The first call, with no buffer, gives the count that sizes the vector; the second fills it.
    // The palette is released before the result code is tested, so the early return does not keep
    // it.
    std::vector<TyloPaletteEntry> entries(TyloGetPaletteEntries(result.hPalette, 0, 0, nullptr));
    TyloGetPaletteEntries(result.hPalette, 0, uint32_t(entries.size()), entries.data());
    TyloFreePalette(result.hPalette);
    if (code != IMG_OK) return code;

    const BYTE* pixels = TyloLockPixels(result.hPixels, nullptr);
    const bool written = WriteBitmap(argv[2], pixels, result.nWidth, result.nHeight, entries);
    // The block is unlocked and freed before the outcome of the write is acted on, so both exits
    // below release it. pixels must not be used after this.
    TyloUnlockPixels(result.hPixels);
    TyloFreePixels(result.hPixels);
    if (!written) {
        std::fprintf(stderr, "tylo-dump: cannot write %s\n", argv[2]);
        return kCannotWrite;
    }
    return IMG_OK;
}
