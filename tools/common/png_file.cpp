/*
 * Writes an 8-bit RGB or RGBA PNG one row at a time, the caller's function filling a single reused
 * row buffer. A libpng error goes to a handler that records the reason and jumps back into the
 * image writer, which then reports false. The reason record is shared by both sides, and its text
 * is the result, empty meaning success.
 */
#include "tools/common/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace klvr::tools {

namespace {

// The first reason a write failed; libpng's own text would not say which file.
struct WriteFailure {
    std::string why;

    // Returns false so that a caller can record a reason and clear its success flag in one
    // statement.
    bool Note(const char* reason) {
        if (why.empty()) why = reason;
        return false;
    }
};

// libpng requires that its error handler not return, hence the jump. The system's reason wins over
// libpng's message when errno is set.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<WriteFailure*>(png_get_error_ptr(png));
    failure->Note(errno ? std::strerror(errno) : message);
    std::longjmp(png_jmpbuf(png), 1);
}

void PngWarning(png_structp, png_const_charp) {}

// False when libpng gave up; nothing here lives across the jump back.
bool WriteImage(png_structp png, png_infop info, FILE* out, int width, int height, bool alpha,
                const PngRowFiller& fillRow, std::vector<png_byte>& row) {
    // Must come before the libpng calls below, since the error handler jumps here.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        fillRow(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string WritePngFile(const std::string& path, int width, int height, bool alpha, const PngRowFiller& fillRow) {
    WriteFailure failure;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return std::strerror(errno);
    // Cleared so that a value left from earlier is not reported as the cause.
    errno = 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(width) * (alpha ? 4 : 3));
    bool ok = png && info && WriteImage(png, info, out, width, height, alpha, fillRow, row);
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing flushes buffered data, so it can fail after libpng has finished; an earlier reason
    // is kept.
    if (std::fclose(out) != 0) ok = failure.Note(std::strerror(errno));
    // Covers failures that left no reason, which would otherwise read as success.
    if (!ok) failure.Note("cannot make the PNG");
    return failure.why;
}

}  // namespace klvr::tools
