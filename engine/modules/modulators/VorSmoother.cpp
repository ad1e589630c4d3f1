#include "engine/modules/modulators/VorSmoother.h"

#include "dsp/base/DspMath.h"
#include "engine/modules/modulators/ModulatorRecords.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>

namespace Vor {

VorSmoother::VorSmoother(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), smootherSettings(std::make_unique<SmootherSettings>(*this))
{
    settings = smootherSettings.get();
    resizeParameters(kNumParameters);
}

VorSmoother::~VorSmoother() { settings = nullptr; }

const VorPluginInfo* VorSmoother::getPluginInfo() { return modulatorRecord(kTag); }

std::unique_ptr<Vudarar::IVoiceManager> VorSmoother::createVoiceManager()
{
    return std::make_unique<Vudarar::VoiceManager<Voice>>(this, getNumOutputs(), getVoicePoolSize());
}

float VorSmoother::timeOf(float value) const
{
    const SmootherSettings& s = *smootherSettings;
    return s.minTime + (s.maxTime - s.minTime) * value * value * value;
}

float VorSmoother::coefficientOf(float milliseconds)
{
    if (!(milliseconds > 0.0f))
        return 0.0f;
    const float ticksPerSecond = getSampleRate() * getControlPeriodInverse();
    return std::exp(-Ysk::Z5M::DspMath::kTwoPi / (milliseconds * kMillisecond * ticksPerSecond));
}

void VorSmoother::refreshCachedCoefficient()
{
    const SmootherSettings& s = *smootherSettings;
    cachedCoefficient.store(s.minTime == s.maxTime ? coefficientOf(s.maxTime) : 0.0f, std::memory_order_relaxed);
}

std::string VorSmoother::getParameterName(int index)
{
    switch (index) {
    case kTime: return "Time";
    case kAmount: return "Amount";
    default: return VorModulator::getParameterName(index);
    }
}

float VorSmoother::getParameterDefault(int index)
{
    switch (index) {
    case kTime: return kDefaultTime;
    case kAmount: return 0.0f;
    default: return VorModulator::getParameterDefault(index);
    }
}

std::string VorSmoother::getParameterDisplay(int index, float value)
{
    if (index == kTime)
        return Vudarar::formatTime(timeOf(value) * kMillisecond);
    if (index == kAmount && smootherSettings->displayFromTarget) {
        std::string text = getTargetParameterDisplay(0, value);
        if (!text.empty())
            return text;
    }
    return VorModulator::getParameterDisplay(index, value);
}

bool VorSmoother::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    const bool applied = VorModulator::setProgramStateFromJson(value, fromState);
    refreshCachedCoefficient();
    return applied;
}

void VorSmoother::setSampleRate(float rate)
{
    // The cache first: the base re-applies every voice's values, which may read it.
    refreshCachedCoefficient();
    VorModulator::setSampleRate(rate);
}

// ---- Settings

namespace {

using SmootherTable = Vudarar::SettingsTable<VorSmoother::SmootherSettings>;

const SmootherTable& smootherTable()
{
    using S = VorSmoother::SmootherSettings;
    static const SmootherTable table = {
        SmootherTable::time(S::kMinTimeKey, &S::minTime, S::kDefaultMinTime),
        SmootherTable::time(S::kMaxTimeKey, &S::maxTime, S::kDefaultMaxTime),
        SmootherTable::flag(S::kDisplayFromTargetKey, &S::displayFromTarget, false),
    };
    return table;
}

} // namespace

VorSmoother::SmootherSettings::SmootherSettings(VorSmoother& owner) : owner(owner) { smootherTable().reset(*this); }

void VorSmoother::SmootherSettings::getState(picojson::value& value) { smootherTable().write(*this, value); }

bool VorSmoother::SmootherSettings::setState(const picojson::value& value)
{
    smootherTable().reset(*this);
    smootherTable().read(*this, value);
    owner.refreshCachedCoefficient();
    return true;
}

void VorSmoother::SmootherSettings::resetToDefaults()
{
    smootherTable().reset(*this);
    owner.refreshCachedCoefficient();
}

// ---- Voice

void VorSmoother::Voice::setParameter(int index, float value)
{
    switch (index) {
    case kTime: {
        const SmootherSettings& s = smoother()->getSmootherSettings();
        coefficient = s.minTime == s.maxTime ? smoother()->getCachedCoefficient()
                                             : smoother()->coefficientOf(smoother()->timeOf(value));
        break;
    }
    case kAmount:
        target = value;
        snapThreshold = std::max(std::fabs(value - current) * kSnapShare, kMinSnapThreshold);
        settled = value == current;
        break;
    default:
        ModulatorVoice::setParameter(index, value);
        break;
    }
}

void VorSmoother::Voice::start()
{
    ModulatorVoice::start();
    const float amount = getModulationValue(kAmount);
    outputValue = current = target = amount;
    settled = true;
}

void VorSmoother::Voice::processControlRate()
{
    if (settled) {
        outputValue = target;
        return;
    }
    const float y = (current - target) * coefficient + target;
    settled = snapThreshold > std::fabs(target - y);
    current = settled ? target : (y + kFlushOffset) - kFlushOffset;
    outputValue = y;
}

} // namespace Vor
