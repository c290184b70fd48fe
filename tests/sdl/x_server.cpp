#include "tests/sdl/x_server.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace sdl_test {

namespace {
constexpr int kStartTimeoutMs = 10000;

// SDL opens the X client libraries when video starts and closes them when it stops. Held open here
// for the whole run, what they keep until the process ends is reported under their own names (and
// matched by the suite's leak suppressions) instead of as addresses in unloaded code.
void KeepClientLibrariesLoaded() {
    for (const char* lib :
         {"libX11.so.6", "libX11-xcb.so.1", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2",
          "libXss.so.1", "libXfixes.so.3", "libXinerama.so.1", "libxkbcommon.so.0", "libGLX_mesa.so.0",
          "libGL.so.1", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        dlopen(lib, RTLD_NOW | RTLD_NODELETE);
    }
}
} // namespace

XServer::XServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
        reason_ = "Xvfb is not installed (scripts/install-deps.sh installs it)";
        return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        reason_ = "no pipe for Xvfb";
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        reason_ = "could not fork Xvfb";
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten",
              "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string display;
    pollfd p{fds[0], POLLIN, 0};
    while (display.find('\n') == std::string::npos && poll(&p, 1, kStartTimeoutMs) > 0) {
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        display.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (display.find('\n') == std::string::npos) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        reason_ = "Xvfb did not start";
        return;
    }
    display.pop_back();
    KeepClientLibrariesLoaded();
    setenv("DISPLAY", (":" + display).c_str(), 1);
    pid_ = pid;
}

XServer::~XServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

XServer& XServer::Shared() {
    static XServer server;
    return server;
}

} // namespace sdl_test

// SDL's message-bus connection may still hold a read buffer when the process ends; that buffer
// belongs to the system library and is the only allocation the leak checker is told to pass over.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
