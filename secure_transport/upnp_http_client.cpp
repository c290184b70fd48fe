/*
 * Runs one blocking libcurl transfer per call, with a fresh handle each time. Get and Post both go
 * through Perform, which sets the limits, hands libcurl a Transfer on its stack for the callbacks
 * to share, and turns failures into UpnpError. Get also rejects statuses outside 2xx, while Post
 * leaves the status to its caller.
 */
#include "secure_transport/upnp_http_client.h"

#include "secure_transport/upnp_protocol.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace secure_transport {

namespace {

struct Transfer {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

// A return value different from the bytes offered makes libcurl fail the transfer. The bound is
// inclusive: with a limit of 262144 and 262000 bytes held, a chunk of 144 is kept and one of 145
// sets tooLarge.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0; // aborts the transfer
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// A non-zero result makes libcurl abort, which Perform reports as a failed request. libcurl also
// calls this while no data moves, so a stalled transfer can be cancelled too.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->cancel != nullptr && transfer->cancel->load() ? 1 : 0;
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

void EnsureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

UpnpHttpClient::UpnpHttpClient(HttpLimits limits, const std::atomic<bool>* cancel)
    : limits_(limits), cancel_(cancel) {}

HttpResponse UpnpHttpClient::Get(const std::string& url) const {
    HttpResponse response = Perform(url, nullptr, nullptr);
    // Redirects are not followed, so a 302 ends up here as an error.
    if (response.status < 200 || response.status > 299) {
        throw UpnpError("HTTP " + std::to_string(response.status) + " from " + url);
    }
    return response;
}

HttpResponse UpnpHttpClient::Post(const std::string& url, const std::vector<std::string>& headers,
                                  const std::string& body) const {
    return Perform(url, &headers, &body);
}

// A null body selects GET, and headers are then ignored; with a body, headers must not be null
// because they are dereferenced.
HttpResponse UpnpHttpClient::Perform(const std::string& url, const std::vector<std::string>* headers,
                                     const std::string* body) const {
    EnsureCurlInitialised();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        throw UpnpError("cannot create an HTTP transfer");
    }
    Transfer transfer;
    transfer.maxBytes = limits_.maxResponseBytes;
    transfer.cancel = cancel_;
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy overrides http_proxy and friends from the environment.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.totalTimeout.count()));
    // Refuses an answer whose declared length is too big before its body is read; Collect covers
    // answers that declare none.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.maxResponseBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    // The progress callback is off by default, and cancellation depends on it.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);

    std::unique_ptr<curl_slist, ListDeleter> list;
    if (body != nullptr) {
        for (const std::string& header : *headers) {
            // Appending returns the list's head, so ownership is released first; otherwise reset
            // would free the nodes the new head still includes.
            list.reset(curl_slist_append(list.release(), header.c_str()));
        }
        // Gateways answer a small request at once; waiting for 100-continue only costs time.
        list.reset(curl_slist_append(list.release(), "Expect:"));
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, list.get());
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl does not copy the body, so it must outlive the transfer; the explicit size below
        // lets it contain zero bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }

    CURLcode code = curl_easy_perform(e);
    // Tested before the general check, since an abort by Collect would otherwise be reported as a
    // plain write error.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        throw UpnpError("HTTP answer from " + url + " is larger than " +
                        std::to_string(limits_.maxResponseBytes) + " bytes");
    }
    if (code != CURLE_OK) {
        std::string detail = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
        throw UpnpError("HTTP request to " + url + " failed: " + detail);
    }
    HttpResponse response;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(transfer.body);
    return response;
}

} // namespace secure_transport
