/*
 * Runs a three-coordinate trajectory per voice, advanced at control rate, and maps its coordinates
 * to modulation outputs between Min and Max. The description supplies the start point, step
 * factor, substep limits and the keys and defaults of the constants. Speed and Speed x become a
 * step size and a substep count, which each voice keeps for its control ticks. The settings hold
 * the free rate range and the constants, and a voice works from its own copy of the constants.
 */
#include "engine/modules/modulators/lfos/VorAttractorLfo.h"

#include "engine/model/VorTempoSync.h"
#include "engine/modules/modulators/lfos/LfoRate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {
namespace {

constexpr float kHalf = 0.5f;

} // namespace

VorAttractorLfo::VorAttractorLfo(IVorInstrument* instrument, const std::string& uid, const Description& description)
    : VorModulator(instrument, uid), description(description),
      attractorSettings(std::make_unique<AttractorSettings>(description))
{
    // The base holds a raw pointer to settings that this class owns, so the destructor has to
    // clear it.
    settings = attractorSettings.get();
    resizeParameters(kNumParameters);
}

// Members are destroyed before the base destructor runs, so without this the base would be left
// with a dangling settings pointer.
VorAttractorLfo::~VorAttractorLfo() { settings = nullptr; }

float VorAttractorLfo::rateOf(float speed) const
{
    return lfoRate(*this, attractorSettings->getMinFreq(), attractorSettings->getMaxFreq(), speed);
}

float VorAttractorLfo::stepSizeOf(float speed, float multiplier) const
{
    // The cast is needed because lfoCyclesPerTick takes a non-const module.
    auto& self = const_cast<VorAttractorLfo&>(*this);
    return description.stepFactor
        * lfoCyclesPerTick(self, attractorSettings->getMinFreq(), attractorSettings->getMaxFreq(), speed, multiplier);
}

int VorAttractorLfo::substepsOf(float stepSize) const
{
    // A step of 0.05 with a substep limit of 0.02 needs ceil(2.5) = 3 substeps, or minSubsteps if
    // that is larger.
    const float needed = std::ceil(std::fabs(stepSize) / description.maxSubstepTime);
    // The negated comparison also catches NaN, so neither NaN nor an oversized value reaches the
    // int cast, where it would be undefined behaviour.
    if (!(needed <= static_cast<float>(kMaxSubsteps)))
        return std::isnan(needed) ? description.minSubsteps : kMaxSubsteps;
    return std::max(description.minSubsteps, static_cast<int>(needed));
}

const VorParameterTable& VorAttractorLfo::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row("Unused"),
        row("Min"),
        row("Max").byDefault(1.0f),
        row("Speed")
            .byDefault(kDefaultSpeed)
            .shownBy(&Table::member<VorAttractorLfo, &VorAttractorLfo::speedText>)
            .rangedBy(&Table::memberRange<VorAttractorLfo, &VorAttractorLfo::speedRange>),
        row("Speed x").byDefault(kDefaultSpeedMultiplier).shownAs(&VorTempoSync::getRateMultiplierDisplay),
        row("Range").byDefault(kDefaultRange),
    };
    static_assert(std::size(kRows) == kNumParameters - kUnused, "a row per parameter after the base's");
    static constexpr Table kTable(kUnused, kRows);
    return kTable;
}

std::pair<float, float> VorAttractorLfo::speedRange(int) { return { rateOf(0.0f), rateOf(1.0f) }; }

std::string VorAttractorLfo::speedText(int, float value)
{
    return lfoRateDisplay(*this, attractorSettings->getMinFreq(), attractorSettings->getMaxFreq(), value,
                          kSpeedMultiplier);
}

// ---- Settings

VorAttractorLfo::AttractorSettings::AttractorSettings(const Description& description) : description(description)
{
    resetToDefaults();
}

const Vudarar::SettingsTable<VorAttractorLfo::AttractorSettings>& VorAttractorLfo::AttractorSettings::table()
{
    using S = AttractorSettings;
    using Table = Vudarar::SettingsTable<S>;
    static const Table rows = {
        Table::number(kMinFreqKey, &S::minFreq, kDefaultMinFreq, Vudarar::NumberRule::Finite),
        Table::number(kMaxFreqKey, &S::maxFreq, kDefaultMaxFreq, Vudarar::NumberRule::Finite),
    };
    return rows;
}

void VorAttractorLfo::AttractorSettings::getState(picojson::value& value)
{
    table().write(*this, value);
    auto& members = value.get<picojson::object>();
    for (int i = 0; i < kNumConstants; ++i)
        members[description.constantKeys[static_cast<std::size_t>(i)]] = picojson::value(static_cast<double>(getConstant(i)));
}

bool VorAttractorLfo::AttractorSettings::setState(const picojson::value& value)
{
    // Keys absent from the state keep their defaults instead of values from an earlier state.
    resetToDefaults();
    table().read(*this, value);
    holdNonNegative(minFreq);
    holdNonNegative(maxFreq);
    // The constants' keys are the kind's.
    const Vudarar::SettingsReader reader(value);
    for (int i = 0; i < kNumConstants; ++i) {
        // Starts from the default just set and is stored back only when the read succeeds.
        float constant = getConstant(i);
        if (reader.readNumber(description.constantKeys[static_cast<std::size_t>(i)], constant, Vudarar::NumberRule::Finite))
            setConstant(i, constant);
    }
    return true;
}

void VorAttractorLfo::AttractorSettings::resetToDefaults()
{
    table().reset(*this);
    for (int i = 0; i < kNumConstants; ++i)
        setConstant(i, description.constantDefaults[static_cast<std::size_t>(i)]);
}

// ---- Voice

VorAttractorLfo::AttractorVoice::AttractorVoice(Vudarar::VoiceOwner* owner)
    : ModulatorVoice(owner), constants(static_cast<VorAttractorLfo*>(owner)->getDescription().constantDefaults)
{
    restartTrajectory();
}

void VorAttractorLfo::AttractorVoice::restartTrajectory()
{
    x = y = z = attractor()->getDescription().startPoint;
}

void VorAttractorLfo::AttractorVoice::readSettings()
{
    const AttractorSettings& s = attractor()->getAttractorSettings();
    for (int i = 0; i < kNumConstants; ++i)
        constants[static_cast<std::size_t>(i)] = s.getConstant(i);
}

void VorAttractorLfo::AttractorVoice::updateStep()
{
    // Reads the modulated values, so modulation of either speed parameter changes the step as
    // well.
    stepSize = attractor()->stepSizeOf(getModulationValue(kSpeed), getModulationValue(kSpeedMultiplier));
    substeps = attractor()->substepsOf(stepSize);
}

void VorAttractorLfo::AttractorVoice::setParameter(int index, float value)
{
    // The passed value is not used for these two, since updateStep fetches both itself.
    if (index == kSpeed || index == kSpeedMultiplier)
        updateStep();
    else
        ModulatorVoice::setParameter(index, value);
}

void VorAttractorLfo::AttractorVoice::start()
{
    ModulatorVoice::start();
    restartTrajectory();
}

void VorAttractorLfo::AttractorVoice::processControlRate()
{
    // Splitting the tick's step keeps each substep within maxSubstepTime until the count reaches
    // kMaxSubsteps.
    integrate(stepSize / static_cast<float>(substeps), substeps);
    // Comparisons with NaN are false, so a NaN coordinate counts as unbounded and restarts the
    // trajectory, just like one past the limit.
    const bool bounded = std::fabs(x) <= kDivergenceLimit && std::fabs(y) <= kDivergenceLimit
        && std::fabs(z) <= kDivergenceLimit;
    if (!bounded)
        restartTrajectory();
}

float VorAttractorLfo::AttractorVoice::getOutputValue(int output)
{
    if (output < 0 || output >= attractor()->getNumModulationOutputs())
        return 0.0f;
    const float min = getModulationValue(kMin);
    const float max = getModulationValue(kMax);
    // Maps -1..1 to 0..1: a scaled coordinate of 0.5 gives 0.75, which between Min 0.2 and Max 0.6
    // yields 0.5.
    const float u = (kRangeScale * getModulationValue(kRange) * coordinate(output) + 1.0f) * kHalf;
    // std::clamp would pass NaN through, so it is replaced here by the midpoint.
    if (std::isnan(u))
        return min + (max - min) * kHalf;
    // Min above Max is valid and inverts the output: Min 1, Max 0 and u 0.75 give 0.25.
    return min + (max - min) * std::clamp(u, 0.0f, 1.0f);
}

} // namespace Vor
