#pragma once
// The queues through which any thread hands work to the UI thread or to the
// audio thread. The engine's plug-in object implements IHostQueues; tests use a fake host.

#include "framework/events/AsyncRunnableQueue.h"
#include "framework/threading/MainTimer.h"
#include "framework/threading/MessageRing.h"

namespace Vudarar {

class LocalEvents;
class VstPlugin;

class IHostQueues {
public:
    virtual ~IHostQueues() = default;
    // The engine's plug-in object behind these queues, or null for a test host. Any thread:
    // modules ask it for the rate and tempo on every span, so it is a virtual call, not a cast.
    virtual VstPlugin* getVstPlugin() { return nullptr; }
    virtual MainTimer& getMainTimer() = 0;
    virtual HostRunnableQueue& getRunnableQueue() = 0;
    virtual UiCallbackQueue& getUiCallbackQueue() = 0;
    virtual AudioCallbackQueue& getAudioCallbackQueue() = 0;
};

using ThreadCallFunction = SimpleAsyncRunnableQueueMessage::Function;

// On the UI thread calls function(a, b) at once (nothing for a null function);
// from any other thread queues it for the UI thread. Never locks, waits or
// allocates. Answers false when there is no host or the ring refused the call.
bool runOnUiThread(IHostQueues* host, ThreadCallFunction function, void* a, void* b);
bool runOnUiThread(LocalEvents* owner, ThreadCallFunction function, void* a, void* b);

// Always queues function(a, b) for the start of the next audio block, whatever
// the calling thread. Never locks, waits or allocates.
bool runOnAudioThread(IHostQueues* host, ThreadCallFunction function, void* a, void* b);
bool runOnAudioThread(LocalEvents* owner, ThreadCallFunction function, void* a, void* b);

// The host's main timer and runnable queue reached from an event hub; null without a host.
MainTimer* getHostMainTimer(LocalEvents* owner);
HostRunnableQueue* getHostRunnableQueue(LocalEvents* owner);

} // namespace Vudarar
