/* The library called from C through its public header alone. */
#include <stdio.h>
#include <string.h>

#include "imagelib/tylo.h"

/* Makes six checks in a fixed order and returns 1 if one or more failed. The first load must come
   before TYLO_INITIALIZE, since it expects IMG_NOT_INITIALIZED. */
int main(void) {
    char filter[TYLO_FILTER_BUFFER_SIZE];
    char version[TYLO_VERSION_BUFFER_SIZE];
    IMAGEREQUEST request = {"/nonexistent/photo.GIF", 1};
    IMAGERESULT result;
    int failures = 0;

    if (LOADIMAGE(&request, &result) != IMG_NOT_INITIALIZED) ++failures;
    TYLO_INITIALIZE(1);
    /* The GIF does not exist, yet the answer is not IMG_FILE_NOT_FOUND, so the name is judged
       before the file is opened. */
    if (LOADIMAGE(&request, &result) != IMG_GIF_REFUSED || result.hPixels || result.hPalette) ++failures;
    request.lpszFileName = "/nonexistent/photo.pcx";
    if (LOADIMAGE(&request, &result) != IMG_FILE_NOT_FOUND) ++failures;
    if (GETIMAGEFILTER(filter, 0, 0) != filter || memcmp(filter, "BMP,JPG and PCX Files|*.bmp;", 28) != 0 ||
        filter[89] != '\0') {
        ++failures;
    }
    if (strcmp(TYLOGETVERSION(version), "1.01") != 0) ++failures;
    if (WEP(0) != 1) ++failures;
    printf("%d passed, %d failed\n", 6 - failures, failures);
    return failures ? 1 : 0;
}
