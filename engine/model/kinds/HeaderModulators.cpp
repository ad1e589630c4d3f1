/*
 * Turns note velocities and parameter movements into modulation values that each voice keeps for
 * itself. The two velocity voices run the base handler first and then pass a MIDI value to
 * takeValue, which scales and stores it. The pulse is raised by setParameter and dropped by the
 * next render, while the differentiator compares its value with the one seen at the previous
 * control-rate pass. Both therefore depend on when the engine calls them, not only on the values
 * they get.
 */
#include "engine/model/kinds/HeaderModulators.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <iterator>

namespace Vor {
// ---- Velocity

VorNoteVelocity::VorNoteVelocity(IVorInstrument* instrument, const std::string& uid) : VorMidiModulator(instrument, uid)
{
}

const VorPluginInfo* VorNoteVelocity::getPluginInfo() { return builtInRecord<VorNoteVelocity>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorNoteVelocity::createVoiceManager() { return makeVoiceManager<Voice>(); }

void VorNoteVelocity::Voice::noteOn(int channel, int note, int velocity)
{
    VorMidiModulator::Voice::noteOn(channel, note, velocity);
    // Comes after the base handler, so the voice ends up on this note's velocity whatever the base
    // did to the value.
    takeValue(velocity);
}

// Takes over a new velocity without a note-on; the output is rescaled at once.
void VorNoteVelocity::Voice::setNoteAndVelocity(std::uint8_t note, std::uint8_t velocity)
{
    VorMidiModulator::Voice::setNoteAndVelocity(note, velocity);
    takeValue(velocity);
}

// ---- Release velocity

VorNoteOffVelocity::VorNoteOffVelocity(IVorInstrument* instrument, const std::string& uid)
    : VorMidiModulator(instrument, uid)
{
}

const VorPluginInfo* VorNoteOffVelocity::getPluginInfo() { return builtInRecord<VorNoteOffVelocity>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorNoteOffVelocity::createVoiceManager() { return makeVoiceManager<Voice>(); }

void VorNoteOffVelocity::Voice::noteOn(int channel, int note, int velocity)
{
    VorMidiModulator::Voice::noteOn(channel, note, velocity);
    // Zero still goes through the scaling, so the output rests at the scaled zero and not
    // necessarily at 0, and a release velocity left from an earlier note is dropped.
    takeValue(0);
}

void VorNoteOffVelocity::Voice::noteOff(int channel, int note, int velocity)
{
    VorMidiModulator::Voice::noteOff(channel, note, velocity);
    takeValue(velocity);
}

// ---- Value pulse

VorValuePulse::VorValuePulse(IVorInstrument* instrument, const std::string& uid) : VorModulator(instrument, uid)
{
    resizeParameters(kNumPulseParameters);
}

const VorPluginInfo* VorValuePulse::getPluginInfo() { return builtInRecord<VorValuePulse>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorValuePulse::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorParameterTable& VorValuePulse::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = { row("Value").byDefault(kDefaultValue) };
    // The row count must match the parameters from index 7 on: 8 - 7 = 1 row.
    static_assert(std::size(kRows) == kNumPulseParameters - kValueParameter, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kValueParameter, kRows);
    return kTable;
}

bool VorValuePulse::Voice::render(float**, float**, int, int)
{
    // Ends the pulse: a value set before this call can be read only until here.
    output_ = 0.0f;
    return true;
}

void VorValuePulse::Voice::setParameter(int index, float value)
{
    // The comparison is with the current output, not with the last parameter value. Setting 0.7
    // twice before a render gives 0.7 and then 0; once a render has cleared the output, 0.7 raises
    // it again.
    if (index == kValueParameter)
        output_ = value == output_ ? 0.0f : value;
}

// ---- Differentiator

VorValueDifferentiator::VorValueDifferentiator(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid)
{
    resizeParameters(kNumDifferentiatorParameters);
}

const VorPluginInfo* VorValueDifferentiator::getPluginInfo() { return builtInRecord<VorValueDifferentiator>(); }

std::unique_ptr<Vudarar::IVoiceManager> VorValueDifferentiator::createVoiceManager()
{
    return makeVoiceManager<Voice>();
}

const VorParameterTable& VorValueDifferentiator::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row("Value").byDefault(kDefaultValue),
        row("Boost").byDefault(kDefaultBoost),
    };
    static_assert(std::size(kRows) == kNumDifferentiatorParameters - kValueParameter,
                  "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kValueParameter, kRows);
    return kTable;
}

std::string VorValueDifferentiator::getDefaultOutputName(int output)
{
    if (output == kTrendOutput)
        return "Trend";
    return output == kDeltaOutput ? "Delta" : std::string();
}

float VorValueDifferentiator::Voice::valueParameter() const
{
    // Reads 0 while the voice does not yet hold enough modulation values to include "Value".
    return getNumModulationValues() > kValueParameter ? getModulationValue(kValueParameter) : 0.0f;
}

void VorValueDifferentiator::Voice::start()
{
    ModulatorVoice::start();
    // Must follow the base start, so that the reference is taken from the values the voice starts
    // with.
    measureFromNow();
}

void VorValueDifferentiator::Voice::resetAux()
{
    ModulatorVoice::resetAux();
    measureFromNow();
}

// Makes the present value the reference, so the next control-rate pass does not report a jump from
// a value left over from earlier use.
void VorValueDifferentiator::Voice::measureFromNow()
{
    lastValue = valueParameter();
    trend = 0.0f;
    delta = 0.0f;
}

// Measures the change since the previous pass, so the result depends on the control rate as well
// as on the movement.
void VorValueDifferentiator::Voice::processControlRate()
{
    const float previous = lastValue;
    const float value = valueParameter();
    lastValue = value;
    // Boost 0 gives a gain of 1, Boost 1 a gain of 1000; a voice without that value uses 1.
    const float gain = getNumModulationValues() > kBoostParameter
                           ? getModulationValue(kBoostParameter) * kBoostRange + 1.0f
                           : 1.0f;
    const float change = (value - previous) * gain;
    // Maps a change of -1 … 1 onto 0 … 1 and clamps beyond. From 0.5 to 0.6 without boost the
    // change is 0.1 and delta is (0.1 + 1) × 0.5 = 0.55; the way back gives 0.45. At full boost
    // the same step is 100 and delta is 1.
    delta = change > 1.0f ? 1.0f : (std::max(change, -1.0f) + 1.0f) * 0.5f;
    // An unchanged value touches neither branch, so trend keeps the last direction.
    if (value > previous)
        trend = 1.0f;
    else if (value < previous)
        trend = 0.0f;
}

} // namespace Vor
