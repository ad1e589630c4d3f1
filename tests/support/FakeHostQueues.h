#pragma once
// A host for tests: a main timer, the runnable queue it drains, and the two
// message rings, which the test drains by hand (the UI ring also on every timer tick).

#include "framework/events/HostQueues.h"

namespace Felu::Test {

class FakeHostQueues : public Vudarar::IHostQueues {
public:
    // Create under ScopedManualTime to tick the timer by hand.
    FakeHostQueues();
    ~FakeHostQueues() override;

    Vudarar::MainTimer& getMainTimer() override { return mainTimer; }
    Vudarar::HostRunnableQueue& getRunnableQueue() override { return runnables; }
    Vudarar::UiCallbackQueue& getUiCallbackQueue() override { return uiQueue; }
    Vudarar::AudioCallbackQueue& getAudioCallbackQueue() override { return audioQueue; }

private:
    Vudarar::MainTimer mainTimer;
    Vudarar::HostRunnableQueue runnables;
    Vudarar::UiCallbackQueue uiQueue;
    Vudarar::AudioCallbackQueue audioQueue;
    Vudarar::MainTimer::CallID uiQueueCall;
};

} // namespace Felu::Test
