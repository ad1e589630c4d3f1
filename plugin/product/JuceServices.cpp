/*
 * Implements the framework's thread test, timers and alerts on top of JUCE and installs them once
 * per process. An alert takes one of three paths: deferred to the message loop while an editor is
 * being opened, shown in a modal window when one can be shown, or passed to the fallback service.
 * Deferred alerts are answered at once with 0, collected under a mutex and shown later without
 * waiting for an answer.
 */
#include "plugin/product/JuceServices.h"

#include "framework/platform/PlatformUtilities.h"
#include "shell/VSTPluginWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace Felu::Plugin {

namespace {

constexpr int kOkCancelButtons = 2;
constexpr int kYesNoCancelButtons = 3;

juce::MessageBoxIconType iconFor(Vudarar::AlertKind kind)
{
    switch (kind) {
    case Vudarar::AlertKind::Caution: return juce::MessageBoxIconType::WarningIcon;
    case Vudarar::AlertKind::Stop: return juce::MessageBoxIconType::WarningIcon;
    case Vudarar::AlertKind::Note: return juce::MessageBoxIconType::InfoIcon;
    case Vudarar::AlertKind::Plain: return juce::MessageBoxIconType::NoIcon;
    }
    // Reached only by a value outside the listed kinds.
    return juce::MessageBoxIconType::NoIcon;
}

juce::String buttonText(const Vudarar::AlertRequest& request, std::size_t index, const char* fallback)
{
    // Labels may be fewer than the buttons shown: with the single label "Retry", index 0 gives
    // "Retry" and index 1 gives the fallback.
    return index < request.buttons.size() ? juce::String(request.buttons[index]) : juce::String(fallback);
}

} // namespace

bool isJuceMessageThread()
{
    // The lock holder's test also answers for the message thread itself, and reads the thread
    // ids without the mutex that isThisTheMessageThread takes.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // Without a manager the answer is false, and asking does not create one.
    return messageManager != nullptr && messageManager->currentThreadHasLockedMessageManager();
}

void installJuceServices()
{
    static std::once_flag installed;
    // Further calls in the same process do nothing, so the alerts variable counts as it stood at
    // the first call.
    std::call_once(installed, [] {
        Vudarar::setUiThreadPredicate(&isJuceMessageThread);
        Vudarar::TimerDriver::installFactory([] { return std::make_unique<JuceTimerDriver>(); });
        Vudarar::AlertService::install(alertServiceFor(std::getenv(kAlertsVariable)));
    });
}

std::shared_ptr<Vudarar::AlertService> alertServiceFor(const char* alertsSetting)
{
    // Only an exact match selects logging; any other value acts like an unset variable.
    if (alertsSetting != nullptr && std::strcmp(alertsSetting, kLogAlertsValue) == 0)
        return std::make_shared<Vudarar::LoggingAlertService>();
    return std::make_shared<JuceAlertService>();
}

void JuceTimerDriver::start(std::chrono::milliseconds period, std::function<void()> tick)
{
    // Stored before the timer starts, so the first tick already finds its function.
    callback = std::move(tick);
    startTimer((int) period.count());
}

void JuceTimerDriver::timerCallback()
{
    // Calling an empty std::function would throw, so a timer started without a tick does nothing.
    if (callback)
        callback();
}

bool JuceAlertService::canShowWindow()
{
    // The thread test stands first and short-circuits: the window count and the desktop are then
    // read only on the message thread.
    return juce::MessageManager::existsAndIsCurrentThread() && juce::VSTPluginWindow::getNumOpenWindows() > 0
        && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

// A null argument is replaced by the logging service, so the code below can call the fallback
// without testing it.
JuceAlertService::JuceAlertService(std::shared_ptr<Vudarar::AlertService> fallbackService)
    : fallback(fallbackService != nullptr ? std::move(fallbackService) : std::make_shared<Vudarar::LoggingAlertService>())
{
}

std::size_t JuceAlertService::getNumDeferred() const
{
    const std::lock_guard<std::mutex> lock(deferredMutex);
    return deferred.size();
}

void JuceAlertService::defer(const Vudarar::AlertRequest& request)
{
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(deferredMutex);
        // Only the request that finds the list empty posts a callback. Three alerts raised during
        // one open post one callback, which shows all three in the order they came.
        first = deferred.empty();
        deferred.push_back(request);
    }
    if (! first)
        return;
    // Held weakly: a service replaced before the loop comes round shows nothing.
    std::weak_ptr<JuceAlertService> service = weak_from_this();
    juce::MessageManager::callAsync([service] {
        if (auto held = service.lock())
            held->showDeferred();
    });
}

void JuceAlertService::showDeferred()
{
    std::vector<Vudarar::AlertRequest> requests;
    {
        const std::lock_guard<std::mutex> lock(deferredMutex);
        // The swap empties the list under the lock, and the windows are opened after it is
        // released. An alert deferred meanwhile can then take the mutex, finds the list empty and
        // posts a callback of its own.
        requests.swap(deferred);
    }
    for (const auto& request : requests) {
        // Asked again for each request, because the editor may have closed since the alert was
        // deferred.
        if (! canShowWindow()) {
            fallback->show(request);
            continue;
        }
        // Answered already: shown without a modal loop.
        juce::AlertWindow::showMessageBoxAsync(iconFor(request.kind), juce::String(request.title),
                                               juce::String(request.message), buttonText(request, 0, "OK"));
    }
}

int JuceAlertService::show(const Vudarar::AlertRequest& request)
{
    // Deferring needs a weak reference to this service, so one not owned by a shared_ptr goes on
    // to the paths below.
    if (juce::VSTPluginWindow::isOpeningAnEditor() && juce::MessageManager::existsAndIsCurrentThread()
        && ! weak_from_this().expired()) {
        defer(request);
        return 0;
    }
    if (! canShowWindow())
        return fallback->show(request);

#if JUCE_MODAL_LOOPS_PERMITTED
    const auto icon = iconFor(request.kind);
    const juce::String title(request.title), message(request.message);
    // Four or more buttons also land here, and only the first three labels are shown.
    if (request.buttons.size() >= (std::size_t) kYesNoCancelButtons) {
        const int answer = juce::AlertWindow::showYesNoCancelBox(icon, title, message, buttonText(request, 0, "Yes"),
                                                                 buttonText(request, 1, "No"),
                                                                 buttonText(request, 2, "Cancel"), nullptr, nullptr);
        // JUCE answers 1 for yes, 2 for no and 0 for cancel; callers get the button's index, so
        // these become 0, 1 and 2.
        return answer == 1 ? 0 : answer == 2 ? 1 : 2;
    }
    if (request.buttons.size() == (std::size_t) kOkCancelButtons)
        return juce::AlertWindow::showOkCancelBox(icon, title, message, buttonText(request, 0, "OK"),
                                                  buttonText(request, 1, "Cancel"), nullptr, nullptr)
            ? 0
            : 1;
    // Zero or one button, so the only possible answer is index 0.
    juce::AlertWindow::showMessageBox(icon, title, message, buttonText(request, 0, "OK"));
    return 0;
#else
    // Without modal loops a window could not hold the caller until it is answered, so the fallback
    // supplies the answer.
    return fallback->show(request);
#endif
}

} // namespace Felu::Plugin
