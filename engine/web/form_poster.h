#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

// One field of a URL-encoded web form. A name may repeat (one field per chosen value).
struct FormField {
    std::string name;
    std::string value;
};

// How a post ended.
struct FormPostResult {
    enum class Outcome {
        // An HTTP answer arrived; `status` says which.
        Answered = 0,
        // Nothing could be reached (refused, no route, unknown host).
        NoConnection = 1,
        // No complete answer within the time-out.
        TimedOut = 2,
        // The address is not http or https, or a redirect led to another scheme.
        Refused = 3,
        // Any other transfer failure.
        Failed = 4,
    };
    Outcome outcome = Outcome::Failed;
    long status = 0;
    std::string error;

    // An answer in the 2xx range.
    bool Succeeded() const { return outcome == Outcome::Answered && status >= 200 && status < 300; }
};

// A web-form post running on its own worker thread. The main thread polls `IsDone` (a routine's
// WaitUntil) and then reads the result; nothing is called back on the worker. Destroying the post
// waits for the worker, which the time-out bounds.
class FormPost {
public:
    FormPost(const FormPost&) = delete;
    FormPost& operator=(const FormPost&) = delete;
    ~FormPost();

    bool IsDone() const { return state_->done.load(std::memory_order_acquire); }
    // Valid once IsDone.
    const FormPostResult& Result() const { return state_->result; }
    const std::string& Body() const { return body_; }

private:
    friend class WebFormPoster;
    struct State {
        std::atomic<bool> done{false};
        FormPostResult result;
    };
    FormPost() = default;

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::string body_;
    std::thread worker_;
};

// Posts URL-encoded forms over HTTP or HTTPS with libcurl: only those two schemes, a redirect only
// to the same scheme, a whole-transfer time-out, no signals. Each post runs on a worker thread.
class WebFormPoster {
public:
    static constexpr double DefaultTimeoutSeconds = 10.0;

    // The form body: name=value pairs joined by '&', each side percent-encoded (RFC 3986 unreserved
    // characters stay, everything else is %XX).
    static std::string EncodeForm(const std::vector<FormField>& fields);
    // Starts the post; the result is Refused at once for an address that is not http or https.
    static std::unique_ptr<FormPost> Post(const std::string& url, const std::vector<FormField>& fields,
                                          double timeoutSeconds = DefaultTimeoutSeconds);
    // "http" or "https" for such an address (case-insensitive scheme), else empty.
    static std::string SchemeOf(std::string_view url);
};

} // namespace engine
