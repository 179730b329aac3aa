// klvr-render: renders what the saver would draw, without a display.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/default_photo.h"
#include "settings/derived.h"
#include "settings/settings.h"
#include "engine/surface.h"
#include "engine/world.h"
#include "imagelib/tylo.h"
#include "platform/backend/headless/headless.h"
#include "platform/gdi.h"
#include "platform/profile.h"
#include "platform/system.h"
#include "shell/animation.h"
#include "shell/saver_app.h"
#include "shell/saver_window.h"

namespace {

constexpr const char* kUsage =
    "usage: klvr-render --ini FILE [--camera X Y Z A0 A1 A2 MODE] [--surface OUT.pgm] [--png OUT.png]\n"
    "       klvr-render --ini FILE --steps N [--screen WxH] [--surface OUT.pgm] [--png OUT.png]\n";

struct Options {
    std::string ini;
    std::string surface;
    std::string png;
    klvr::Camera camera{};
    bool camera_given = false;
    long steps = -1;  // -1: one frame with the camera; else idle passes of the saver
    int screen_w = 640, screen_h = 480;
    bool screen_given = false;
};

bool ParseLong(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

bool ParseScreen(const char* text, int& w, int& h) {
    char* end = nullptr;
    const long width = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* rest = end + 1;
    const long height = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0') return false;
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return false;
    w = int(width);
    h = int(height);
    return true;
}

bool ParseFloat(const char* text, float& out) {
    char* end = nullptr;
    out = std::strtof(text, &end);
    return end != text && *end == '\0';
}

bool ParseArguments(int argc, char** argv, Options& options) {
    options.camera.z = 485.0f;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        if (arg == "--ini") {
            if (!value(options.ini)) return false;
        } else if (arg == "--surface") {
            if (!value(options.surface)) return false;
        } else if (arg == "--png") {
            if (!value(options.png)) return false;
        } else if (arg == "--steps") {
            if (i + 1 >= argc || !ParseLong(argv[++i], options.steps) || options.steps < 0) return false;
        } else if (arg == "--screen") {
            if (i + 1 >= argc || !ParseScreen(argv[++i], options.screen_w, options.screen_h)) return false;
            options.screen_given = true;
        } else if (arg == "--camera") {
            options.camera_given = true;
            if (i + 7 >= argc) return false;
            float* fields[6] = {&options.camera.x,  &options.camera.y,  &options.camera.z,
                                &options.camera.a0, &options.camera.a1, &options.camera.a2};
            for (float* field : fields)
                if (!ParseFloat(argv[++i], *field)) return false;
            char* end = nullptr;
            const long mode = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || (mode != 0 && mode != 1)) return false;
            options.camera.Placement = uint16_t(mode);
        } else {
            return false;
        }
    }
    if (options.steps < 0 && options.screen_given) return false;  // --screen belongs to --steps
    if (options.steps >= 0 && options.camera_given) return false;  // the saver moves its own camera
    return !options.ini.empty();
}

bool WritePgm(const std::string& path) {
    const klvr::FrameSurfaceRecord& s = klvr::FrameSurface;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    std::fprintf(out, "P5\n%d %d\n255\n", int(s.Width), int(s.Height));
    const size_t bytes = size_t(s.Width) * size_t(s.Height);
    const bool ok = std::fwrite(s.Pixels, 1, bytes, out) == bytes;
    return std::fclose(out) == 0 && ok;
}

bool WritePng(const std::string& path, int left, int top, int width, int height) {
    const platform::Framebuffer& screen = platform::Screen();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(width) * 3);
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* src = screen.pixels.data() + size_t(top + y) * screen.width + left;
            for (int x = 0; x < width; ++x) {
                row[size_t(x) * 3 + 0] = png_byte(src[x] >> 16);
                row[size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
                row[size_t(x) * 3 + 2] = png_byte(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(out) == 0 && ok;
}

// Runs the saver itself on a virtual screen for the given number of idle passes.
int RunSaver(const Options& options) {
    platform::headless::Install(options.screen_w, options.screen_h);
    klvr::ResetAnimationState();
    klvr::ClosePosted = 0;
    int status = 1;
    {
        const klvr::SaverSettings settings = klvr::ReadSaverSettings();
        if (!settings.RandomImage) platform::srand(1);
        klvr::TMyScrnSavApp app(klvr::kAppName, "");
        if (app.InitInstance()) {
            for (long pass = 0; pass < options.steps; ++pass) {
                app.PumpWaitingMessages();
                app.IdlePass();
                platform::headless::AdvanceMillis(4);
            }
            auto* window = dynamic_cast<klvr::TMyScrnSavWindow*>(app.GetMainWindow());
            const bool shown = window && window->Settings.Object && window->TheWorld && klvr::FrameSurface.Pixels;
            status = shown ? 0 : 1;
            if (!options.surface.empty() && shown && !WritePgm(options.surface)) {
                std::fprintf(stderr, "klvr-render: cannot write %s\n", options.surface.c_str());
                status = 3;
            }
            const platform::Framebuffer& screen = platform::Screen();
            if (!options.png.empty() && !WritePng(options.png, 0, 0, screen.width, screen.height)) {
                std::fprintf(stderr, "klvr-render: cannot write %s\n", options.png.c_str());
                status = 3;
            }
        }
    }
    platform::headless::Uninstall();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path ini = fs::absolute(options.ini);
    platform::SetWindowsDirectory(ini.parent_path().string());
    klvr::SetSettingsFile(ini.string());
    if (options.steps >= 0) return RunSaver(options);
    const klvr::SaverSettings settings = klvr::ReadSaverSettings();
    if (settings.FileName == "FACE.BMP") klvr::EnsureDefaultPhoto();

    const int16_t side = klvr::ObjectSizeFromSetting(settings.Size);
    platform::SetScreenSize(side, side);
    HWND window = CreatePlatformWindow(0, 0, side, side);
    TYLO_INITIALIZE(1);
    int status = 1;
    {
        klvr::World world(settings.FileName.c_str(), window, 0, 0);
        klvr::ShowErrors(1);
        const klvr::Extents extents = klvr::ExtentsFromAspect(settings.Aspect);
        const int32_t sizes = int32_t(extents.A) * 65536 + extents.B;
        if (klvr::LoadObject(world, settings.Type, settings.Solid ? 0 : 1, klvr::CustomFlags(settings), sizes,
                             klvr::TintAndCounts(settings)) &&
            klvr::SetView(world, side, side, 0, 0, 0)) {
            klvr::SetBackground(world, 0);
            klvr::SetCamera(world, options.camera, false);
            if (klvr::Redraw(world)) {
                status = 0;
                const klvr::Rect16& r = world.DestRect;
                if (!options.surface.empty() && !WritePgm(options.surface)) {
                    std::fprintf(stderr, "klvr-render: cannot write %s\n", options.surface.c_str());
                    status = 3;
                }
                if (!options.png.empty() &&
                    !WritePng(options.png, r.left, r.top, world.ViewWidth, world.ViewHeight)) {
                    std::fprintf(stderr, "klvr-render: cannot write %s\n", options.png.c_str());
                    status = 3;
                }
            }
        }
    }
    DestroyPlatformWindow(window);
    return status;
}
