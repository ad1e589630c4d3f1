/*
 * Passes calls to the UI or audio thread through the host's queues. The overloads taking a
 * `LocalEvents` find its host first and then follow the same path, a null owner counting as no
 * host.
 */
#include "framework/events/HostQueues.h"

#include "framework/events/LocalEvents.h"

namespace Vudarar {
namespace {

IHostQueues* hostOf(LocalEvents* owner) { return owner != nullptr ? owner->getHost() : nullptr; }

} // namespace

bool runOnUiThread(IHostQueues* host, ThreadCallFunction function, void* a, void* b)
{
    if (host == nullptr) {
        // Without a host there is no queue, so the call can run only if this already is the UI
        // thread.
        if (!isUiThread())
            return false;
        if (function != nullptr)
            function(a, b);
        return true;
    }
    return host->getUiCallbackQueue().push(function, a, b);
}

bool runOnUiThread(LocalEvents* owner, ThreadCallFunction function, void* a, void* b)
{
    return runOnUiThread(hostOf(owner), function, a, b);
}

bool runOnAudioThread(IHostQueues* host, ThreadCallFunction function, void* a, void* b)
{
    // Without a host the call is refused, even on the audio thread.
    return host != nullptr && host->getAudioCallbackQueue().push(function, a, b);
}

bool runOnAudioThread(LocalEvents* owner, ThreadCallFunction function, void* a, void* b)
{
    return runOnAudioThread(hostOf(owner), function, a, b);
}

MainTimer* getHostMainTimer(LocalEvents* owner)
{
    IHostQueues* host = hostOf(owner);
    // The timer belongs to the host, so the pointer must not outlive it.
    return host != nullptr ? &host->getMainTimer() : nullptr;
}

HostRunnableQueue* getHostRunnableQueue(LocalEvents* owner)
{
    IHostQueues* host = hostOf(owner);
    return host != nullptr ? &host->getRunnableQueue() : nullptr;
}

} // namespace Vudarar
