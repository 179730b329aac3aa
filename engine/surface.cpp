/*
 * Keeps one off-screen 256-colour surface for the program and copies it to the World's window.
 * EnsureSurface builds or rebuilds it to the World's size, and BuildSurface at the same time
 * replaces the World's palette with a merged one, static colours at both ends;
 * PaletteIsPresentation records that this has happened. PresentFrame draws only from a built
 * surface, SetBrightness recolours the surface without touching its pixels, and
 * RealizeWorldPalette brings the World's palette to the display.
 */
#include "engine/surface.h"

#include <cstring>

#include "engine/world.h"
#include "platform/drawing/gdi.h"
#include "platform/drawing/wing.h"

namespace klvr {

namespace {

FrameSurfaceRecord frameSurface;

// The 256 presentation colours: static colours at 0-9 and 246-255, the load's colours at 10-245.
void MergePresentationPalette(World& world, PALETTEENTRY (&merged)[256]) {
    std::memset(merged, 0, sizeof merged);
    HDC screen = GetDC(nullptr);
    GetSystemPaletteEntries(screen, 0, 10, merged);
    GetSystemPaletteEntries(screen, 246, 10, merged + 246);
    ReleaseDC(nullptr, screen);
    // Index 0 is the background a load clears to, so it is made black whatever the system holds
    // there.
    merged[0].peRed = merged[0].peGreen = merged[0].peBlue = 0;
    if (world.PaletteIsPresentation) {
        // A rebuild at another size: the load's colours already sit at 10-245.
        GetPaletteEntries(world.Palette.get(), 10, 236, merged + 10);
    } else {
        // Load colour i moves to i + 10, so 0-235 fill 10-245. Reading a merged palette this way
        // would shift it again: colour 0, already at 10, would land at 20.
        GetPaletteEntries(world.Palette.get(), 0, 236, merged + 10);
    }
}

constexpr int kFirstLoadColour = 10;
constexpr int kLoadColours = 236;

// The colour-table entry of a presentation colour at the World's brightness; the load's colours
// alone are dimmed.
RGBQUAD TableEntry(const PALETTEENTRY& colour, int index, int16_t brightness) {
    if (brightness >= kFullBrightness || index < kFirstLoadColour || index >= kFirstLoadColour + kLoadColours)
        return {colour.peBlue, colour.peGreen, colour.peRed, 0};
    // The product is computed as int and the division drops the fraction: at half brightness 255
    // becomes 127.
    const auto dim = [brightness](BYTE c) { return BYTE(c * brightness / kFullBrightness); };
    return {dim(colour.peBlue), dim(colour.peGreen), dim(colour.peRed), 0};
}

}  // namespace

FrameSurfaceRecord& FrameSurface() { return frameSurface; }

HDC BuildSurface(int16_t width, int16_t height, World& world) {
    BITMAPINFO256 info{};
    if (!WinGRecommendDIBFormat(&info)) return nullptr;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;

    PALETTEENTRY merged[256];
    // Has to come before the World's palette is replaced below, as it reads the load's colours
    // from it.
    MergePresentationPalette(world, merged);
    for (int i = 0; i < 256; ++i) info.bmiColors[i] = TableEntry(merged[i], i, world.Brightness);

    platform::LogPalette logical(256);
    if (!logical) return nullptr;
    for (int i = 0; i < 256; ++i) logical[i] = merged[i];
    world.Palette.reset(CreatePalette(logical.get()));
    world.PaletteIsPresentation = true;

    HDC dc = WinGCreateDC();
    if (!dc) return nullptr;
    void* bits = nullptr;
    HBITMAP bitmap = WinGCreateBitmap(dc, &info, &bits);
    if (!bitmap) {
        DeleteDC(dc);
        return nullptr;
    }
    // The DC's own bitmap is kept for DestroySurface, since GDI does not delete a bitmap that is
    // still selected.
    frameSurface.SavedBitmap = static_cast<HBITMAP>(SelectObject(dc, bitmap));
    frameSurface.Pixels = static_cast<uint8_t*>(bits);
    WinGSetDIBColorTable(dc, 0, 256, info.bmiColors);
    return dc;
}

void EnsureSurface(World& world) {
    if (world.Width != frameSurface.Width || world.Height != frameSurface.Height) {
        if (frameSurface.SurfaceDc) DestroySurface();
        frameSurface.SurfaceDc = BuildSurface(int16_t(world.Width), int16_t(world.Height), world);
    } else if (!frameSurface.SurfaceDc) {
        frameSurface.SurfaceDc = BuildSurface(int16_t(world.Width), int16_t(world.Height), world);
    }
    // The size is recorded only with a surface in hand; after a failed build the next call tries
    // again.
    if (frameSurface.Pixels) {
        frameSurface.HalfWidth = world.HalfWidth;
        frameSurface.Width = world.Width;
        frameSurface.Height = world.Height;
        frameSurface.SurfaceWords = world.SurfaceWords;
    }
}

// Width and Height keep their values, so the next EnsureSurface at the same size rebuilds because
// SurfaceDc is null. The World's palette is not touched.
void DestroySurface() {
    if (frameSurface.SurfaceDc) {
        HGDIOBJ bitmap = SelectObject(frameSurface.SurfaceDc, frameSurface.SavedBitmap);
        DeleteObject(static_cast<HBITMAP>(bitmap));
        DeleteDC(frameSurface.SurfaceDc);
    }
    frameSurface.SurfaceDc = nullptr;
    frameSurface.SavedBitmap = nullptr;
    frameSurface.Pixels = nullptr;
}

void ClearSystemPalette() {
    platform::LogPalette logical(256);
    if (!logical) return;
    // PC_NOCOLLAPSE asks for a slot of its own for each black entry in place of a match with an
    // existing one, which pushes former colours out of the system palette.
    for (int i = 0; i < 256; ++i) logical[i] = {0, 0, 0, PC_NOCOLLAPSE};
    platform::Palette black(CreatePalette(logical.get()));
    HDC screen = GetDC(nullptr);
    HPALETTE previous = SelectPalette(screen, black.get(), 0);
    RealizePalette(screen);
    SelectPalette(screen, previous, 0);
    ReleaseDC(nullptr, screen);
}

void RealizeWorldPalette(World& world) {
    ClearSystemPalette();
    HDC dc = GetDC(world.Window);
    HPALETTE previous = SelectPalette(dc, world.Palette.get(), 0);
    RealizePalette(dc);
    SelectPalette(dc, previous, 0);
    ReleaseDC(world.Window, dc);
}

void SetBrightness(World& world, int16_t level) {
    world.Brightness = level < 0 ? int16_t(0) : level > kFullBrightness ? kFullBrightness : level;
    // Without a surface the next build takes it; a built surface's World palette is the merged one.
    if (!frameSurface.SurfaceDc || !world.PaletteIsPresentation) return;
    PALETTEENTRY colours[kLoadColours];
    if (GetPaletteEntries(world.Palette.get(), kFirstLoadColour, kLoadColours, colours) != UINT(kLoadColours)) return;
    RGBQUAD table[kLoadColours];
    // The World's palette holds the undimmed colours, so each level is worked out from the
    // originals and repeated changes add up no rounding.
    for (int i = 0; i < kLoadColours; ++i) table[i] = TableEntry(colours[i], kFirstLoadColour + i, world.Brightness);
    WinGSetDIBColorTable(frameSurface.SurfaceDc, kFirstLoadColour, kLoadColours, table);
}

int16_t PresentFrame(World& world) {
    const Rect16& r = world.DestRect;
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return 0;
    if (!world.Ready) return 1;
    if (!frameSurface.SurfaceDc) return 0;
    // The copy is cut to the surface, not stretched: a rectangle 800 wide over a 640 surface shows
    // 640 columns.
    if (width > frameSurface.Width) width = frameSurface.Width;
    if (height > frameSurface.Height) height = frameSurface.Height;
    HDC dc = GetDC(world.Window);
    HPALETTE previous = SelectPalette(dc, world.Palette.get(), 0);
    RealizePalette(dc);
    WinGBitBlt(dc, r.left, r.top, width, height, frameSurface.SurfaceDc, 0, 0);
    SelectPalette(dc, previous, 0);
    ReleaseDC(world.Window, dc);
    return 1;
}

}  // namespace klvr
