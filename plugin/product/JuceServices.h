#pragma once
// The framework services the plug-in binds to JUCE: the UI-thread test follows
// JUCE's message thread, timers run as JUCE timers on it, and alerts show a JUCE
// alert window only while an engine editor is open on a display (else they are
// logged without blocking). Installed once per process, from the host's thread.

#include "framework/platform/AlertService.h"
#include "framework/platform/Clock.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace Felu::Plugin {

void installJuceServices();

// True on JUCE's message thread, and on a thread that holds the message manager's
// lock (the message thread is blocked meanwhile); false without a message manager.
bool isJuceMessageThread();

// A framework timer on JUCE's message thread.
class JuceTimerDriver final : public Vudarar::TimerDriver, private juce::Timer {
public:
    ~JuceTimerDriver() override { stopTimer(); }
    void start(std::chrono::milliseconds period, std::function<void()> tick) override;
    void stop() override { stopTimer(); }

private:
    void timerCallback() override;
    std::function<void()> callback;
};

// Alerts for a plug-in that may run without a screen: modal only with an open editor.
class JuceAlertService final : public Vudarar::AlertService {
public:
    int show(const Vudarar::AlertRequest& request) override;
    // Whether show() would open a window now.
    static bool canShowWindow();

private:
    Vudarar::LoggingAlertService logging;
};

} // namespace Felu::Plugin
