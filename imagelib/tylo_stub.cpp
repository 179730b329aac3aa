/*
 * Fails each load as not initialised, handles nulled, even after TYLO_INITIALIZE.
 */
#include "imagelib/tylo.h"
extern "C" int16_t LOADIMAGE(const IMAGEREQUEST*, IMAGERESULT* result) {
    result->hPixels = nullptr;
    result->hPalette = nullptr;
    return IMG_NOT_INITIALIZED;
}
extern "C" void TYLO_INITIALIZE(int16_t) {}
