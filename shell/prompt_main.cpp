// klvr-prompt: the password prompt of the lock (klvr-lock), drawn inside the lock's cover. The lock
// holds the keyboard and passes the keys on over the socket on descriptor 3; the prompt answers with
// one byte, the result of the check, then says it is done with keys, and ends. It looks and times out as the saver's prompt always
// has, "Access Denied" included.
//
// usage: klvr-prompt COVER [X,Y,W,H]   (the monitor to stand on, in the screen's pixels)
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <sodium.h>

#include "dialogs/icon.h"
#include "dialogs/password.h"
#include "platform/backend/fltk/fltk_backend.h"
#include "platform/backend/fltk/prompt_keys.h"
#include "platform/drawing/presentation.h"
#include "platform/runtime/profile.h"
#include "platform/runtime/secure_memory.h"
#include "settings/sealed_password.h"
#include "settings/settings.h"
#include "shell/saver_app.h"

namespace {

void Answer(char answer) { send(platform::fltk::kPromptFd, &answer, 1, MSG_NOSIGNAL); }

// A right password in an earlier form is stored again in the whole form, over the value checked
// only, before the lock hears of it and ends this process. Another program may hold the settings
// writers' lock for as long as it likes: the answer waits this long at most, and a write that has
// not got the lock has changed nothing when the lock ends this process.
constexpr auto kStoreWait = std::chrono::seconds(3);

void StoreAgainWholeAWhile(const std::string& typed, const std::string& stored) {
    auto entry = std::make_shared<std::string>(typed), value = std::make_shared<std::string>(stored);
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> stored_again = done->get_future();
    std::thread([entry, value, done] {
        klvr::StoreAgainWhole(*entry, *value);
        platform::SecureClear(*entry);
        done->set_value();
    }).detach();
    stored_again.wait_for(kStoreWait);
}

}  // namespace

int main(int argc, char** argv) {
    // What is typed stays in this process: no core file, no tracing.
    prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    platform::fltk::Options options;
    int x = 0, y = 0, w = 0, h = 0;
    char end = 0;
    const bool area = argc == 3 && std::sscanf(argv[2], "%d,%d,%d,%d%c", &x, &y, &w, &h, &end) == 4 && w > 0 && h > 0;
    if ((argc != 2 && !area) || platform::ParseWindowId(argv[1]) == 0) {
        std::fprintf(stderr, "usage: klvr-prompt COVER [X,Y,W,H] (run by klvr-lock)\n");
        return 2;
    }
    if (area) {
        options.inside_x = x;
        options.inside_y = y;
        options.inside_w = w;
        options.inside_h = h;
    }
    options.icon = klvr::kProgramIcon;
    options.inside_window = platform::ParseWindowId(argv[1]);
    options.keys_fd = platform::fltk::kPromptFd;
    std::string error;
    if (!platform::fltk::Install(options, error)) {
        std::fprintf(stderr, "klvr: %s\n", error.c_str());
        return 1;
    }
    char answer = platform::fltk::kPromptClosed;
    {
        TApplication app(klvr::kAppName, "");
        // The stored password as klvr read it when the lock started (see kSightFd); when there is
        // none to be had, no password opens the lock.
        klvr::SealedPassword sealed;
        const bool stored = klvr::ReadSealedPassword(platform::fltk::kSightFd, sealed);
        TWindow owner(nullptr, klvr::kAppName);
        owner.Create();
        char entry[klvr::kPromptBuffer];
        sodium_memzero(entry, sizeof entry);
        {
            klvr::TPWordGetDlg prompt(&owner, entry);
            if (prompt.Execute() == IDOK) {
                std::string typed(entry, strnlen(entry, sizeof entry));
                sodium_memzero(entry, sizeof entry);
                // A key the lock could not tell stands in the entry: it is no password.
                const bool untold = typed.find(platform::fltk::kUntoldText) != std::string::npos;
                const bool granted = stored && !untold && !prompt.Overflowed() &&
                                     klvr::PasswordMatches(typed, sealed.sight, sealed.legacyMask);
                if (granted) StoreAgainWholeAWhile(typed, sealed.sight);
                platform::SecureClear(typed);
                answer = granted ? platform::fltk::kPromptGranted : platform::fltk::kPromptDenied;
                // The lock hears the result first: a wrong one starts its wait at once.
                Answer(answer);
                if (!granted) MessageBox(owner.GetHandle(), "Access Denied", "Incorrect Password", MB_OK | MB_ICONSTOP);
            }
        }
        sodium_memzero(entry, sizeof entry);
        platform::SecureClear(sealed.sight);
        owner.Destroy(0);
    }
    // Done with keys (after Esc, the time-out or "Access Denied"): the lock passes the next one to a
    // new prompt rather than to this one, which may take a while yet to end.
    if (answer != platform::fltk::kPromptGranted) Answer(platform::fltk::kPromptClosed);
    platform::fltk::Uninstall();
    return 0;
}
