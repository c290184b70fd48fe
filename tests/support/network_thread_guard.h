#pragma once

#include "transport/network_thread.h"

#include <memory>
#include <utility>

namespace test_support {

// Stops and joins a test's own network thread when the test ends, so that nothing it runs outlives
// the test: a thread whose last holder lets go on the thread itself is otherwise joined from a helper
// that the process does not wait for, and may still be recycling into the pools as they are destroyed.
class StopAtEnd {
public:
    explicit StopAtEnd(std::shared_ptr<transport::NetworkThread> thread) : thread_(std::move(thread)) {}
    StopAtEnd(const StopAtEnd&) = delete;
    StopAtEnd& operator=(const StopAtEnd&) = delete;
    ~StopAtEnd() { thread_->Shutdown(); }

private:
    std::shared_ptr<transport::NetworkThread> thread_;
};

} // namespace test_support
