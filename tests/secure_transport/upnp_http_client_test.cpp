/*
 * Runs the HTTP client against small scripted servers on this machine and checks both what it
 * returns and what it really sent. Each test gives a server a fixed answer, makes a request with a
 * short-lived client and then, where it matters, reads the recorded requests. Get turns any
 * unsuccessful status into an UpnpError, while Post hands the status back to the caller. The
 * remaining tests cover the limits on size, time, cancellation, URL scheme and proxies.
 */
#include "secure_transport/upnp_http_client.h"
#include "secure_transport/upnp_protocol.h"
#include "tests/secure_transport/upnp_test_http_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace secure_transport {
namespace {

using ::testing::HasSubstr;
using testing::HttpAnswer;
using ::testing::Not;
using testing::ScriptedHttpServer;

TEST(UpnpHttpClient, GetTakesOnlySuccessStatuses) {
    ScriptedHttpServer ok(HttpAnswer("200 OK", "<root/>"));
    EXPECT_EQ(UpnpHttpClient().Get(ok.Url("/rootDesc.xml")).body, "<root/>");

    ScriptedHttpServer missing(HttpAnswer("404 Not Found", "gone"));
    EXPECT_THROW(UpnpHttpClient().Get(missing.Url("/rootDesc.xml")), UpnpError);

    ScriptedHttpServer moved(HttpAnswer("302 Found", "", "Location: /elsewhere\r\n"));
    EXPECT_THROW(UpnpHttpClient().Get(moved.Url("/rootDesc.xml")), UpnpError);
    // The exception alone would not show this: a followed redirect would have left a second
    // request at the same server.
    EXPECT_EQ(moved.Requests().size(), 1u) << "a redirect was followed";
}

TEST(UpnpHttpClient, PostSendsHeadersAndBodyAndReturnsAnyStatus) {
    ScriptedHttpServer server(HttpAnswer("500 Internal Server Error", "<fault/>"));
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
    // 1200 * 1024 = 1228800, the full size of the body.
    EXPECT_THAT(request, HasSubstr("\r\nContent-Length: 1228800\r\n"));
    EXPECT_THAT(request, Not(HasSubstr("Expect:")));
    EXPECT_TRUE(request.ends_with("\r\n\r\n" + body));
}

TEST(UpnpHttpClient, AnswersPastTheSizeBoundAreRefused) {
    HttpLimits limits;
    limits.maxResponseBytes = 1024;
    ScriptedHttpServer declared(HttpAnswer("200 OK", std::string(4096, 'a')));
    EXPECT_THROW(UpnpHttpClient(limits).Get(declared.Url("/d")), UpnpError);

    // Without a Content-Length the body simply runs until the connection closes, so the excess can
    // be noticed only by counting bytes as they arrive.
    ScriptedHttpServer undeclared("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(4096, 'a'));
    EXPECT_THROW(UpnpHttpClient(limits).Get(undeclared.Url("/d")), UpnpError);

    // The bound is inclusive: exactly 1024 bytes still pass.
    ScriptedHttpServer fits(HttpAnswer("200 OK", std::string(1024, 'a')));
    EXPECT_EQ(UpnpHttpClient(limits).Get(fits.Url("/d")).body.size(), 1024u);
}

TEST(UpnpHttpClient, SilentServerEndsInTheTotalTimeOut) {
    HttpLimits limits;
    limits.totalTimeout = std::chrono::milliseconds(300);
    ScriptedHttpServer silent("");
    EXPECT_THROW(UpnpHttpClient(limits).Get(silent.Url("/d")), UpnpError);
}

TEST(UpnpHttpClient, CancelledTransferFails) {
    ScriptedHttpServer ok(HttpAnswer("200 OK", "<root/>"));
    // Already set when the transfer starts, so a server that would answer correctly makes no
    // difference. The client gets a pointer, and the flag must outlive it.
    std::atomic<bool> cancel{true};
    EXPECT_THROW(UpnpHttpClient({}, &cancel).Get(ok.Url("/d")), UpnpError);
}

TEST(UpnpHttpClient, SpeaksPlainHttpOnlyAndIgnoresProxySettings) {
    ScriptedHttpServer server(HttpAnswer("200 OK", "<root/>"));
    const std::string port = std::to_string(server.Port());
    for (const std::string& url :
         {"https://127.0.0.1:" + port + "/d", "ftp://127.0.0.1:" + port + "/d",
          std::string("file:///etc/hostname"), "gopher://127.0.0.1:" + port + "/d"}) {
        EXPECT_THROW(UpnpHttpClient().Get(url), UpnpError) << url;
    }
    // Two of the URLs carry this server's port with another scheme; an empty list shows that they
    // were refused before any request reached it.
    EXPECT_TRUE(server.Requests().empty());

    // A proxy from the environment would take the request somewhere else; port 9 on loopback refuses.
    setenv("http_proxy", "http://127.0.0.1:9", 1);
    setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
    EXPECT_NO_THROW(UpnpHttpClient().Get(server.Url("/d")));
    // The environment belongs to the whole process, so the variables are removed again for later
    // tests. EXPECT_NO_THROW lets the test continue to this point even after a failure.
    unsetenv("http_proxy");
    unsetenv("ALL_PROXY");
    EXPECT_EQ(server.Requests().size(), 1u);
}

} // namespace
} // namespace secure_transport
