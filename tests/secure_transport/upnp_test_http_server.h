#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace secure_transport::testing {

// An HTTP server for tests that records each request and answers it with what its script returns for
// that request; an empty answer keeps the connection open without a word. It listens on 127.0.0.1,
// or on every address of the network namespace it is made in.
class ScriptedHttpServer {
public:
    using Script = std::function<std::string(const std::string& request)>;

    explicit ScriptedHttpServer(Script script, bool anyAddress = false);
    // Answers every request with the same bytes.
    explicit ScriptedHttpServer(std::string answer);
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::uint16_t Port() const { return port_; }
    std::vector<std::string> Requests();

private:
    void Serve();
    std::string ReadRequest(int client);

    Script script_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A whole HTTP/1.1 answer with its length, closing the connection.
std::string HttpAnswer(const std::string& status, const std::string& body,
                       const std::string& extraHeaders = "");

} // namespace secure_transport::testing
