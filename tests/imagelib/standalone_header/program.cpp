// A C++ program that knows the library through its installed header alone: the names must keep
// C linkage to be found in the library.
#include <cstdio>
#include <cstring>

#include <tylo.h>

int main() {
    char filter[TYLO_FILTER_BUFFER_SIZE];
    char version[TYLO_VERSION_BUFFER_SIZE];
    IMAGEREQUEST request = {"/nonexistent/photo.gif", 1};
    IMAGERESULT result;
    int failures = 0;

    TYLO_INITIALIZE(1);
    if (LOADIMAGE(&request, &result) != IMG_GIF_REFUSED) ++failures;
    if (result.hPixels != nullptr || result.hPalette != nullptr) ++failures;
    if (GETIMAGEFILTER(filter, 0, 0) != filter || filter[TYLO_FILTER_BUFFER_SIZE - 1] != '\0') ++failures;
    if (std::strcmp(TYLOGETVERSION(version), "1.01") != 0) ++failures;
    if (WEP(0) != 1) ++failures;
    std::printf("C++: %d failed\n", failures);
    return failures ? 1 : 0;
}
