// klvr: the screen saver. "/c" (or "-c", "/C", "-C") alone opens the configuration; anything else
// runs the saver, full screen, or inside the window an X screen-saver daemon names.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backend/fltk/fltk_backend.h"
#include "platform/presentation.h"
#include "shell/saver_app.h"

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    platform::fltk::Options options;
    if (!klvr::IsConfigureCommandLine(commandLine))
        options.embed_window = platform::ParseWindowId(std::getenv("XSCREENSAVER_WINDOW"));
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
