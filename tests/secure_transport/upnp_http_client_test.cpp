#include "secure_transport/upnp_http_client.h"
#include "secure_transport/upnp_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace secure_transport {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// An HTTP server on 127.0.0.1 that records each request and answers every one with the same bytes;
// an empty answer keeps the connection open without a word.
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(std::string answer) : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("loopback server");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        stopping_ = true;
        thread_.join();
        close(fd_);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::uint16_t Port() const { return port_; }
    std::vector<std::string> Requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Serve() {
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
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            if (answer_.empty()) {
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
                [[maybe_unused]] ssize_t sent = send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    std::string ReadRequest(int client) {
        std::string request;
        char buffer[4096];
        while (!stopping_) {
            pollfd wait{client, POLLIN, 0};
            if (poll(&wait, 1, 20) <= 0) {
                continue;
            }
            ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<std::size_t>(n));
            std::size_t headersEnd = request.find("\r\n\r\n");
            if (headersEnd == std::string::npos) {
                continue;
            }
            std::size_t length = 0;
            std::size_t field = request.find("Content-Length: ");
            if (field != std::string::npos && field < headersEnd) {
                length = std::stoul(request.substr(field + 16));
            }
            if (request.size() >= headersEnd + 4 + length) {
                break;
            }
        }
        return request;
    }

    std::string answer_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

std::string Answer(const std::string& status, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

TEST(UpnpHttpClient, GetTakesOnlySuccessStatuses) {
    LoopbackHttpServer ok(Answer("200 OK", "<root/>"));
    EXPECT_EQ(UpnpHttpClient().Get(ok.Url("/rootDesc.xml")).body, "<root/>");

    LoopbackHttpServer missing(Answer("404 Not Found", "gone"));
    EXPECT_THROW(UpnpHttpClient().Get(missing.Url("/rootDesc.xml")), UpnpError);

    LoopbackHttpServer moved(Answer("302 Found", "", "Location: /elsewhere\r\n"));
    EXPECT_THROW(UpnpHttpClient().Get(moved.Url("/rootDesc.xml")), UpnpError);
    EXPECT_EQ(moved.Requests().size(), 1u) << "a redirect was followed";
}

TEST(UpnpHttpClient, PostSendsHeadersAndBodyAndReturnsAnyStatus) {
    LoopbackHttpServer server(Answer("500 Internal Server Error", "<fault/>"));
    const std::string body(1200 * 1024, 'x'); // large enough for a client to wait for 100-continue
    HttpResponse response = UpnpHttpClient().Post(server.Url("/ctl/IPConn"),
                                                  {"SOAPACTION: \"a#b\"", "Content-Type: text/xml"}, body);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "<fault/>");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests().front();
    EXPECT_TRUE(request.starts_with("POST /ctl/IPConn HTTP/1.1\r\n")) << request;
    EXPECT_THAT(request, HasSubstr("\r\nSOAPACTION: \"a#b\"\r\n"));
    EXPECT_THAT(request, HasSubstr("\r\nContent-Type: text/xml\r\n"));
    EXPECT_THAT(request, HasSubstr("\r\nContent-Length: 1228800\r\n"));
    EXPECT_THAT(request, Not(HasSubstr("Expect:")));
    EXPECT_TRUE(request.ends_with("\r\n\r\n" + body));
}

TEST(UpnpHttpClient, AnswersPastTheSizeBoundAreRefused) {
    HttpLimits limits;
    limits.maxResponseBytes = 1024;
    LoopbackHttpServer declared(Answer("200 OK", std::string(4096, 'a')));
    EXPECT_THROW(UpnpHttpClient(limits).Get(declared.Url("/d")), UpnpError);

    LoopbackHttpServer undeclared("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(4096, 'a'));
    EXPECT_THROW(UpnpHttpClient(limits).Get(undeclared.Url("/d")), UpnpError);

    LoopbackHttpServer fits(Answer("200 OK", std::string(1024, 'a')));
    EXPECT_EQ(UpnpHttpClient(limits).Get(fits.Url("/d")).body.size(), 1024u);
}

TEST(UpnpHttpClient, SilentServerEndsInTheTotalTimeOut) {
    HttpLimits limits;
    limits.totalTimeout = std::chrono::milliseconds(300);
    LoopbackHttpServer silent("");
    EXPECT_THROW(UpnpHttpClient(limits).Get(silent.Url("/d")), UpnpError);
}

TEST(UpnpHttpClient, CancelledTransferFails) {
    LoopbackHttpServer ok(Answer("200 OK", "<root/>"));
    std::atomic<bool> cancel{true};
    EXPECT_THROW(UpnpHttpClient({}, &cancel).Get(ok.Url("/d")), UpnpError);
}

TEST(UpnpHttpClient, SpeaksPlainHttpOnlyAndIgnoresProxySettings) {
    LoopbackHttpServer server(Answer("200 OK", "<root/>"));
    const std::string port = std::to_string(server.Port());
    for (const std::string& url :
         {"https://127.0.0.1:" + port + "/d", "ftp://127.0.0.1:" + port + "/d",
          std::string("file:///etc/hostname"), "gopher://127.0.0.1:" + port + "/d"}) {
        EXPECT_THROW(UpnpHttpClient().Get(url), UpnpError) << url;
    }
    EXPECT_TRUE(server.Requests().empty());

    // A proxy from the environment would take the request somewhere else; port 9 on loopback refuses.
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
    EXPECT_NO_THROW(UpnpHttpClient().Get(server.Url("/d")));
    unsetenv("http_proxy");
    unsetenv("ALL_PROXY");
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
} // namespace secure_transport
