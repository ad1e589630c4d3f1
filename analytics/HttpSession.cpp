/*
 * Sends requests over JUCE's web streams and lets another thread break them off. Each way in comes
 * down to sendForStatus(), which registers its stream under a lock, connects outside it and
 * unregisters before the stream dies. cancel() and close() use that registration to reach a
 * blocked connection. The user-agent text is built here as well.
 */
#include "analytics/HttpSession.h"

#include "analytics/PlatformInfo.h"

namespace Analytics {

bool HttpSession::post(const juce::String& url, const juce::String& headers, const juce::String& body)
{
    // kNoAnswer is 0 and lies outside 200 to 299, so a request without an answer counts as failed,
    // as does a redirect status.
    return isSuccessStatus(postForStatus(url, headers, body));
}

bool HttpSession::send(const juce::URL& url, const juce::String& headers)
{
    return isSuccessStatus(sendForStatus(url, headers));
}

juce::String HttpSession::jsonHeaders()
{
    return "Content-Type: application/json\n";
}

int JuceHttpSession::postForStatus(const juce::String& url, const juce::String& headers, const juce::String& body)
{
    // The size is that of the UTF-8 text without its terminator, so no zero byte is sent.
    juce::MemoryBlock bytes(body.toRawUTF8(), body.getNumBytesAsUTF8());
    return sendForStatus(juce::URL(url).withPOSTData(bytes), headers);
}

int JuceHttpSession::sendForStatus(const juce::URL& url, const juce::String& headers)
{
    juce::WebInputStream stream(url, true);
    {
        // Checking the flags and registering the stream happen under one lock, so a cancel either
        // is seen here or finds the stream. A pending cancel is used up by the one request it
        // stops, whereas `closed` stays set.
        std::lock_guard<std::mutex> lock(inFlightLock);
        if (closed || cancelPending) {
            cancelPending = false;
            return kNoAnswer;
        }
        inFlight = &stream;
    }
    // The body of the answer is never read: connecting yields the status.
    const auto options = juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inPostData)
                             .withExtraHeaders(headers)
                             .withNumRedirectsToFollow(kRedirectsFollowed)
                             .withConnectionTimeoutMs(kConnectionTimeoutMs);
    // Runs without the lock, as cancel() and close() need it to interrupt a connection that is
    // still waiting.
    const bool connected = connect(stream, options);
    {
        // The stream is a local, so it must be unregistered before this method returns. Both
        // cancelling methods hold the lock while they use the pointer, so it cannot die under
        // them.
        std::lock_guard<std::mutex> lock(inFlightLock);
        inFlight = nullptr;
    }
    if (! connected)
        return kNoAnswer;
    const int status = stream.getStatusCode();
    return status < 0 ? kNoAnswer : status;
}

bool JuceHttpSession::connect(juce::WebInputStream& stream, const juce::URL::InputStreamOptions& options)
{
    stream.withExtraHeaders(options.getExtraHeaders())
        .withNumRedirectsToFollow(options.getNumRedirectsToFollow())
        .withConnectionTimeout(options.getConnectionTimeoutMs());
    return stream.connect(nullptr);
}

void JuceHttpSession::cancel()
{
    std::lock_guard<std::mutex> lock(inFlightLock);
    // Several cancels with nothing in flight leave one flag, and so stop one request, not several.
    if (inFlight != nullptr)
        inFlight->cancel();
    else
        cancelPending = true;
}

void JuceHttpSession::forgetCancel()
{
    std::lock_guard<std::mutex> lock(inFlightLock);
    cancelPending = false;
}

void JuceHttpSession::close()
{
    std::lock_guard<std::mutex> lock(inFlightLock);
    // Set for good: nothing clears it. The stream is cancelled directly here because calling
    // cancel() would lock the same non-recursive mutex twice.
    closed = true;
    if (inFlight != nullptr)
        inFlight->cancel();
}

juce::String makeUserAgent(const juce::String& name, int major, int minor)
{
    // Reads the system itself, not a PlatformInfo, so a replaced platform does not show here. Name
    // "App", version 1.2, on an Intel build under Linux 6.1 gives "App/1.2 (X11; U; Intel Linux
    // 6_1_0)".
    const auto version = getOsVersion();
    const auto architecture = builtCpuArchitecture();
    juce::String text;
    text << name << "/" << major << "." << minor << " (";
#if JUCE_MAC
    text << "Macintosh; U; " << architecture << " Mac OS X ";
#else
    text << "X11; U; " << architecture << " Linux ";
#endif
    text << version.major << "_" << version.minor << "_" << version.patch << ")";
    return text;
}

} // namespace Analytics
