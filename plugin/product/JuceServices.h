#pragma once
// The framework services the plug-in binds to JUCE: the UI-thread test follows
// JUCE's message thread, timers run as JUCE timers on it, and alerts show a JUCE
// alert window only while an engine editor is open on a display (else they are
// logged without blocking); FELU_VIRUZ_ALERTS=log logs every alert. Installed once
// per process, from the host's thread.

#include "framework/platform/AlertService.h"
#include "framework/platform/Clock.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Felu::Plugin {

// Set to kLogAlertsValue in the environment, every alert is logged, never shown: how
// runs through a real host see alerts.
constexpr const char* kAlertsVariable = "FELU_VIRUZ_ALERTS";
constexpr const char* kLogAlertsValue = "log";

void installJuceServices();

// The alert service for a value of kAlertsVariable (null: unset).
std::shared_ptr<Vudarar::AlertService> alertServiceFor(const char* alertsSetting);

// True on JUCE's message thread, and on a thread that holds the message manager's
// lock (the message thread is blocked meanwhile); false without a message manager.
// Takes no lock: any thread may ask, the host's audio thread among them.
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
// An alert raised while an effect's editor is being opened (inside the host's window
// open) answers its default at once and is shown, text unchanged, from the message
// loop after the open returned, without a modal loop. Message thread.
class JuceAlertService final : public Vudarar::AlertService,
                               public std::enable_shared_from_this<JuceAlertService> {
public:
    // `fallback` takes what cannot be shown in a window (the logging service by default).
    explicit JuceAlertService(std::shared_ptr<Vudarar::AlertService> fallback = nullptr);

    int show(const Vudarar::AlertRequest& request) override;
    // Whether show() would open a window now.
    static bool canShowWindow();
    // Alerts raised during an editor open and not shown yet.
    std::size_t getNumDeferred() const;

private:
    void defer(const Vudarar::AlertRequest& request);
    void showDeferred();

    std::shared_ptr<Vudarar::AlertService> fallback;
    mutable std::mutex deferredMutex;
    std::vector<Vudarar::AlertRequest> deferred;
};

} // namespace Felu::Plugin
