// The names of the files the library reads, one list for whoever looks for photos (the random pick)
// and for the chooser's filter (GETIMAGEFILTER's all-formats form holds each of them).
#pragma once

#include <string_view>

namespace tylo {

// Every extension LOADIMAGE reads, lower case and without the dot; any letter case matches. GIF is
// refused, not read, and so is not among them.
inline constexpr std::string_view kImageExtensions[] = {"bmp", "pcx",  "jpg",  "jpeg", "jpe",
                                                        "jfif", "png", "webp", "tif",  "tiff", "avif"};

}  // namespace tylo
