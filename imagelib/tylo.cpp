// TYLO: exports, dispatch by extension and the colour handling shared by the readers.
#include <cerrno>
#include <cstring>
#include <mutex>

#include "imagelib/tylo.h"
#include "imagelib/tylo_internal.h"
#include "platform/runtime/file_open.h"
#include "platform/drawing/palette.h"

namespace tylo {

LibraryState state;

namespace {

// Loads are not re-entrant: one lock serialises every call that touches the state.
std::mutex state_lock;

// The module description, kept in the library as its own text.
[[maybe_unused]] __attribute__((used)) const char kModuleDescription[] = TYLO_DESCRIPTION;

constexpr char kFilterBars[TYLO_FILTER_BUFFER_SIZE] =
    "BMP,JPG and PCX Files|*.bmp;*.jpg;*.pcx|BMP Files|*.bmp|JPEG Files|*.jpg|PCX Files|*.pcx|";
constexpr char kFilterNuls[TYLO_FILTER_BUFFER_SIZE] =
    "BMP,JPG and PCX Files\0*.bmp;*.jpg;*.pcx\0BMP Files\0*.bmp\0JPEG Files\0*.jpg\0PCX Files\0*.pcx\0";
static_assert(sizeof(kFilterBars) == 90 && kFilterBars[88] == '|' && kFilterBars[89] == '\0');
static_assert(kFilterNuls[87] == 'x' && kFilterNuls[88] == '\0' && kFilterNuls[89] == '\0');
// Every name of imagelib/image_names.h (the test of the filter holds them to it): the formats this
// build reads, and no other.
#if KLVR_HEIF
#define KLVR_FILTER_HEIF_KIND ", HEIF"
#define KLVR_FILTER_HEIF_NAMES "*.heic;*.heif;*.hif;"
#define KLVR_FILTER_HEIF_GROUP "HEIF Files|*.heic;*.heif;*.hif|"
#else
#define KLVR_FILTER_HEIF_KIND ""
#define KLVR_FILTER_HEIF_NAMES ""
#define KLVR_FILTER_HEIF_GROUP ""
#endif
#if KLVR_TIFF
#define KLVR_FILTER_TIFF_KIND ", TIFF"
#define KLVR_FILTER_TIFF_NAMES "*.tif;*.tiff;"
#define KLVR_FILTER_TIFF_GROUP "TIFF Files|*.tif;*.tiff|"
#else
#define KLVR_FILTER_TIFF_KIND ""
#define KLVR_FILTER_TIFF_NAMES ""
#define KLVR_FILTER_TIFF_GROUP ""
#endif
constexpr char kFilterAll[TYLO_FILTER_ALL_BUFFER_SIZE] =
    "AVIF, BMP" KLVR_FILTER_HEIF_KIND ", JPEG, PCX, PNG" KLVR_FILTER_TIFF_KIND " and WebP Files|"
    "*.avif;*.bmp;" KLVR_FILTER_HEIF_NAMES "*.jpg;*.jpeg;*.jpe;*.jfif;*.pcx;*.png;" KLVR_FILTER_TIFF_NAMES "*.webp|"
    "AVIF Files|*.avif|BMP Files|*.bmp|" KLVR_FILTER_HEIF_GROUP "JPEG Files|*.jpg;*.jpeg;*.jpe;*.jfif|PCX Files|*.pcx|"
    "PNG Files|*.png|" KLVR_FILTER_TIFF_GROUP "WebP Files|*.webp|";
static_assert(sizeof(kFilterAll) == TYLO_FILTER_ALL_BUFFER_SIZE);
// Programs built against the header give form 2 a buffer of this size: the library must never copy more.
static_assert(TYLO_FILTER_ALL_BUFFER_SIZE == 512, "form 2's size is fixed; a longer filter needs a new form");

enum class FileKind { Bmp, Gif, Jpg, Pcx, Png, Webp, Tiff, Avif, Heif, Unknown };

FileKind KindOf(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot) return FileKind::Unknown;
    const char* text = dot + 1;
    const std::size_t length = std::strlen(text);
    if (length < 3 || length > 4) return FileKind::Unknown;
    char upper[5] = {};
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        upper[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    struct Name {
        const char* text;
        FileKind kind;
    };
    // Cameras and Linux programs name JPEG files .jpeg and .jpe as often as .jpg; browsers save .jfif.
    static constexpr Name kNames[] = {{"BMP", FileKind::Bmp}, {"GIF", FileKind::Gif},  {"JPG", FileKind::Jpg},
                                      {"JPEG", FileKind::Jpg}, {"JPE", FileKind::Jpg}, {"JFIF", FileKind::Jpg},
                                      {"PCX", FileKind::Pcx},  {"PNG", FileKind::Png},  {"WEBP", FileKind::Webp},
#if KLVR_TIFF
                                      {"TIF", FileKind::Tiff}, {"TIFF", FileKind::Tiff},
#endif
#if KLVR_HEIF
                                      {"HEIC", FileKind::Heif}, {"HEIF", FileKind::Heif}, {"HIF", FileKind::Heif},
#endif
                                      {"AVIF", FileKind::Avif}};
    for (const Name& n : kNames)
        if (std::strcmp(upper, n.text) == 0) return n.kind;
    return FileKind::Unknown;
}

// What the first bytes of a file say it holds; Unknown when they match none of the readers'
// formats. PCX has no signature of its own: its maker byte, a known version and run-length coding.
FileKind KindOfContent(std::FILE* file) {
    BYTE head[48] = {};
    const std::size_t held = std::fread(head, 1, sizeof head, file);
    std::rewind(file);
    static constexpr BYTE kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (held >= 8 && std::memcmp(head, kPng, 8) == 0) return FileKind::Png;
    if (held >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return FileKind::Jpg;
    if (held >= 2 && head[0] == 'B' && head[1] == 'M') return FileKind::Bmp;
    if (held >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) return FileKind::Webp;
#if KLVR_TIFF
    if (held >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0)) return FileKind::Tiff;
#endif
    // An ISO media file (its first box is ftyp): AVIF's brand among its major and compatible ones
    // makes it an AVIF; else one of HEIF's makes it a HEIF (libheif reads any codec it has).
    if (held >= 16 && std::memcmp(head + 4, "ftyp", 4) == 0) {
        const std::size_t box = std::size_t(head[0]) << 24 | std::size_t(head[1]) << 16 | std::size_t(head[2]) << 8 | head[3];
        const std::size_t end = box < held ? box : held;
        [[maybe_unused]] bool heif = false;
        for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
            if (std::memcmp(head + at, "avif", 4) == 0 || std::memcmp(head + at, "avis", 4) == 0) return FileKind::Avif;
            for (const char* brand : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})
                heif = heif || std::memcmp(head + at, brand, 4) == 0;
        }
#if KLVR_HEIF
        if (heif) return FileKind::Heif;
#endif
    }
    if (held >= 3 && head[0] == 10 && (head[1] <= 5 && head[1] != 1) && head[2] == 1) return FileKind::Pcx;
    return FileKind::Unknown;
}

struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

}  // namespace

bool MakeImagePalette(const Rgb* colours, BYTE* fold, IMAGERESULT* result) {
    platform::LogPalette logical(kPaletteEntries);
    if (!logical) return false;
    logical.get()->palVersion = 0x300;
    logical.get()->palNumEntries = kPaletteEntries;
    for (int k = 0; k < kPaletteEntries; ++k) {
        logical[k] = {colours[k].red, colours[k].green, colours[k].blue, PC_NOCOLLAPSE};
    }
    logical[0].peRed = logical[0].peGreen = logical[0].peBlue = 0;
    HPALETTE palette = CreatePalette(logical.get());
    if (!palette) return false;
    result->hPalette = palette;
    for (int i = 0; i < kFoldEntries; ++i) {
        const Rgb& c = colours[kPaletteEntries + i];
        fold[i] = BYTE(GetNearestPaletteIndex(palette, RGB(c.red, c.green, c.blue)) + kFirstTextureIndex);
    }
    return true;
}

void MakeFoldWithoutPalette(const Rgb* colours, BYTE* fold) {
    // The palette's entries, entry 0 black as the palette has it.
    const auto entryAt = [colours](int k) -> platform::ColourValue {
        if (k == 0) return {0, 0, 0};
        return {colours[k].red, colours[k].green, colours[k].blue};
    };
    for (int i = 0; i < kFoldEntries; ++i) {
        const Rgb& c = colours[kPaletteEntries + i];
        fold[i] = BYTE(platform::NearestColour(0, kPaletteEntries, {c.red, c.green, c.blue}, entryAt) + kFirstTextureIndex);
    }
}

// Entry 0 shows black whatever the image says: an image colour 0 that is not black takes the nearest
// of the other entries instead, as the colours above 235 do, so that no colour of a picture is lost.
BYTE TextureOfColourZero(const Rgb* colours) {
    const Rgb& zero = colours[0];
    if (zero.red == 0 && zero.green == 0 && zero.blue == 0) return kFirstTextureIndex;
    const int k = platform::NearestColour(1, kPaletteEntries, {zero.red, zero.green, zero.blue},
                                          [colours](int i) -> platform::ColourValue {
                                              return {colours[i].red, colours[i].green, colours[i].blue};
                                          });
    return BYTE(k + kFirstTextureIndex);
}

bool MakeColourTables(const IMAGEREQUEST* request, IMAGERESULT* result) {
    if (request->bMakePalette) {
        if (!MakeImagePalette(state.colours, state.fold, result)) return false;
    } else {
        MakeFoldWithoutPalette(state.colours, state.fold);
    }
    for (int v = 0; v < 256; ++v)
        state.texture[v] = v < kPaletteEntries ? BYTE(v + kFirstTextureIndex) : state.fold[v - kPaletteEntries];
    state.texture[0] = TextureOfColourZero(state.colours);
    return true;
}

void RemapRow(BYTE* row, std::size_t count, const BYTE* texture) {
    for (std::size_t i = 0; i < count; ++i) row[i] = texture[row[i]];
}

void SetPaddedSize(int32_t width, int32_t height, IMAGERESULT* result) {
    result->nWidth = int16_t(width);
    result->nHeight = int16_t(height - 2);
}

}  // namespace tylo

using tylo::state;

extern "C" TYLO_API int16_t LOADIMAGE(const IMAGEREQUEST* request, IMAGERESULT* result) {
    if (!result) return IMG_READ_ERROR;
    result->hPixels = nullptr;
    result->hPalette = nullptr;
    std::lock_guard<std::mutex> guard(tylo::state_lock);
    if (!state.initialised) return IMG_NOT_INITIALIZED;
    if (!request || !request->lpszFileName) return IMG_UNKNOWN_TYPE;

    const tylo::FileKind kind = tylo::KindOf(request->lpszFileName);
    if (kind == tylo::FileKind::Gif) return IMG_GIF_REFUSED;
    if (kind == tylo::FileKind::Unknown) return IMG_UNKNOWN_TYPE;

    tylo::FileCloser file{platform::OpenFile(request->lpszFileName, "rb")};
    if (!file.file) return errno == platform::kNotRegularFile ? IMG_READ_ERROR : IMG_FILE_NOT_FOUND;
    // Browsers and phones save one format under another's name: the content decides among the formats
    // the library reads, the name where the content is none of them.
    const tylo::FileKind content = tylo::KindOfContent(file.file);
    const tylo::FileKind reader = content == tylo::FileKind::Unknown ? kind : content;
    int16_t code = IMG_UNKNOWN_TYPE;
    switch (reader) {
        case tylo::FileKind::Bmp: code = tylo::ReadBmp(file.file, request, result); break;
        case tylo::FileKind::Jpg: code = tylo::ReadJpeg(file.file, request, result); break;
        case tylo::FileKind::Pcx: code = tylo::ReadPcx(file.file, request, result); break;
        case tylo::FileKind::Png: code = tylo::ReadPng(file.file, request, result); break;
        case tylo::FileKind::Webp: code = tylo::ReadWebp(file.file, request, result); break;
#if KLVR_TIFF
        case tylo::FileKind::Tiff: code = tylo::ReadTiff(file.file, request, result); break;
#endif
        case tylo::FileKind::Avif: code = tylo::ReadAvif(file.file, request, result); break;
#if KLVR_HEIF
        case tylo::FileKind::Heif: code = tylo::ReadHeif(file.file, request, result); break;
#endif
        default: break;
    }
    if (code != IMG_OK && result->hPixels) {
        GlobalFree(result->hPixels);
        result->hPixels = nullptr;
    }
    return code;
}

extern "C" TYLO_API int WEP(int) { return 1; }

extern "C" TYLO_API char* GETIMAGEFILTER(char* buffer, int32_t, int16_t) {
    std::lock_guard<std::mutex> guard(tylo::state_lock);
    if (state.filterForm == TYLO_FILTER_FORM_ALL) {
        std::memcpy(buffer, tylo::kFilterAll, TYLO_FILTER_ALL_BUFFER_SIZE);
    } else {
        std::memcpy(buffer, state.filterForm ? tylo::kFilterBars : tylo::kFilterNuls, TYLO_FILTER_BUFFER_SIZE);
    }
    return buffer;
}

extern "C" TYLO_API char* TYLOGETVERSION(char* buffer) {
    std::memcpy(buffer, TYLO_VERSION, TYLO_VERSION_BUFFER_SIZE);
    return buffer;
}

extern "C" TYLO_API void TYLO_INITIALIZE(int16_t filterForm) {
    std::lock_guard<std::mutex> guard(tylo::state_lock);
    state.filterForm = filterForm;
    state.initialised = 1;
}
