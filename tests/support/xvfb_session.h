// A private X server (Xvfb, its display number chosen by the server) and the programs the display
// tests run on it: starting and waiting for them, their output, screenshots.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace klvr::testing {

inline bool OnPath(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Starts `args` with the environment plus `extraEnv` (replacing what they name). Descriptors given
// become the child's fd 3, stdout and stderr.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int fd3 = -1,
                   int stdoutFd = -1, int stderrFd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& e : extraEnv) {
        const std::string key = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&](const std::string& v) { return v.rfind(key, 0) == 0; });
        env.push_back(e);
    }
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits up to `limit` for the process; its exit status, 128 + signal when killed, -1 while it runs.
inline int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return -1;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class XvfbSession {
public:
    // Kept from resetting when a client leaves, so that the next can connect at once. `options` go to the
    // server as they are (for example "-extension", "MIT-SHM" to switch an extension off).
    XvfbSession(int width, int height, const std::vector<std::string>& options = {}) : width_(width), height_(height) {
        if (!OnPath("Xvfb")) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0",
                                         std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                                         "tcp", "-noreset"};
        args.insert(args.end(), options.begin(), options.end());
        const int quiet = ::open("/dev/null", O_WRONLY);
        server_ = Spawn(args, {}, fds[1], -1, quiet);
        if (quiet >= 0) ::close(quiet);
        close(fds[1]);
        std::string number;
        char c;
        while (server_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~XvfbSession() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    XvfbSession(const XvfbSession&) = delete;
    XvfbSession& operator=(const XvfbSession&) = delete;

    const std::string& display() const { return display_; }
    bool ok() const { return !display_.empty(); }

    // Runs a tool on the display to its end; its status. One still running after 5 s is killed (-1), so
    // that no test leaves it behind. `output` gets its stdout.
    int Tool(const std::vector<std::string>& args, std::string* output = nullptr) const {
        const std::filesystem::path out =
            std::filesystem::temp_directory_path() / ("klvr-tool-" + std::to_string(getpid()) + ".out");
        const int fd = output ? ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : -1;
        const pid_t pid = Spawn(args, {"DISPLAY=" + display_}, -1, fd);
        if (fd >= 0) ::close(fd);
        const int status = pid > 0 ? WaitFor(pid, std::chrono::milliseconds(5000)) : -1;
        if (pid > 0 && status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (output) {
            *output = ReadFile(out);
            std::filesystem::remove(out);
        }
        return status;
    }

    // The whole screen as RGB bytes, row by row.
    std::vector<unsigned char> Shot(const std::filesystem::path& file) const {
        Tool({"import", "-window", "root", "-depth", "8", "rgb:" + file.string()});
        std::vector<unsigned char> rgb;
        const std::string bytes = ReadFile(file);
        rgb.assign(bytes.begin(), bytes.end());
        return rgb;
    }

    // Pixels in the rectangle that are not black; -1 when the shot is not a whole screen.
    int Lit(const std::vector<unsigned char>& rgb, int x0, int y0, int w, int h) const {
        if (rgb.size() != size_t(width_) * height_ * 3) return -1;
        int lit = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const unsigned char* p = &rgb[(size_t(y) * width_ + x) * 3];
                lit += (p[0] | p[1] | p[2]) != 0;
            }
        return lit;
    }

    // Pixels of exactly this colour in the rectangle.
    int Count(const std::vector<unsigned char>& rgb, unsigned char r, unsigned char g, unsigned char b, int x0 = 0,
              int y0 = 0, int w = -1, int h = -1) const {
        if (rgb.size() != size_t(width_) * height_ * 3) return -1;
        if (w < 0) w = width_;
        if (h < 0) h = height_;
        int count = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const unsigned char* p = &rgb[(size_t(y) * width_ + x) * 3];
                count += p[0] == r && p[1] == g && p[2] == b;
            }
        return count;
    }

    // The top-level windows, top first: "0x... WxH+X+Y name" per line, as xwininfo tells them.
    std::vector<std::string> TopLevelWindows() const {
        std::string text;
        Tool({"xwininfo", "-root", "-children"}, &text);
        std::vector<std::string> windows;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const size_t at = line.find("0x");
            if (line.find("Window id") != std::string::npos || line.find("Parent window") != std::string::npos ||
                at == std::string::npos)
                continue;
            windows.push_back(line.substr(at));
        }
        return windows;
    }

private:
    int width_, height_;
    pid_t server_ = -1;
    std::string display_;
};

}  // namespace klvr::testing
