#pragma once
// Posting one JSON document to the analytics service. Only the reporting thread
// posts; `cancel` and `close` may come from the thread that ends the session.

#include <juce_core/juce_core.h>

#include <mutex>

namespace Analytics {

class HttpSession {
public:
    // Status of a request that got no answer (refused, timed out, cancelled).
    static constexpr int kNoAnswer = 0;

    virtual ~HttpSession() = default;

    // The final status of a POST of `body`, kNoAnswer when none came.
    virtual int postForStatus(const juce::String& url, const juce::String& headers, const juce::String& body) = 0;
    // Opens the POST of a URL that carries its body already; the status as above.
    virtual int sendForStatus(const juce::URL& url, const juce::String& headers) = 0;

    // True when the service answered with a status from 200 to 299.
    bool post(const juce::String& url, const juce::String& headers, const juce::String& body);
    bool send(const juce::URL& url, const juce::String& headers);

    // Ends the request in flight with no answer or, when none is in flight, the next
    // one to start; requests after that run.
    virtual void cancel() {}
    // Forgets a cancel that found no request in flight.
    virtual void forgetCancel() {}
    // Ends the request in flight and refuses every later one.
    virtual void close() { cancel(); }

    static bool isSuccessStatus(int status) { return status >= 200 && status <= 299; }
    // "Content-Type: application/json" and a line feed.
    static juce::String jsonHeaders();
};

// Requests over JUCE's URL streams (libcurl): peers verified, no redirect followed,
// a bounded connection time, the answer's body never read.
class JuceHttpSession : public HttpSession {
public:
    static constexpr int kConnectionTimeoutMs = 1000;
    static constexpr int kRedirectsFollowed = 0;

    int postForStatus(const juce::String& url, const juce::String& headers, const juce::String& body) override;
    int sendForStatus(const juce::URL& url, const juce::String& headers) override;
    void cancel() override;
    void forgetCancel() override;
    void close() override;

protected:
    // Gives `stream` the headers, redirects and connection timeout of `options` and
    // connects it; the only place a request reaches the network, and it waits there at
    // most the connection timeout. Tests override it to see the options, then call it.
    virtual bool connect(juce::WebInputStream& stream, const juce::URL::InputStreamOptions& options);

private:
    std::mutex inFlightLock;
    juce::WebInputStream* inFlight = nullptr; // the three guarded by inFlightLock
    bool cancelPending = false;
    bool closed = false;
};

// "<name>/<major>.<minor> (<platform>)" in the style of a browser's user agent.
juce::String makeUserAgent(const juce::String& name, int major, int minor);

} // namespace Analytics
