/*
 * Maps a MIDI value to a modulation output in three steps: an input window, a bending curve and
 * the range from Min to Max. Voices keep the unscaled input beside the scaled output, so a
 * parameter change can be applied to a note already held. The curve preview uses the same
 * shapeValue as the voices and so draws the curve they follow. The window comes from the settings,
 * whose integers are saved and loaded, and updateWindow must run after each change to them.
 */
#include "engine/model/kinds/VorMidiModulator.h"

#include "framework/state/SettingsTable.h"

#include <cmath>
#include <iterator>

namespace Vor {
namespace {

// A cubic from (0, 0) to (1, 1) with slope s at 0 and 0 at 1.
float bend(float u, float s) { return s * u + (3.0f - 2.0f * s) * u * u + (s - 2.0f) * u * u * u; }

} // namespace

VorMidiModulator::VorMidiModulator(IVorInstrument* instrument, const std::string& uid)
    : VorModulator(instrument, uid), midiSettings(std::make_unique<MidiModulatorSettings>())
{
    // The base gets a plain pointer to the settings; midiSettings keeps the ownership.
    settings = midiSettings.get();
    resizeParameters(kNumMidiModulatorParameters);
}

// midiSettings is destroyed before the base destructor runs, so the base's pointer is cleared
// first and cannot dangle there.
VorMidiModulator::~VorMidiModulator() { settings = nullptr; }

const VorParameterTable& VorMidiModulator::getBaseParameterTable()
{
    static constexpr VorParameterRow kMidiModulatorRows[] = {
        row("Min").byDefault(kDefaultMin),
        row("Max").byDefault(kDefaultMax),
        row("Shape").byDefault(kDefaultShape),
    };
    static_assert(std::size(kMidiModulatorRows) == kNumMidiModulatorParameters - kMinParameter,
                  "a row per parameter after the base's");
    // The modulator base's rows come first, so Min, Max and Shape follow at their own indices.
    static constexpr auto kRows = joinRows(kModulatorRows.rows, kMidiModulatorRows);
    static constexpr VorParameterTable kTable(kBypassParameter, kRows.rows);
    return kTable;
}

void VorMidiModulator::setParameter(int index, float value)
{
    VorModulator::setParameter(index, value);
    // Min, Max and Shape define the drawn curve, so a change to one of them has to mark the
    // preview as outdated. The range test relies on the three indices being adjacent.
    if (index >= kMinParameter && index <= kShapeParameter)
        bumpWaveformVersion();
}

std::string VorMidiModulator::getName(int index)
{
    const VorPluginInfo* info = getPluginInfo();
    // A missing record or display name gives an empty string; building a std::string from a null
    // pointer would be undefined.
    return info != nullptr && info->displayName != nullptr ? info->displayName : std::string();
}

std::unique_ptr<Vudarar::SampleProvider> VorMidiModulator::getWaveformProvider(int index, std::size_t numSamples,
                                                                               float cycles)
{
    return std::make_unique<CurveProvider>(*this, numSamples, cycles);
}

// ---- Curve preview

VorMidiModulator::CurveProvider::CurveProvider(VorMidiModulator& module, std::size_t numPoints, float range)
    : module(module),
      numPoints(numPoints),
      step(numPoints > 0 ? range / static_cast<float>(numPoints) : 0.0f)
{
    // Version 0 leaves the curve unread here; refresh reads it later regardless of the version.
    dataVersion = static_cast<std::int32_t>(module.getWaveformVersion());
    if (dataVersion != 0)
        readCurve();
}

void VorMidiModulator::CurveProvider::readCurve()
{
    min = module.getParameter(kMinParameter);
    max = module.getParameter(kMaxParameter);
    // Shape 0 … 1 becomes a bend of -1 … 1, with 0.5 as the straight line.
    bend = 2.0f * module.getParameter(kShapeParameter) - 1.0f;
}

float VorMidiModulator::CurveProvider::getSample(std::size_t index) const
{
    if (index >= numPoints)
        return 0.0f;
    // With 100 points over a range of 1 the step is 0.01, so the last point lies at 0.99. Min, Max
    // and the bend come from the last readCurve, whereas shapeValue reads the window live.
    return min + module.shapeValue(static_cast<float>(index) * step, bend) * (max - min);
}

void VorMidiModulator::CurveProvider::refresh()
{
    readCurve();
    SampleProvider::refresh();
}

// Returns the curve position of x for a bend k of -1 … 1: window first, then the bend.
float VorMidiModulator::shapeValue(float x, float k) const
{
    const float lo = midiSettings->getWindowLow();
    const float hi = midiSettings->getWindowHigh();
    float t;
    // The order of these tests covers a window of no width or with its ends swapped: x up to the
    // low end gives 0, everything above it 1, and the scale is not used. With a window of 0.25 …
    // 0.75, x = 0.5 gives 0.25 × 2 = 0.5.
    if (x <= lo)
        t = 0.0f;
    else if (x >= hi)
        t = 1.0f;
    else
        t = (x - lo) * midiSettings->getWindowScale();
    const float depth = std::fabs(k);
    const float s = 1.0f + 2.0f * depth;
    // The cubic is applied twice for a stronger bend; a negative k mirrors the curve through the
    // centre, so it starts flat instead of steep.
    const float curved = k >= 0.0f ? bend(bend(t, s), s) : 1.0f - bend(bend(1.0f - t, s), s);
    // Blends from the straight line to the curve by depth. For t = 0.5 and k = 0.5, s is 2, the
    // curve gives 0.9375 and the result is 0.5 + 0.5 × 0.4375 = 0.71875. At k = 0 the result is t
    // itself.
    return t + depth * (curved - t);
}

float VorMidiModulator::scaleValue(float x) const
{
    // The cast is there because getParameter is not const; only reads follow.
    auto* self = const_cast<VorMidiModulator*>(this);
    const float min = self->getParameter(kMinParameter);
    const float max = self->getParameter(kMaxParameter);
    const float shape = self->getParameter(kShapeParameter);
    // Max below Min turns the direction round: Min 1, Max 0 and a curve position of 0.25 give
    // 0.75.
    return min + shapeValue(x, 2.0f * shape - 1.0f) * (max - min);
}

// ---- Settings

void VorMidiModulator::MidiModulatorSettings::updateWindow()
{
    const float low = static_cast<float>(minValue) / kMidiValueRange;
    const float high = static_cast<float>(maxValue) / kMidiValueRange;
    windowLow.store(low, std::memory_order_relaxed);
    windowHigh.store(high, std::memory_order_relaxed);
    // Equal ends would divide by zero, so the scale is then 1; shapeValue does not use it in that
    // case.
    windowScale.store(minValue == maxValue ? 1.0f : 1.0f / (high - low), std::memory_order_relaxed);
}

void VorMidiModulator::MidiModulatorSettings::setWindow(std::int64_t minMidi, std::int64_t maxMidi)
{
    minValue = minMidi;
    maxValue = maxMidi;
    updateWindow();
}

// One table serves saving, loading and resetting, so an integer setting added here takes part in
// all three.
const Vudarar::SettingsTable<VorMidiModulator::MidiModulatorSettings>& VorMidiModulator::MidiModulatorSettings::fields()
{
    using Table = Vudarar::SettingsTable<MidiModulatorSettings>;
    static const Table table = {
        Table::integer(kMinKey, &MidiModulatorSettings::minValue, kDefaultMinValue, Vudarar::IntegerRule::Exact),
        Table::integer(kMaxKey, &MidiModulatorSettings::maxValue, kDefaultMaxValue, Vudarar::IntegerRule::Exact),
    };
    return table;
}

void VorMidiModulator::MidiModulatorSettings::getState(picojson::value& value)
{
    fields().write(*this, value);
    if (extension != nullptr)
        extension->getState(value);
}

bool VorMidiModulator::MidiModulatorSettings::setState(const picojson::value& value)
{
    // A key that is missing or not an integer reads as its default.
    fields().reset(*this);
    fields().read(*this, value);
    // The table fills only the integers; without this call shapeValue would go on using the
    // previous window.
    updateWindow();
    if (extension != nullptr)
        extension->setState(value);
    // Reports success in each case; the extension's own result is not passed on.
    return true;
}

void VorMidiModulator::MidiModulatorSettings::resetToDefaults()
{
    fields().reset(*this);
    updateWindow();
    if (extension != nullptr)
        extension->resetToDefaults();
}

// ---- Voice

void VorMidiModulator::Voice::start()
{
    ModulatorVoice::start();
    // After the base start, so a restarted voice does not carry over the previous note's value.
    resetValue();
}

void VorMidiModulator::Voice::resetValue()
{
    inputValue = 0.0f;
    // The resting output is the scaled zero, which depends on Min, Max, Shape and the window.
    outputValue = midiModulator()->scaleValue(0.0f);
}

void VorMidiModulator::Voice::setParameter(int index, float value)
{
    // Rescales the input already held, so a moved control is heard without a new note. The passed
    // value is not used: scaleValue reads the module's parameters, which must hold the new value
    // by now.
    if (index >= kMinParameter && index <= kShapeParameter)
        outputValue = midiModulator()->scaleValue(inputValue);
}

void VorMidiModulator::Voice::takeValue(int midiValue)
{
    // Kept unscaled, because setParameter needs it to work out the output again.
    inputValue = static_cast<float>(midiValue) / kMidiValueRange;
    outputValue = midiModulator()->scaleValue(inputValue);
}

} // namespace Vor
