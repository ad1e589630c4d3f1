#pragma once
// A small HTTP server on 127.0.0.1 for tests of code that posts requests: it
// records each request (request line, headers, body) and answers from a script,
// or accepts and never answers. Serves one connection at a time on its own thread.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>
#include <atomic>
#include <deque>

namespace Felu::Test {

class LoopbackHttpServer {
public:
    struct Request {
        std::string requestLine;
        std::string path;
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };

    struct Answer {
        int status = 200;
        std::vector<std::string> extraHeaders; // "Name: value"
        std::size_t bodyBytes = 0;             // a body of this many 'x'
        bool neverAnswer = false;              // keep the connection open, say nothing
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const { return boundPort; }
    // "http://127.0.0.1:<port><path>".
    std::string url(const std::string& path = "/capture/") const;

    // Answers given in order to the next requests; afterwards `fallback`.
    void script(std::vector<Answer> answers);
    void setFallback(const Answer& answer);

    std::vector<Request> requests() const;
    std::size_t connections() const;
    // Body bytes of answers that the client closed before taking them all.
    std::size_t answersCutShort() const;

    // Waits for `count` recorded requests; false when `limit` passed first.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
    // Waits for `count` answers cut short by the client; false when `limit` passed first.
    bool waitForAnswersCutShort(std::size_t count, std::chrono::milliseconds limit) const;

private:
    void serve();
    void handle(int client);
    Answer nextAnswer();

    int listener = -1;
    int boundPort = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Request> recorded;
    std::deque<Answer> scripted;
    Answer fallback;
    std::size_t accepted = 0;
    std::size_t cutShort = 0;
    std::vector<int> silentClients;
    std::thread worker;
};

} // namespace Felu::Test
