// klvr: the screen saver. "/c" (or "-c", "/C", "-C") alone opens the configuration; anything else
// runs the saver, full screen, or inside the window an X screen-saver daemon names.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <utility>

#include "dialogs/icon.h"
#include "imagelib/tylo.h"
#include "platform/backend/fltk/fltk_backend.h"
#include "platform/backend/fltk/prompt_keys.h"
#include "platform/drawing/presentation.h"
#include "platform/runtime/file_open.h"
#include "platform/runtime/profile.h"
#include "settings/sealed_password.h"
#include "settings/settings.h"
#include "shell/command_options.h"
#include "shell/saver_app.h"

namespace {

constexpr const char* kUsage =
    "usage: klvr [-root] [--window-id ID] [SETTING...]\n"
    "       klvr -c\n"
    "       klvr --help | --version\n"
    "\n"
    "Kelvaroon 3D, a photo screen saver: one photograph on a turning, moving 3-D object, with sparkles.\n"
    "\n"
    "  -c, -C, /c, /C      open the configuration dialog (only as the whole command line)\n"
    "  -root               run as the saver (what X screen-saver daemons pass); so does any\n"
    "                      other command line\n"
    "  --window-id ID      draw into the X window ID (decimal or 0x hex) instead of full screen;\n"
    "  -window-id ID       it wins over XSCREENSAVER_WINDOW\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version, the image library's and the module's own\n"
    "                      description, and exit\n"
    "\n"
    "Settings: KLVR.INI in %s\n"
    "($XDG_CONFIG_HOME/klvr, by default ~/.config/klvr). See klvr(1).\n"
    "These override it for one run and are never written to it (one dash or two, \"-size 5\" or\n"
    "\"--size=5\"); a screen-saver daemon's settings panel passes them:\n";

// The module's own description, which the old platform listed; here it stays in what the program
// says of itself.
constexpr const char* kModuleDescription = "SCRNSAVE :Kelvaroon 3D";

bool Is(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

// The window named by --window-id (or -window-id), else by XSCREENSAVER_WINDOW; 0: full screen.
// False when the argument names no window number.
bool EmbedWindow(int argc, char** argv, unsigned long& window, std::string& source) {
    window = platform::ParseWindowId(std::getenv("XSCREENSAVER_WINDOW"));
    for (int i = 1; i < argc; ++i) {
        if (!Is(argv[i], "--window-id") && !Is(argv[i], "-window-id")) continue;
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        window = platform::ParseWindowId(value);
        if (window == 0) {
            std::fprintf(stderr, "klvr: %s needs an X window number (decimal or 0x hex), not \"%s\"\n", argv[i], value);
            return false;
        }
        source = argv[i];
        ++i;
    }
    return true;
}

// Where klvr-lock and klvr-prompt are: beside the program (the build tree), else in the private
// folder of the install.
std::string HelperFolder(const std::string& self) {
    const std::string beside = self.substr(0, self.rfind('/') + 1);
    if (access((beside + "klvr-lock").c_str(), X_OK) == 0) return beside;
    return beside + KLVR_HELPERS_FROM_BIN "/";
}

// While a password guards the desktop, this process becomes the lock (klvr-lock): it owns the cover
// and the grabs, and runs this program again only to draw inside its windows, one for each monitor.
// Unguarded on a screen of several monitors it does the same without a prompt, so that each monitor
// has a saver of its own; on one monitor it stays the saver. Returns only when it stays the saver;
// when the lock cannot be started the saver does not run unguarded.
void BecomeTheLockWhenGuardedOrSeveral(int argc, char** argv) {
    const klvr::SaverSettings settings = klvr::ReadSaverSettings();
    const bool unguarded = !settings.UsePW;
    if (unguarded && platform::fltk::CountMonitors() <= 1) return;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "klvr: cannot lock: this program's own path is unknown\n");
        std::exit(1);
    }
    self[n] = 0;
    const std::string folder = HelperFolder(self);
    const std::string lock = folder + "klvr-lock", prompt = folder + "klvr-prompt";
    // With "UsePW" on and no password stored, no password can open it: the lock says so and holds.
    std::vector<char*> args = {const_cast<char*>(lock.c_str()), self, const_cast<char*>(prompt.c_str())};
    if (unguarded) args.push_back(const_cast<char*>("--unguarded"));
    else if (settings.Sight.empty()) args.push_back(const_cast<char*>("--no-password"));
    // The password read now is the one that opens the lock: a sealed copy goes along, with the
    // legacy form's mask, so that a settings file changed while locked changes nothing.
    if (!unguarded && !settings.Sight.empty()) {
        const int sight = klvr::SealPassword(settings.Sight, settings.LegacyMask);
        // dup2 drops close-on-exec: the lock gets it
        const bool kept = sight >= 0 && (sight == platform::fltk::kSightFd ? fcntl(sight, F_SETFD, 0) == 0
                                                                           : dup2(sight, platform::fltk::kSightFd) == platform::fltk::kSightFd);
        if (!kept) {
            std::fprintf(stderr, "klvr: cannot lock: cannot keep the stored password: %s\n", std::strerror(errno));
            std::exit(1);
        }
        if (sight != platform::fltk::kSightFd) close(sight);
    }
    // The drawing is this program with the same command line, inside the lock's window.
    args.push_back(const_cast<char*>("--"));
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(lock.c_str(), args.data());
    std::fprintf(stderr, "klvr: cannot start the lock %s: %s\n", lock.c_str(), std::strerror(errno));
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (Is(argv[1], "--help") || Is(argv[1], "-h"))) {
        std::printf(kUsage, platform::WindowsDirectory().c_str());
        std::fputs(klvr::CommandLineSettingsHelp().c_str(), stdout);
        return 0;
    }
    if (argc == 2 && Is(argv[1], "--version")) {
        char library[TYLO_VERSION_BUFFER_SIZE];
        std::printf("klvr %s (libtylo %s)\n%s\n", KLVR_VERSION, TYLOGETVERSION(library), kModuleDescription);
        return 0;
    }
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    platform::fltk::Options options;
    options.icon = klvr::kProgramIcon;
    if (!klvr::IsConfigureCommandLine(commandLine)) {
        if (!EmbedWindow(argc, argv, options.embed_window, options.embed_source)) return 1;
        options.embed_inner = std::getenv(platform::fltk::kLockDrawingVariable) == nullptr;
        klvr::CommandLineSettings given;
        std::string error;
        if (!klvr::ParseCommandLineSettings(argc, argv, given, error)) {
            std::fprintf(stderr, "klvr: %s\n", error.c_str());
            return 1;
        }
        klvr::SetCommandLineSettings(std::move(given));
        // Settings that cannot be read may have asked for a password, which then cannot be checked:
        // the saver does not start rather than run unprotected.
        if (const int unreadable = klvr::ProbeSettingsFile(); unreadable != 0) {
            const std::string path = platform::ResolveInWindowsDirectory(klvr::SettingsFile());
            if (unreadable == EFBIG)
                std::fprintf(stderr, "klvr: %s is larger than 1 MiB, not a settings file: not read, so no password "
                             "could be checked; not starting\n", path.c_str());
            else if (unreadable == EISDIR || unreadable == platform::kNotRegularFile)
                std::fprintf(stderr, "klvr: %s is not a regular file: not read, so no password could be checked; "
                             "not starting\n", path.c_str());
            else
                std::fprintf(stderr, "klvr: %s cannot be read (%s), so no password could be checked; not starting\n",
                             path.c_str(), std::strerror(unreadable));
            return 1;
        }
        // In a daemon's window (or the lock's) the daemon guards the desktop.
        if (options.embed_window == 0) BecomeTheLockWhenGuardedOrSeveral(argc, argv);
    }
    std::string error;
    if (!platform::fltk::Install(options, error)) {
        std::fprintf(stderr, "klvr: %s\n", error.c_str());
        return 1;
    }
    int status = 0;
    {
        klvr::TMyScrnSavApp app(klvr::kAppName, commandLine.c_str());
        status = app.Run();
    }
    platform::fltk::Uninstall();
    return status;
}
