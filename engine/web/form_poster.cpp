#include "engine/web/form_poster.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace engine {
namespace {

// libcurl's process-wide set-up, done once before the first transfer.
void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Percent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

std::size_t DiscardBody(char* /*data*/, std::size_t size, std::size_t count, void* /*user*/) {
    return size * count;
}

FormPostResult Transfer(const std::string& url, const std::string& scheme, const std::string& body,
                        double timeoutSeconds) {
    FormPostResult result;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        result.error = "no transfer handle";
        return result;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
    // A redirected form stays a POST with its body.
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000.0));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode code = curl_easy_perform(curl);
    switch (code) {
    case CURLE_OK:
        result.outcome = FormPostResult::Outcome::Answered;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        result.outcome = FormPostResult::Outcome::TimedOut;
        break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        result.outcome = FormPostResult::Outcome::NoConnection;
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        result.outcome = FormPostResult::Outcome::Refused;
        break;
    default:
        result.outcome = FormPostResult::Outcome::Failed;
        break;
    }
    if (code != CURLE_OK) {
        result.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    }
    curl_easy_cleanup(curl);
    return result;
}

} // namespace

FormPost::~FormPost() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

std::string WebFormPoster::EncodeForm(const std::vector<FormField>& fields) {
    std::string body;
    for (const auto& field : fields) {
        if (!body.empty()) {
            body.push_back('&');
        }
        body += Percent(field.name);
        body.push_back('=');
        body += Percent(field.value);
    }
    return body;
}

std::string WebFormPoster::SchemeOf(std::string_view url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) {
        return {};
    }
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https" ? scheme : std::string();
}

std::unique_ptr<FormPost> WebFormPoster::Post(const std::string& url, const std::vector<FormField>& fields,
                                              double timeoutSeconds) {
    std::unique_ptr<FormPost> post(new FormPost());
    post->body_ = EncodeForm(fields);
    const std::string scheme = SchemeOf(url);
    if (scheme.empty()) {
        post->state_->result.outcome = FormPostResult::Outcome::Refused;
        post->state_->result.error = "only http and https addresses are posted to";
        post->state_->done.store(true, std::memory_order_release);
        return post;
    }
    EnsureCurl();
    post->worker_ = std::thread([state = post->state_, url, scheme, body = post->body_, timeoutSeconds] {
        state->result = Transfer(url, scheme, body, timeoutSeconds);
        state->done.store(true, std::memory_order_release);
    });
    return post;
}

} // namespace engine
