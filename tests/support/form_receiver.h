#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

// A stand-in for the hosted web-form service that the feedback and report windows post to: a small
// HTTP/1.1 listener that records each POST and answers it with a scripted status, or not at all (the
// connection stays open until the client gives up or the receiver stops). It serves the tests and
// `make run` (from the test game server's program). Thread-safe; it runs on its own thread.
class FormReceiver {
public:
    struct Post {
        std::string path;
        std::string contentType;
        std::string body;
    };

    explicit FormReceiver(std::function<void(const std::string&)> log = {});
    ~FormReceiver();
    FormReceiver(const FormReceiver&) = delete;
    FormReceiver& operator=(const FormReceiver&) = delete;

    // Binds (port 0: an ephemeral port) and starts serving. Raises std::runtime_error when it cannot.
    void Start(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    void Stop();
    std::uint16_t Port() const { return port_; }

    // The status of every later answer; 0 answers nothing.
    void SetStatus(int status) { status_.store(status); }
    // When set, every later post is answered "307" with this location instead.
    void SetRedirect(std::string location) {
        std::lock_guard lock(mutex_);
        redirect_ = std::move(location);
    }
    std::vector<Post> Posts() const;
    // Waits (real time) until `count` posts arrived; false on time-out.
    bool WaitForPosts(std::size_t count, std::chrono::milliseconds timeout) const;

    // The fields of a URL-encoded form body, decoded, in order.
    static std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view body);

private:
    void Serve();
    void Handle(int socket);

    std::function<void(const std::string&)> log_;
    std::atomic<int> status_{200};
    std::atomic<bool> stop_{false};
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Post> posts_;
    std::string redirect_;
    // Connections left unanswered, closed when the receiver stops.
    std::vector<int> held_;
};

} // namespace test_support
