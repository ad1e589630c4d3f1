/*
 * Sends posts through the JUCE-backed HTTP session to a loopback server and compares what post()
 * returns with what the server recorded. Where a test needs a particular answer, it is set before
 * the post, because the server replies on its own thread as soon as a request arrives. post()
 * blocks its caller, so the tests with a silent server run a second thread that can call cancel()
 * on the same session. The closed-port test uses a recording session instead, to count connections
 * and their timeouts.
 */
#include "tests/analytics/AnalyticsTestKit.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Felu::Test;

namespace {

using HttpAnswer = LoopbackHttpServer::Answer;

HttpAnswer httpSessionAnswer(int status)
{
    HttpAnswer answer;
    answer.status = status;
    return answer;
}
// 64 MiB, far more than socket buffers hold, so the server cannot finish sending unless the client
// reads.
constexpr std::size_t kHttpLargeBodyBytes = 64u * 1024u * 1024u;
// Generous limits for waits on the server's thread; a passing test never reaches them.
constexpr auto kHttpWaitLimit = std::chrono::seconds(20);

// Each call makes its own session, so no cancelled or closed state carries over from one post to
// the next.
bool postTo(LoopbackHttpServer& server, const juce::String& body = "{}")
{
    Analytics::JuceHttpSession http;
    return http.post(server.url(), Analytics::HttpSession::jsonHeaders(), body);
}

// A port on the loopback address that nothing listens on.
int closedLoopbackPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which makes bind pick a free one; getsockname then writes the chosen
    // port back into the same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    // sin_port is in network byte order and must be swapped before it is printed into a URL.
    return ntohs(address.sin_port);
}

TEST(JuceHttpSession, OnlyTwoHundredsAreSuccesses)
{
    // Both edges of the range are covered: 199 and 300 fail, 200 and 299 succeed.
    const struct {
        int status;
        bool success;
    } cases[] = {{200, true}, {204, true}, {299, true}, {199, false}, {300, false}, {404, false}, {500, false}};
    for (const auto& c : cases) {
        // A new server for each case keeps the request count below at one per status.
        LoopbackHttpServer server;
        server.script({httpSessionAnswer(c.status)});
        EXPECT_EQ(postTo(server), c.success) << c.status;
        EXPECT_EQ(server.requests().size(), 1u) << c.status;
    }
}

TEST(JuceHttpSession, FollowsNoRedirect)
{
    LoopbackHttpServer server;
    HttpAnswer redirect = httpSessionAnswer(301);
    // The target lies on the same server, so a followed redirect would show up as a second
    // request.
    redirect.extraHeaders.push_back("Location: " + server.url("/elsewhere/"));
    server.script({redirect});

    EXPECT_FALSE(postTo(server));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/capture/");
}

TEST(JuceHttpSession, PostsTheBodyByteForByteAsJson)
{
    LoopbackHttpServer server;
    // The escapes are the UTF-8 bytes of an accented e (two bytes) and the euro sign (three), so
    // the body has three more bytes than characters.
    const juce::String body = juce::String::fromUTF8("{\n    \"name\": \"caf\xc3\xa9 \xe2\x82\xac\"\n}");
    ASSERT_TRUE(postTo(server, body));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "POST /capture/ HTTP/1.1");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    // Built from the byte count; a character count would cut off the last three bytes.
    EXPECT_EQ(requests[0].body, std::string(body.toRawUTF8(), body.getNumBytesAsUTF8()));
}

TEST(JuceHttpSession, LeavesALargeAnswerUnread)
{
    LoopbackHttpServer server;
    HttpAnswer large = httpSessionAnswer(200);
    large.bodyBytes = kHttpLargeBodyBytes;
    server.script({large});

    EXPECT_TRUE(postTo(server));
    // The server counts on its own thread, possibly after post() has returned, so the counters are
    // waited for before they are read.
    ASSERT_TRUE(server.waitForRequests(1, kHttpWaitLimit));
    // The server learns that the client went away before taking the body.
    EXPECT_TRUE(server.waitForAnswersCutShort(1, kHttpWaitLimit));
    EXPECT_EQ(server.answersCutShort(), 1u);
}

// The refused connection fails the post after one connection opened with no more than the
// connection timeout: no retry, no longer wait.
TEST(JuceHttpSession, AClosedPortFailsTheRequest)
{
    ConnectionRecordingHttpSession http;
    const auto url = "http://127.0.0.1:" + juce::String(closedLoopbackPort()) + "/capture/";
    EXPECT_FALSE(http.post(url, Analytics::HttpSession::jsonHeaders(), "{}"));
    const auto connections = http.connectionsOpened();
    EXPECT_EQ(connections.opened, 1);
    EXPECT_FALSE(connections.unbounded);
    EXPECT_LE(connections.allowedMs, Analytics::JuceHttpSession::kConnectionTimeoutMs);
}

// The connection timeout reaches the connection itself: a request the server takes and never
// answers ends on its own with no answer, long before the test's limit cuts it off.
TEST(JuceHttpSession, ARequestTheServerNeverAnswersEndsOnItsOwn)
{
    LoopbackHttpServer server;
    HttpAnswer silent;
    silent.neverAnswer = true;
    server.setFallback(silent);
    Analytics::JuceHttpSession http;

    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    bool cutOffByTheTest = false;
    // Guards against a hang: wait_for gives false only if the limit passes with `returned` still
    // unset, and the cancel then releases post() so the test fails instead of blocking.
    std::thread limit([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (! changed.wait_for(guard, kHttpWaitLimit, [&] { return returned; })) {
            cutOffByTheTest = true;
            http.cancel();
        }
    });
    EXPECT_FALSE(http.post(server.url(), Analytics::HttpSession::jsonHeaders(), "{}"));
    {
        // Set under the lock, so the change cannot fall between the other thread's check of the
        // flag and its going to sleep, which would lose the wake-up.
        std::lock_guard<std::mutex> guard(lock);
        returned = true;
    }
    changed.notify_all();
    limit.join();
    EXPECT_FALSE(cutOffByTheTest);
    EXPECT_TRUE(server.waitForRequests(1, kHttpWaitLimit));
}

TEST(JuceHttpSession, ACancelEndsARequestTheServerNeverAnswers)
{
    LoopbackHttpServer server;
    HttpAnswer silent;
    silent.neverAnswer = true;
    server.setFallback(silent);
    Analytics::JuceHttpSession http;

    // The cancel comes once the server holds the request, so it ends a request in flight.
    bool requestArrived = false;
    std::thread canceller([&] {
        // If no request arrives in time the cancel is still sent, and the flag reports the
        // failure.
        requestArrived = server.waitForRequests(1, kHttpWaitLimit);
        http.cancel();
    });
    EXPECT_FALSE(http.post(server.url(), Analytics::HttpSession::jsonHeaders(), "{}"));
    // The join puts the thread's write to requestArrived before the read below, so a plain bool is
    // enough.
    canceller.join();
    EXPECT_TRUE(requestArrived);
}

TEST(JuceHttpSession, AClosedSessionRefusesEveryLaterRequest)
{
    LoopbackHttpServer server;
    Analytics::JuceHttpSession http;
    http.close();
    EXPECT_FALSE(http.post(server.url(), Analytics::HttpSession::jsonHeaders(), "{}"));
    // No connection at all: the refusal comes before a socket reaches the server, not from a
    // failed exchange.
    EXPECT_EQ(server.connections(), 0u);
}

TEST(JuceHttpSession, JsonHeadersAreOneLine)
{
    EXPECT_EQ(Analytics::HttpSession::jsonHeaders(), "Content-Type: application/json\n");
}

} // namespace
