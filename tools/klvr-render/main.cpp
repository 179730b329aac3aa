// klvr-render: renders what the saver would draw, without a display.

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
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
#include "platform/drawing/gdi.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/system.h"
#include "shell/animation.h"
#include "shell/saver_app.h"
#include "shell/saver_window.h"
#include "tools/common/png_file.h"

namespace {

// Turns a command line into one rendered frame, along one of two paths that share the settings
// setup in main. With a step count, RunSaver drives the application object through its idle passes
// on a headless platform; otherwise main builds a World itself and draws once from the given
// camera. Both paths leave their picture in two shared places, the engine's 8-bit surface and the
// platform's framebuffer, and WritePgm and WritePng read it from there, so they run before the
// world or the platform is torn down. Settings are read only after main has registered their
// folder and file.
constexpr long kMaxSteps = 10000000;
constexpr long kMaxScreenSide = 8192;

constexpr const char* kUsage =
    "usage: klvr-render --ini FILE [--camera X Y Z A0 A1 A2 MODE] [--surface OUT.pgm] [--png OUT.png]\n"
    "       klvr-render --ini FILE --steps N [--screen WxH] [--surface OUT.pgm] [--png OUT.png]\n"
    "       klvr-render --help\n"
    "  FILE: a settings file (a regular file, or none yet, in a folder that exists)\n"
    "  X Y Z A0 A1 A2: finite numbers (32-bit floats); MODE: 0 or 1\n"
    "  N: 0 to 10000000 idle passes; W, H: 1 to 8192 (default 640x480)\n";

constexpr const char* kHelp =
    "\n"
    "Renders what the Kelvaroon 3D saver draws, without a display. Every setting comes from FILE\n"
    "(a KLVR.INI), whose folder is taken as the settings folder.\n"
    "\n"
    "  --camera X Y Z A0 A1 A2 MODE   one frame from this camera (default 0 0 485 0 0 0 0)\n"
    "  --steps N                      run the saver itself for N idle passes instead\n"
    "  --screen WxH                   the virtual screen of --steps (default 640x480)\n"
    "  --surface OUT.pgm              write the 8-bit surface (samples are palette indices)\n"
    "  --png OUT.png                  write the presented frame in RGB\n"
    "\n"
    "Exit status: 0 a frame was drawn; 1 the object could not be built or is not shown;\n"
    "2 bad arguments; 3 an output file could not be written. See klvr-render(1).\n";

struct Options {
    std::string ini;
    std::string surface;
    std::string png;
    // Zeroed here; ParseArguments sets z to 485 before it looks at the arguments, which gives the
    // default view.
    klvr::Camera camera{};
    bool camera_given = false;
    long steps = -1;  // -1: one frame with the camera; else idle passes of the saver
    int screen_w = 640, screen_h = 480;
    bool screen_given = false;
};

// A decimal integer in [low, high], digits only after an optional sign: no blanks, no empty text,
// nothing that overflows.
bool ParseLongIn(const char* text, long low, long high, long& out, char stop = '\0', const char** rest = nullptr) {
    // strtol would skip leading blanks by itself, so the first character is checked here. A lone
    // sign passes this test and is caught below, where end has not moved.
    if (!text || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+'))
        return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    // strtol clamps an overflowing number and reports it through errno, which is why errno is
    // cleared first. out has been written even when this refuses, so its value counts only after a
    // true return.
    if (end == text || errno == ERANGE || out < low || out > high) return false;
    if (stop == '\0') return *end == '\0';
    // With a stop character, rest must be non-null: for "640x480" the first call reads 640, stops
    // at the x (or X) and leaves rest at "480".
    if (*end != stop && *end != std::toupper(stop)) return false;
    *rest = end + 1;
    return true;
}

bool ParseScreen(const char* text, int& w, int& h) {
    long width = 0, height = 0;
    const char* rest = nullptr;
    // The second call has no stop character, so it must consume the whole remainder: "640x480x" is
    // refused.
    if (!ParseLongIn(text, 1, kMaxScreenSide, width, 'x', &rest) || !ParseLongIn(rest, 1, kMaxScreenSide, height))
        return false;
    w = int(width);
    h = int(height);
    return true;
}

// A finite number that a 32-bit float holds; blanks, empty text and overflow are refused.
bool ParseFloat(const char* text, float& out) {
    if (!text || text[0] == '\0' || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtof(text, &end);
    // strtof accepts "inf" and "nan" without an error, so isfinite is needed besides the range
    // check; the test on *end refuses trailing text such as "1.5f".
    return end != text && *end == '\0' && errno != ERANGE && std::isfinite(out);
}

bool ParseArguments(int argc, char** argv, Options& options) {
    options.camera.z = 485.0f;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return false;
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
            if (i + 1 >= argc || !ParseLongIn(argv[++i], 0, kMaxSteps, options.steps)) return false;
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
            long mode = 0;
            if (!ParseLongIn(argv[++i], 0, 1, mode)) return false;
            options.camera.Placement = uint16_t(mode);
        } else {
            return false;
        }
    }
    // Checked after the loop so that the order of the options does not matter. Steps below 0 mean
    // that --steps was absent, since the parser accepts 0 and up.
    if (options.steps < 0 && options.screen_given) return false;  // --screen belongs to --steps
    if (options.steps >= 0 && options.camera_given) return false;  // the saver moves its own camera
    return !options.ini.empty();
}

// Each writer gives why the file could not be written, or the empty text.
std::string WritePgm(const std::string& path) {
    const klvr::FrameSurfaceRecord& s = klvr::FrameSurface();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return std::strerror(errno);
    std::fprintf(out, "P5\n%d %d\n255\n", int(s.Width), int(s.Height));
    // The surface is written as one block, which relies on rows of exactly Width bytes with no
    // padding between them.
    const size_t bytes = size_t(s.Width) * size_t(s.Height);
    std::string why;
    if (std::fwrite(s.Pixels, 1, bytes, out) != bytes) why = std::strerror(errno);
    // Buffered bytes may be written out only at the close, so its result counts too; an earlier
    // write error keeps precedence.
    if (std::fclose(out) != 0 && why.empty()) why = std::strerror(errno);
    return why;
}

std::string WritePng(const std::string& path, int left, int top, int width, int height) {
    const platform::Framebuffer& screen = platform::Screen();
    return klvr::tools::WritePngFile(path, width, height, false, [&](int y, unsigned char* row) {
        // The rectangle may be a part of the screen, so rows are stepped by the screen's width,
        // not by the picture's. Each pixel holds red in bits 16 to 23, green in 8 to 15 and blue
        // in 0 to 7: 0x00FF8000 becomes 255, 128, 0. The caller must keep the rectangle inside the
        // screen.
        const uint32_t* src = screen.pixels.data() + size_t(top + y) * screen.width + left;
        for (int x = 0; x < width; ++x) {
            row[size_t(x) * 3 + 0] = static_cast<unsigned char>(src[x] >> 16);
            row[size_t(x) * 3 + 1] = static_cast<unsigned char>(src[x] >> 8);
            row[size_t(x) * 3 + 2] = static_cast<unsigned char>(src[x]);
        }
    });
}

// False, after a message naming the file, when a writer gave a reason.
bool Written(const std::string& path, const std::string& why) {
    if (why.empty()) return true;
    std::fprintf(stderr, "klvr-render: cannot write %s: %s\n", path.c_str(), why.c_str());
    return false;
}

// The settings file must be a regular file or not exist yet, in a folder that exists: a FIFO would
// stall the run, and a device or folder is no settings file.
bool UsableSettingsFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status)) {
        if (fs::is_regular_file(status)) return true;
        std::fprintf(stderr, "klvr-render: %s is not a regular file\n", path.c_str());
        return false;
    }
    // main passes an absolute path, so a bare file name still has a parent folder to test here.
    const fs::path folder = fs::path(path).parent_path();
    if (!fs::is_directory(folder, error)) {
        std::fprintf(stderr, "klvr-render: the folder of %s does not exist\n", path.c_str());
        return false;
    }
    return true;
}

// Runs the saver itself on a virtual screen for the given number of idle passes.
int RunSaver(const Options& options) {
    platform::headless::Install(options.screen_w, options.screen_h);
    // The block below ends the app's lifetime before Uninstall takes the platform away.
    int status = 1;
    {
        const klvr::SaverSettings settings = klvr::ReadSaverSettings();
        if (!settings.RandomImage) {
            platform::srand(1);
        } else {
            // The headless clock starts at 0: start it at the wall clock so each run picks afresh.
            using namespace std::chrono;
            platform::headless::AdvanceMillis(
                DWORD(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()));
        }
        klvr::TMyScrnSavApp app(klvr::kAppName, "");
        if (app.InitInstance()) {
            for (long pass = 0; pass < options.steps; ++pass) {
                app.PumpWaitingMessages();
                app.IdlePass();
                // Virtual time moves 4 ms a pass, whatever the real speed: 250 passes make one
                // second on the headless clock.
                platform::headless::AdvanceMillis(4);
            }
            auto* window = dynamic_cast<klvr::TMyScrnSavWindow*>(app.GetMainWindow());
            // The cast gives null for another type of window, and the tests run left to right, so
            // window is checked before it is used.
            const bool shown = window && window->Settings().Object && window->TheWorld() && klvr::FrameSurface().Pixels;
            status = shown ? 0 : 1;
            // The surface is written only when shown, as WritePgm reads Pixels without a test. The
            // PNG below is written either way, so it can picture a screen with no object. A failed
            // write replaces status 1 as well as 0.
            if (!options.surface.empty() && shown && !Written(options.surface, WritePgm(options.surface))) status = 3;
            const platform::Framebuffer& screen = platform::Screen();
            if (!options.png.empty() && !Written(options.png, WritePng(options.png, 0, 0, screen.width, screen.height)))
                status = 3;
        }
    }
    platform::headless::Uninstall();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path ini = fs::absolute(options.ini);
    if (!UsableSettingsFile(ini.string())) return 2;
    platform::SetWindowsDirectory(ini.parent_path().string());
    klvr::SetSettingsFile(ini.string());
    if (options.steps >= 0) return RunSaver(options);
    const klvr::SaverSettings settings = klvr::ReadSaverSettings();
    // Has to precede the World below, which is given this file name.
    if (settings.FileName == "FACE.BMP") klvr::EnsureDefaultPhoto();

    const int16_t side = klvr::ObjectSizeFromSetting(settings.Size);
    platform::SetScreenSize(side, side);
    HWND window = CreatePlatformWindow(0, 0, side, side);
    TYLO_INITIALIZE(1);
    // The block below destroys the world before the window it was given.
    int status = 1;
    {
        klvr::World world(settings.FileName.c_str(), window, 0, 0);
        klvr::ShowErrors(world, 1);
        // The view is set only once the object has loaded; if either step fails, status stays 1
        // and no file is written.
        if (klvr::LoadObjectFromSettings(world, settings) && klvr::SetView(world, side, side, 0, 0, 0)) {
            klvr::SetBackground(world, 0);
            klvr::SetCamera(world, options.camera, false);
            if (klvr::Redraw(world)) {
                status = 0;
                // The PNG is cut to the world's destination rectangle, read after Redraw, while
                // the PGM takes the whole surface.
                const klvr::Rect16& r = world.DestRect;
                if (!options.surface.empty() && !Written(options.surface, WritePgm(options.surface))) status = 3;
                if (!options.png.empty() &&
                    !Written(options.png, WritePng(options.png, r.left, r.top, world.ViewWidth, world.ViewHeight)))
                    status = 3;
            }
        }
    }
    DestroyPlatformWindow(window);
    return status;
}
