/*
 * Runs a small HTTP/1.1 server on the loopback interface, with one worker thread that takes
 * connections in turn, reads one request from each and sends the next scripted answer or the
 * fallback. Test threads queue answers, then read or wait on what the worker recorded. `lock`
 * guards the queue, the records and the counts, and `changed` wakes the waiters after an update.
 * Destruction raises `stopping`, which the worker notices between polls.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace Felu::Test {

namespace {

// Bounds how long an idle wait can go before `stopping` is looked at again.
constexpr int kLoopbackPollMs = 20;
constexpr std::size_t kLoopbackChunk = 64 * 1024;
// A client that stops reading does not hold the server past this.
constexpr int kLoopbackSendLimitSeconds = 5;

std::string lowerCase(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool sendAll(int socket, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the test process. A send may take only part of the bytes, hence the
        // loop.
        const auto written = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so servers
    // running in parallel don't collide.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 16) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        throw std::runtime_error("cannot listen on the loopback address");
    }
    boundPort = ntohs(address.sin_port);
    // Started last: the worker uses `listener`, and a throw above leaves no thread to join.
    worker = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping = true;
    // Joining comes before the closes, so the worker can no longer use the listener or add to
    // `silentClients`, which is then read without the lock.
    worker.join();
    ::close(listener);
    for (int client : silentClients)
        ::close(client);
}

std::string LoopbackHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(boundPort) + path;
}

void LoopbackHttpServer::script(std::vector<Answer> answers)
{
    std::lock_guard<std::mutex> guard(lock);
    // Replaces answers still queued instead of adding to them.
    scripted.assign(answers.begin(), answers.end());
}

void LoopbackHttpServer::setFallback(const Answer& answer)
{
    std::lock_guard<std::mutex> guard(lock);
    fallback = answer;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard(lock);
    return recorded;
}

std::size_t LoopbackHttpServer::connections() const
{
    std::lock_guard<std::mutex> guard(lock);
    return accepted;
}

std::size_t LoopbackHttpServer::answersCutShort() const
{
    std::lock_guard<std::mutex> guard(lock);
    return cutShort;
}

bool LoopbackHttpServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> guard(lock);
    // The predicate is tested before sleeping, so requests recorded before the call count too.
    // Answers false if the limit passes first.
    return changed.wait_for(guard, limit, [&] { return recorded.size() >= count; });
}

bool LoopbackHttpServer::waitForAnswersCutShort(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, limit, [&] { return cutShort >= count; });
}

LoopbackHttpServer::Answer LoopbackHttpServer::nextAnswer()
{
    std::lock_guard<std::mutex> guard(lock);
    if (scripted.empty())
        return fallback;
    Answer answer = scripted.front();
    scripted.pop_front();
    return answer;
}

void LoopbackHttpServer::serve()
{
    while (! stopping) {
        pollfd waiting{listener, POLLIN, 0};
        if (::poll(&waiting, 1, kLoopbackPollMs) <= 0)
            continue;
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        timeval sendLimit{kLoopbackSendLimitSeconds, 0};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        {
            std::lock_guard<std::mutex> guard(lock);
            ++accepted;
        }
        changed.notify_all();
        // Runs on this same thread, so further clients wait in the listen backlog until this one
        // is done.
        handle(client);
    }
}

void LoopbackHttpServer::handle(int client)
{
    // Reads until the head is complete, then the body its length announces.
    std::string received;
    std::size_t headEnd = std::string::npos;
    std::size_t bodyLength = 0;
    bool continueSent = false;
    Request request;
    char buffer[4096];
    for (;;) {
        // The 4 is the blank line's "\r\n\r\n". With headEnd 100 and a 5-byte body, reading stops
        // at 109 bytes.
        if (headEnd != std::string::npos && received.size() >= headEnd + 4 + bodyLength)
            break;
        pollfd readable{client, POLLIN, 0};
        const int ready = ::poll(&readable, 1, kLoopbackPollMs);
        if (stopping) {
            ::close(client);
            return;
        }
        if (ready <= 0)
            continue;
        const auto got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ::close(client);
            return;
        }
        received.append(buffer, static_cast<std::size_t>(got));
        // Searches everything received so far, so a terminator split across two reads is still
        // found. Once headEnd is set, the head isn't parsed again.
        if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
            std::size_t lineStart = 0;
            bool first = true;
            while (lineStart < headEnd) {
                // The last header line ends at headEnd itself, so a line end is found for each
                // line.
                auto lineEnd = received.find("\r\n", lineStart);
                const auto line = received.substr(lineStart, lineEnd - lineStart);
                lineStart = lineEnd + 2;
                if (first) {
                    request.requestLine = line;
                    const auto space = line.find(' ');
                    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, giving 4 characters:
                    // "/a?b".
                    request.path = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
                    first = false;
                    continue;
                }
                // Splits at the first colon only, so "Host: localhost:80" keeps its port. A
                // repeated header keeps the last value.
                const auto colon = line.find(':');
                if (colon != std::string::npos)
                    request.headers[lowerCase(trimmed(line.substr(0, colon)))] = trimmed(line.substr(colon + 1));
            }
            if (auto found = request.headers.find("content-length"); found != request.headers.end())
                bodyLength = static_cast<std::size_t>(std::stoul(found->second));
            if (auto expect = request.headers.find("expect");
                expect != request.headers.end() && lowerCase(expect->second) == "100-continue" && ! continueSent) {
                // Such a client may hold its body back until this interim reply arrives.
                sendAll(client, "HTTP/1.1 100 Continue\r\n\r\n");
                continueSent = true;
            }
        }
    }
    request.body = received.substr(headEnd + 4, bodyLength);
    {
        std::lock_guard<std::mutex> guard(lock);
        // Recorded before answering, so waiters see even a request that gets no answer.
        recorded.push_back(request);
    }
    changed.notify_all();

    const Answer answer = nextAnswer();
    if (answer.neverAnswer) {
        std::lock_guard<std::mutex> guard(lock);
        // Left open so the client meets silence, not a disconnect; the destructor closes it.
        silentClients.push_back(client);
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Scripted\r\n";
    for (const auto& header : answer.extraHeaders)
        head += header + "\r\n";
    head += "Content-Length: " + std::to_string(answer.bodyBytes) + "\r\nConnection: close\r\n\r\n";
    bool complete = sendAll(client, head);
    // The body is filler sent in pieces: 150000 bytes go as 65536, 65536 and 18928.
    const std::string chunk(kLoopbackChunk, 'x');
    for (std::size_t sent = 0; complete && sent < answer.bodyBytes; sent += chunk.size())
        complete = sendAll(client, chunk.substr(0, std::min(chunk.size(), answer.bodyBytes - sent)));
    // A failed head counts too if a body was due. Success only means the system accepted the
    // bytes, not that the client read them.
    if (! complete && answer.bodyBytes > 0) {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++cutShort;
        }
        changed.notify_all();
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

} // namespace Felu::Test
