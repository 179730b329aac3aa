// The names of the files the library reads, one list for whoever looks for photos (the random pick)
// and for the chooser's filter (GETIMAGEFILTER's all-formats form holds each of them).
#pragma once

#include <string_view>

namespace tylo {

// Every extension LOADIMAGE reads, lower case and without the dot; any letter case matches. GIF is
// refused, not read, and so is not among them.
// TIFF and HEIC/HEIF only in builds that read them (the KLVR_TIFF and KLVR_HEIF options).
#if !defined(KLVR_HEIF) || !defined(KLVR_TIFF)
#error "KLVR_HEIF and KLVR_TIFF come from the build"
#endif
inline constexpr std::string_view kImageExtensions[] = {"bmp",  "pcx", "jpg",  "jpeg", "jpe", "jfif", "png", "webp",
#if KLVR_TIFF
                                                        "tif",  "tiff",
#endif
#if KLVR_HEIF
                                                        "heic", "heif", "hif",
#endif
                                                        "avif"};

}  // namespace tylo
