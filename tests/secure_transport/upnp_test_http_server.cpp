/*
 * Answers HTTP connections one at a time on a single background thread, which the constructor
 * starts once the socket is listening. For each connection Serve reads a request, records it, asks
 * the script for the answer, sends it and closes. The waits on sockets are polls of 20 ms, so that
 * the loops notice stopping_ and the destructor's join can return.
 */
#include "tests/secure_transport/upnp_test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace secure_transport::testing {

// The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
// back. Listening starts before the constructor returns, so a client may connect at once.
ScriptedHttpServer::ScriptedHttpServer(Script script, bool anyAddress) : script_(std::move(script)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(anyAddress ? INADDR_ANY : INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run for a constructor that throws, so the descriptor has to be
        // closed here.
        close(fd_);
        throw std::runtime_error("test HTTP server");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

ScriptedHttpServer::ScriptedHttpServer(std::string answer)
    : ScriptedHttpServer([answer = std::move(answer)](const std::string&) { return answer; }) {}

ScriptedHttpServer::~ScriptedHttpServer() {
    stopping_ = true;
    // The join comes before the close: the thread still polls this descriptor, and a closed number
    // could be reused for something else.
    thread_.join();
    close(fd_);
}

std::vector<std::string> ScriptedHttpServer::Requests() {
    // Returns a copy made under the lock, since the server thread may be appending meanwhile.
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedHttpServer::Serve() {
    while (!stopping_) {
        pollfd wait{fd_, POLLIN, 0};
        if (poll(&wait, 1, 20) <= 0) {
            continue;
        }
        int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        std::string request = ReadRequest(client);
        {
            // The request is recorded before it is answered, so a test that has its answer also
            // finds the request in Requests(). The lock ends before the script runs, which lets a
            // script call Requests() without deadlock.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        std::string answer = script_(request);
        if (answer.empty()) {
            // Input is read and dropped until the client closes or the server stops. Other clients
            // wait in the listen queue during this time.
            while (!stopping_) {
                pollfd idle{client, POLLIN, 0};
                if (poll(&idle, 1, 20) > 0) {
                    char sink[256];
                    if (read(client, sink, sizeof sink) <= 0) {
                        break;
                    }
                }
            }
        } else {
            // MSG_NOSIGNAL keeps a client that has already gone from ending the test process with
            // SIGPIPE.
            [[maybe_unused]] ssize_t sent = send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        close(client);
    }
}

std::string ScriptedHttpServer::ReadRequest(int client) {
    // The headers are searched once, when they are complete; a large body is then only counted, so a
    // megabyte request does not cost a scan of everything read so far on every read.
    std::string request;
    std::vector<char> buffer(65536);
    std::size_t headersEnd = std::string::npos;
    std::size_t total = 0;
    while (!stopping_) {
        pollfd wait{client, POLLIN, 0};
        if (poll(&wait, 1, 20) <= 0) {
            continue;
        }
        ssize_t n = read(client, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        // The four-byte end of the headers may be split between reads, so the search starts three
        // bytes back.
        const std::size_t searchFrom = request.size() < 3 ? 0 : request.size() - 3;
        request.append(buffer.data(), static_cast<std::size_t>(n));
        if (headersEnd == std::string::npos) {
            headersEnd = request.find("\r\n\r\n", searchFrom);
            if (headersEnd == std::string::npos) {
                continue;
            }
            std::size_t length = 0;
            const std::size_t field = request.find("Content-Length: ");
            if (field != std::string::npos && field < headersEnd) {
                // 16 is the length of "Content-Length: ". With the headers ending at 100 and a
                // length of 50, the total is 100 + 4 + 50 = 154 bytes; without the field the body
                // counts as empty.
                length = std::stoul(request.substr(field + 16));
            }
            total = headersEnd + 4 + length;
        }
        if (request.size() >= total) {
            break;
        }
    }
    return request;
}

// Extra headers must bring their own line ends, because the next CRLF is the blank line before the
// body.
std::string HttpAnswer(const std::string& status, const std::string& body, const std::string& extraHeaders) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

} // namespace secure_transport::testing
