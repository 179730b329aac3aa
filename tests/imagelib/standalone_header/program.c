/* A C99 program that knows the library through its installed header alone. */
#include <stdio.h>
#include <string.h>

#include <tylo.h>

/* Runs a few library calls from C, counts the checks that fail, and prints the count. The exit
   status is only 0 or 1, however many checks failed. */
int main(void) {
    char filter[TYLO_FILTER_BUFFER_SIZE];
    char version[TYLO_VERSION_BUFFER_SIZE];
    IMAGEREQUEST request;
    IMAGERESULT result;
    HGLOBAL noPixels = 0;
    HPALETTE noPalette = 0;
    BYTE makePalette = 1;
    int failures = 0;

    request.lpszFileName = "/nonexistent/photo.bmp";
    request.bMakePalette = makePalette;
    TYLO_INITIALIZE(1);
    if (LOADIMAGE(&request, &result) != IMG_FILE_NOT_FOUND) ++failures;
    if (result.hPixels != noPixels || result.hPalette != noPalette) ++failures;
    /* The 22 characters compared include the bar, so a filter separated by NULs fails here. */
    if (GETIMAGEFILTER(filter, 0, 0) != filter || strncmp(filter, "BMP,JPG and PCX Files|", 22) != 0) ++failures;
    if (strcmp(TYLOGETVERSION(version), TYLO_VERSION) != 0) ++failures;
    if (WEP(0) != 1) ++failures;
    printf("C: %d failed\n", failures);
    return failures ? 1 : 0;
}
