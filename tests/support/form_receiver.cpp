/*
 * Accepts HTTP connections on a background thread, reads one request from each, records it if it
 * is a POST and then answers or holds the connection. Start opens the listener before it launches
 * Serve, which passes each accepted socket to Handle; requests are therefore taken strictly one
 * after another. Tests read the results from their own thread through Posts and WaitForPosts, with
 * mutex_ guarding the posts, the redirect and the held sockets, while the status and the stop flag
 * are atomics. Stop ends the thread before it closes any socket the thread could use.
 */
#include "tests/support/form_receiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace test_support {
namespace {

// How long one connection may take to deliver its request before it is dropped.
constexpr int kRequestTimeoutMs = 10000;
// Reading stops once a request has reached this size, whether or not it is complete.
constexpr std::size_t kMaxRequestBytes = 1 << 20;

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The value of a header in the head block (case-insensitive name), or empty.
std::string HeaderValue(std::string_view head, std::string_view name) {
    // Lowercasing keeps the length, so an offset found in the lowered copy also fits the original
    // head, from which the value is taken with its case intact.
    const std::string lowered = Lower(head);
    // The leading line break ties the match to the start of a line, so a name that is only the
    // tail of a longer header does not match. The first header matches too, since the request line
    // comes before it.
    const std::string key = "\r\n" + Lower(name) + ":";
    const std::size_t at = lowered.find(key);
    if (at == std::string::npos) {
        return {};
    }
    std::size_t start = at + key.size();
    const std::size_t end = head.find("\r\n", start);
    while (start < end && head[start] == ' ') {
        ++start;
    }
    return std::string(head.substr(start, end - start));
}

// Returns -1 for a character that is no hex digit, which UrlDecode uses to spot a malformed
// escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Decodes "a+b%21" to "a b!", as 2 * 16 + 1 is 33, the code of "!". A percent sign without two hex
// digits after it is kept as it stands.
std::string UrlDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

FormReceiver::FormReceiver(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

FormReceiver::~FormReceiver() {
    Stop();
}

// On failure the listener is closed and reset to -1 before the throw, so a later Stop has nothing
// left to close.
void FormReceiver::Start(const std::string& address, std::uint16_t port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) {
        throw std::runtime_error("form receiver: no socket");
    }
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(listener_, 16) != 0) {
        const std::string error = std::strerror(errno);
        ::close(listener_);
        listener_ = -1;
        throw std::runtime_error("form receiver: cannot listen on " + address + ":" + std::to_string(port) +
                                 ": " + error);
    }
    // With port 0 the system picks the port at bind, so the real number has to be read back for
    // Port().
    socklen_t length = sizeof where;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
    // Cleared before the thread starts, since an earlier Stop leaves it true and Serve would
    // return at once.
    stop_.store(false);
    thread_ = std::thread([this] { Serve(); });
    if (log_) {
        log_("form receiver listening on " + address + ":" + std::to_string(port_));
    }
}

// May be called repeatedly, as the destructor does after an explicit Stop: each step checks for or
// empties what it releases. Recorded posts stay readable afterwards.
void FormReceiver::Stop() {
    stop_.store(true);
    if (thread_.joinable()) {
        // The join comes first because Serve polls listener_ and Handle may still add to held_.
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
    std::lock_guard lock(mutex_);
    for (int socket : held_) {
        ::close(socket);
    }
    held_.clear();
}

void FormReceiver::Serve() {
    while (!stop_.load()) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 20 ms limit lets the loop look at stop_ regularly even when no client connects.
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket >= 0) {
            Handle(socket);
        }
    }
}

// Owns the socket from here on: each path either closes it or hands it to held_.
void FormReceiver::Handle(int socket) {
    std::string request;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    char buffer[4096];
    while (!stop_.load() && std::chrono::steady_clock::now() < deadline &&
           request.size() < kMaxRequestBytes) {
        // The 4 is the blank line's "\r\n\r\n". With the head ending at offset 120 and a
        // Content-Length of 30, the request is complete at 154 bytes.
        if (headEnd != std::string::npos && request.size() >= headEnd + 4 + wanted) {
            break;
        }
        pollfd readable{socket, POLLIN, 0};
        if (::poll(&readable, 1, 20) <= 0) {
            continue;
        }
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0) {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
            // Without a Content-Length the value is empty and atol gives 0, so the request counts
            // as complete when its head is.
            wanted = static_cast<std::size_t>(
                std::atol(HeaderValue(request.substr(0, headEnd), "Content-Length").c_str()));
        }
    }
    // Reached with a partial request after a time-out, a stop, the size limit or an early close by
    // the client; it is dropped without an answer or a record.
    if (headEnd == std::string::npos || request.size() < headEnd + 4 + wanted) {
        ::close(socket);
        return;
    }
    Post post;
    const std::size_t firstSpace = request.find(' ');
    const std::size_t secondSpace = request.find(' ', firstSpace + 1);
    const std::string method = request.substr(0, firstSpace);
    // For "POST /form HTTP/1.1" the spaces are at 4 and 10, which leaves the five characters of
    // "/form".
    post.path = request.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    post.contentType = HeaderValue(request.substr(0, headEnd), "Content-Type");
    post.body = request.substr(headEnd + 4, wanted);
    // Read once, so the logged status and the one acted on agree even if SetStatus runs meanwhile.
    const int status = status_.load();
    if (method == "POST") {
        if (log_) {
            log_("form post to " + post.path + " (" + std::to_string(post.body.size()) +
                 " bytes), answered " + (status == 0 ? std::string("nothing") : std::to_string(status)));
        }
        std::lock_guard lock(mutex_);
        // Stored before the answer is sent, so a client that has its answer can rely on the post
        // being in Posts(). Other methods get the same answer but are not recorded.
        posts_.push_back(std::move(post));
    }
    changed_.notify_all();
    // Checked before the redirect, so a status of 0 leaves the client waiting even when a redirect
    // is set.
    if (status == 0) {
        std::lock_guard lock(mutex_);
        held_.push_back(socket);
        return;
    }
    std::string redirect;
    {
        std::lock_guard lock(mutex_);
        redirect = redirect_;
    }
    const std::string answer = redirect.empty()
                                   ? "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                                   : "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + redirect +
                                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(socket, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(socket);
}

std::vector<FormReceiver::Post> FormReceiver::Posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

bool FormReceiver::WaitForPosts(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate is tested under the lock before any waiting, so posts that arrived earlier
    // count and a spurious wake-up does no harm.
    return changed_.wait_for(lock, timeout, [&] { return posts_.size() >= count; });
}

// Splits before decoding, so an escaped "&" or "=" stays inside its field. "a=1&&b" gives ("a",
// "1") and ("b", ""): the empty piece is skipped, and a name without "=" gets an empty value.
std::vector<std::pair<std::string, std::string>> FormReceiver::DecodeForm(std::string_view body) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    while (start <= body.size() && !body.empty()) {
        std::size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view pair = body.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (!pair.empty()) {
            fields.emplace_back(UrlDecode(pair.substr(0, equals)), equals == std::string_view::npos
                                                                       ? std::string()
                                                                       : UrlDecode(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return fields;
}

} // namespace test_support
