#pragma once

#include "transport/transport_scheduler.h"

#include <asio/io_context.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace transport {

// One thread running an asio::io_context: every socket completion and timer of the connections built
// on it runs there. Connections hold it by shared_ptr; when the last holder lets go on the network
// thread itself, the thread is joined and freed from a short-lived helper thread instead, so that it
// never joins itself. An exception that escapes a handler is swallowed and the loop goes on.
class NetworkThread : public TransportScheduler, public std::enable_shared_from_this<NetworkThread> {
public:
    static std::shared_ptr<NetworkThread> Create();
    // The process-wide thread used when a connection is not given one. It is shut down when the
    // program's statics are destroyed, before the message and ping pools it may still be using.
    static std::shared_ptr<NetworkThread> Shared();

    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    // Stops the context and joins the thread now, even while connections still hold it; their
    // operations then simply never complete. Not from the thread itself.
    void Shutdown();

    asio::io_context& Context() { return context_; }
    bool IsCurrentThread() const { return std::this_thread::get_id() == threadId_.load(); }

    std::int64_t NowMs() const override;
    std::shared_ptr<TransportTimer> CreateTimer() override;
    void Post(int delayMs, std::function<void()> work) override;

private:
    NetworkThread();
    ~NetworkThread() override;
    static void Destroy(NetworkThread* thread);
    void Run();

    // Told that only this one thread runs it, asio keeps the work this thread queues for itself off
    // the shared queue and never looks for another thread to wake; other threads may still post.
    asio::io_context context_{1};
    std::atomic<bool> stopping_{false};
    std::atomic<std::thread::id> threadId_{};
    std::mutex joinMutex_;
    std::thread thread_;
};

// The monotonic clock of every real connection.
std::int64_t SteadyNowMs();

} // namespace transport
