// The primary instrument's answers to the engine's requests: which instrument is primary,
// panel warnings, module parameters and modulation-link requests. UI thread.

#include "engine/host/PluginEvents.h"
#include "engine/instrument/VorInstrument.h"
#include "framework/core/AlertService.h"
#include "framework/core/Clock.h"
#include "framework/core/ModulationLinkModel.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace {

// The time of the last panel warning, shared by every instrument of the process.
struct PanelWarningClock {
    std::mutex mutex;
    std::optional<Vudarar::SteadyClock::TimePoint> last;
};

PanelWarningClock& panelWarningClock()
{
    static PanelWarningClock clock;
    return clock;
}

} // namespace

void VorInstrument::resetPanelWarningClock()
{
    PanelWarningClock& clock = panelWarningClock();
    std::lock_guard<std::mutex> guard(clock.mutex);
    clock.last.reset();
}

bool VorInstrument::warnPanelUpdate(const std::string& panel)
{
    PanelWarningClock& clock = panelWarningClock();
    const Vudarar::SteadyClock::TimePoint now = Vudarar::SteadyClock::currentTime();
    {
        std::lock_guard<std::mutex> guard(clock.mutex);
        // The first request ever only opens the window.
        if (!clock.last) {
            clock.last = now;
            return false;
        }
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *clock.last).count();
        if (elapsed <= kPanelWarningIntervalMs)
            return false;
        clock.last = now;
    }
    Vudarar::AlertRequest alert;
    alert.title = kPanelWarningTitle;
    alert.message = kPanelWarningPrefix + panel + kPanelWarningSuffix;
    alert.kind = Vudarar::AlertKind::Caution;
    Vudarar::AlertService::get()->show(alert);
    return true;
}

void VorInstrument::subscribePrimaryHandlers()
{
    releaseCallbacks();
    if (engineEvents == nullptr)
        return;
    PluginEvents& events = *engineEvents;
    subscribe(events.instrumentRequested, [this](VorInstrument*& answer) { answer = this; });
    subscribe(events.presetRequiresUpdate, [](const std::string& panel) { warnPanelUpdate(panel); });
    subscribe(events.setModuleParameterRequested, [this](const std::string& uid, int index, float value) {
        const auto found = registry.find(uid);
        if (!found)
            return;
        if (auto* module = dynamic_cast<VorPlugin*>(*found))
            module->setParameter(index, value);
    });
    subscribe(events.addModulationLinkRequested, [](VorModulator* modulator, VorPlugin* target, int parameter, int output) {
        if (modulator != nullptr && target != nullptr)
            modulator->addModulationLink(target, parameter, output);
    });
    subscribe(events.addModulationLinkFromModelRequested, [this](Vudarar::ModulationLinkModel* model) {
        if (model == nullptr)
            return;
        const auto found = registry.find(model->getSourceUid());
        if (!found)
            return;
        if (auto* modulator = dynamic_cast<VorModulator*>(*found))
            modulator->addModulationLinkFromModel(model);
    });
    subscribe(events.removeModulationLinkRequested, [](VorModulator* modulator, unsigned long index) {
        if (modulator != nullptr)
            modulator->removeLinkAt(static_cast<std::size_t>(index));
    });
    subscribe(events.modulationLinkRangeChanged, [](VorModulator*, unsigned long) {});
    subscribe(events.patchFormatUpgrade, [](int) {});
}
