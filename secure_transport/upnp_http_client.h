#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace secure_transport {

struct HttpLimits {
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds totalTimeout{5000};
    std::size_t maxResponseBytes = 256 * 1024;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// The HTTP/1.1 client of the gateway conversation. It speaks plain http only (no other scheme, no
// redirects, no proxy from the environment, so a request goes exactly where its URL says), bounds
// every transfer in time and size, and can be cancelled from another thread. A transfer that fails,
// times out, is cancelled or grows past the size bound raises UpnpError.
class UpnpHttpClient {
public:
    explicit UpnpHttpClient(HttpLimits limits = {}, const std::atomic<bool>* cancel = nullptr);

    // A status outside 2xx raises UpnpError as well.
    HttpResponse Get(const std::string& url) const;
    // Any status is returned: a gateway's SOAP fault comes with status 500 and the caller reads it.
    HttpResponse Post(const std::string& url, const std::vector<std::string>& headers,
                      const std::string& body) const;

private:
    HttpResponse Perform(const std::string& url, const std::vector<std::string>* headers,
                         const std::string* body) const;

    HttpLimits limits_;
    const std::atomic<bool>* cancel_;
};

} // namespace secure_transport
