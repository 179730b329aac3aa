/* A program that defines the old platform's memory and palette names itself, as any program may:
   libtylo must keep calling its own, hidden copies, so loads still work and ours are never called.
   usage: tylo_own_platform_names_test IMAGE... */
#include <stdio.h>
#include <stdlib.h>

#include "imagelib/tylo.h"

static int calls;

/* Each answers as a platform out of memory would, so that a load reaching one of them fails. */
void* GlobalAlloc(unsigned flags, uint32_t bytes) { (void)flags; (void)bytes; ++calls; return NULL; }
void* GlobalLock(void* block) { (void)block; ++calls; return NULL; }
int GlobalUnlock(void* block) { (void)block; ++calls; return 0; }
void* GlobalFree(void* block) { ++calls; return block; }
uint32_t GlobalSize(void* block) { (void)block; ++calls; return 0; }
void* CreatePalette(const void* logical) { (void)logical; ++calls; return NULL; }
unsigned GetPaletteEntries(void* palette, unsigned start, unsigned count, void* entries) {
    (void)palette; (void)start; (void)count; (void)entries; ++calls; return 0;
}
unsigned GetNearestPaletteIndex(void* palette, uint32_t colour) { (void)palette; (void)colour; ++calls; return 0; }
int DeletePalette(void* palette) { (void)palette; ++calls; return 0; }
int DeleteObject(void* object) { (void)object; ++calls; return 0; }

int main(int argc, char** argv) {
    int failures = 0;
    TYLO_INITIALIZE(1);
    for (int i = 1; i < argc; ++i) {
        IMAGEREQUEST request = {argv[i], 1};
        IMAGERESULT result;
        const int code = LOADIMAGE(&request, &result);
        uint32_t size = 0;
        const BYTE* pixels = TyloLockPixels(result.hPixels, &size);
        TyloPaletteEntry entry = {1, 1, 1, 0};
        const uint32_t entries = TyloGetPaletteEntries(result.hPalette, 0, 0, NULL);
        TyloGetPaletteEntries(result.hPalette, 0, 1, &entry);
        const int ok = code == IMG_OK && pixels && size >= (uint32_t)result.nWidth * (uint32_t)(result.nHeight + 1) &&
                       pixels[0] >= 10 && pixels[0] <= 245 && entries == 236 && entry.red == 0 && entry.flags == 4;
        printf("%s: code %d, %u bytes, %u entries: %s\n", argv[i], code, (unsigned)size, (unsigned)entries,
               ok ? "ok" : "FAILED");
        failures += !ok;
        TyloUnlockPixels(result.hPixels);
        TyloFreePixels(result.hPixels);
        TyloFreePalette(result.hPalette);
    }
    if (calls) {
        printf("the program's own platform names were called %d times\n", calls);
        ++failures;
    }
    return failures ? 1 : 0;
}
