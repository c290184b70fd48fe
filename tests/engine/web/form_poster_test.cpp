/*
 * Checks form posts from the encoding of the fields to the outcome that is reported, including
 * refused addresses and redirects. The posts go over loopback to a FormReceiver that records what
 * arrives and answers as it was told. A test therefore sets the status or redirect first, then
 * posts, waits with WaitDone and only then reads the result.
 */
#include "engine/web/form_poster.h"
#include "tests/support/form_receiver.h"

#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

using engine::FormPostResult;
using engine::WebFormPoster;
using test_support::FormReceiver;

// Waits for the worker; the time-out of the post itself bounds this, the minute only ends a hang.
void WaitDone(const engine::FormPost& post) {
    // The steady clock is used because a change of the system time must not move the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!post.IsDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // ASSERT_TRUE returns from the function it stands in, which is why this helper returns void.
    ASSERT_TRUE(post.IsDone());
}

TEST(WebFormPosterTest, EncodesEveryFieldAndKeepsRepeatedNames) {
    // Both "r" fields survive, in the order given. '&' and '=' inside a value are escaped, or they
    // would start a new field or name, and a space becomes %20, not '+'.
    EXPECT_EQ(WebFormPoster::EncodeForm({{"entry.1", "a b&c=d"}, {"r", "AFK"}, {"r", "Cheating"}}),
              "entry.1=a%20b%26c%3Dd&r=AFK&r=Cheating");
    // '~', '.', '_' and '-' stay as they are, while a non-ASCII letter is escaped byte by byte
    // from its UTF-8 form.
    EXPECT_EQ(WebFormPoster::EncodeForm({{"t", "line\nnext ~._-"}, {"u", "\xC3\xA9"}}),
              "t=line%0Anext%20~._-&u=%C3%A9");
    EXPECT_EQ(WebFormPoster::EncodeForm({}), "");
}

TEST(WebFormPosterTest, OnlyWebAddressesArePostedTo) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://h/", "127.0.0.1:80/x", ""}) {
        auto post = WebFormPoster::Post(url, {{"a", "b"}});
        // There is no WaitDone here: a refused post is already done when Post returns.
        ASSERT_TRUE(post->IsDone()) << url;
        EXPECT_EQ(post->Result().outcome, FormPostResult::Outcome::Refused) << url;
        EXPECT_FALSE(post->Result().Succeeded());
    }
    // The scheme comes back in lower case, so capitals in an address make no difference.
    EXPECT_EQ(WebFormPoster::SchemeOf("HTTPS://x"), "https");
}

TEST(WebFormPosterTest, PostsTheBodyAndReportsEachOutcome) {
    FormReceiver receiver;
    receiver.Start();
    const std::string url = "http://127.0.0.1:" + std::to_string(receiver.Port()) + "/form";

    auto ok = WebFormPoster::Post(url, {{"entry.9", "hello world"}});
    WaitDone(*ok);
    EXPECT_TRUE(ok->Result().Succeeded());
    EXPECT_EQ(ok->Result().status, 200);
    ASSERT_EQ(receiver.Posts().size(), 1u);
    EXPECT_EQ(receiver.Posts()[0].path, "/form");
    EXPECT_EQ(receiver.Posts()[0].body, "entry.9=hello%20world");
    EXPECT_EQ(receiver.Posts()[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(FormReceiver::DecodeForm(receiver.Posts()[0].body),
              (std::vector<std::pair<std::string, std::string>>{{"entry.9", "hello world"}}));

    // An error status is still an answer: the outcome is Answered, and only Succeeded takes the
    // status into account.
    receiver.SetStatus(500);
    auto failed = WebFormPoster::Post(url, {{"x", "y"}});
    WaitDone(*failed);
    EXPECT_EQ(failed->Result().outcome, FormPostResult::Outcome::Answered);
    EXPECT_EQ(failed->Result().status, 500);
    EXPECT_FALSE(failed->Result().Succeeded());

    // With status 0 the receiver lets the post run into its own short time-out, given as the last
    // argument.
    receiver.SetStatus(0);
    auto silent = WebFormPoster::Post(url, {{"x", "y"}}, 0.3);
    WaitDone(*silent);
    EXPECT_EQ(silent->Result().outcome, FormPostResult::Outcome::TimedOut);
    EXPECT_FALSE(silent->Result().Succeeded());

    // The port is read before Stop, so that the last post goes to an address where nothing listens
    // any more.
    const std::uint16_t port = receiver.Port();
    receiver.Stop();
    auto closed = WebFormPoster::Post("http://127.0.0.1:" + std::to_string(port) + "/form", {{"x", "y"}});
    WaitDone(*closed);
    EXPECT_EQ(closed->Result().outcome, FormPostResult::Outcome::NoConnection);
}

TEST(WebFormPosterTest, ARedirectIsFollowedOnlyWithinItsScheme) {
    FormReceiver receiver;
    receiver.Start();
    const std::string base = "http://127.0.0.1:" + std::to_string(receiver.Port());

    receiver.SetRedirect(base + "/moved");
    auto same = WebFormPoster::Post(base + "/form", {{"a", "b"}});
    WaitDone(*same);
    // Followed once, then every later answer redirects again: curl gives up after its limit.
    EXPECT_FALSE(same->Result().Succeeded());
    ASSERT_GE(receiver.Posts().size(), 2u);
    EXPECT_EQ(receiver.Posts()[1].path, "/moved");
    // The redirected request must still carry the form, not turn into a request without a body.
    EXPECT_EQ(receiver.Posts()[1].body, "a=b");

    for (const std::string& other :
         {std::string("https://127.0.0.1:") + std::to_string(receiver.Port()) + "/x",
          std::string("ftp://127.0.0.1/x"), std::string("file:///etc/hostname")}) {
        // The receiver keeps its posts through the loop, so the count is taken anew each time. One
        // more afterwards is the first request itself; a second would mean the redirect was
        // followed back to it.
        const std::size_t before = receiver.Posts().size();
        receiver.SetRedirect(other);
        auto post = WebFormPoster::Post(base + "/form", {{"a", "b"}});
        WaitDone(*post);
        EXPECT_EQ(post->Result().outcome, FormPostResult::Outcome::Refused)
            << other << " " << post->Result().error;
        EXPECT_EQ(receiver.Posts().size(), before + 1) << other;
    }
}

} // namespace
