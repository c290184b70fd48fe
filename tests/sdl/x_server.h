#pragma once

#include <string>
#include <sys/types.h>

namespace sdl_test {

// A private Xvfb for the suite's process: it picks a free display number itself (-displayfd), so
// suites running in parallel never meet. Absent or failing, `available()` is false and `reason()`
// says why.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool available() const { return pid_ > 0; }
    const std::string& reason() const { return reason_; }
    // The X server of the running process (started on first use), shared by every test.
    static XServer& Shared();

private:
    pid_t pid_ = -1;
    std::string reason_;
};

} // namespace sdl_test
