/*
 * Runs a resonant filter in one of two sizes, with an input gain that drops and an output
 * saturation that grows as resonance rises. The settings decide how a cutoff value maps to Hz,
 * whether coefficients are approximated and whether the left input feeds both outputs. A parameter
 * change only marks a voice dirty; the next render pulls the current values, updates the filter
 * and then processes the samples. Resonance reaches the filter coefficients at once, while the
 * gain and saturation glide towards it sample by sample.
 */
#include "engine/modules/filters/VorButterFilter.h"

#include "engine/modules/filters/FilterControls.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor::VorButterFilter {
namespace {

namespace Controls = Vor::Filter::FilterControls;

constexpr float kSaturationHalf = 0.5f;
constexpr float kSaturationCube = 3.0f;

namespace VorButterFilterHelpers {
// The half-open range leaves out the effect parameters of the base, which affect neither the
// coefficients nor the response.
bool isOwnIndex(int index) { return index >= Engine::kCutoffParameter && index < Engine::kNumParameters; }
} // namespace VorButterFilterHelpers

float fourthPower(float s)
{
    const float s2 = s * s;
    return s2 * s2;
}

} // namespace

// ---- Module

Engine::Engine(IVorInstrument* instrument, const std::string& uid)
    : VorFilter(instrument, uid), butterSettings(std::make_unique<ButterFilterSettings>())
{
    // The base gets a plain pointer; butterSettings remains the owner.
    settings = butterSettings.get();
    resizeParameters(kNumParameters);
}

// The members are destroyed before the base destructor runs, so the base must not be left with a
// pointer to the freed settings.
Engine::~Engine() { settings = nullptr; }

float Engine::cutoffFactor() const { return butterSettings->midiTuning ? 1.0f : kUntunedFactor; }

float Engine::mappedCutoff(float value) const
{
    return Controls::noteFrequency(Controls::kCutoffNotes * value + butterSettings->cutoffOffset) * cutoffFactor();
}

// Undoes mappedCutoff in reverse order: first the factor, then the offset, then the note scale. A
// change to one of the two needs the matching change in the other, or typed frequencies land on
// the wrong value.
float Engine::cutoffValueOf(float hertz) const
{
    return (Controls::noteOfFrequency(hertz / cutoffFactor()) - butterSettings->cutoffOffset) / Controls::kCutoffNotes;
}

const VorParameterTable& Engine::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kRows[] = {
        row("Cutoff")
            .byDefault(kDefaultCutoff)
            .shownBy(&Table::member<Engine, &Engine::cutoffText>)
            .rangedBy(&Table::memberRange<Engine, &Engine::cutoffRange>)
            .normalizedBy(&Table::memberNormalize<Engine, &Engine::normalizedCutoff>),
        row("Rez").byDefault(kDefaultRez),
        row("HP").byDefault(kDefaultHighPass).onOff(),
    };
    static_assert(std::size(kRows) == kNumParameters - kCutoffParameter, "a row per parameter after the base's");
    static constexpr Table kTable(kCutoffParameter, kRows);
    return kTable;
}

std::string Engine::cutoffText(int, float value) { return Vudarar::formatFrequency(mappedCutoff(value)); }

// Computed on each call because the tuning and offset settings move both ends.
std::pair<float, float> Engine::cutoffRange(int) { return { mappedCutoff(0.0f), mappedCutoff(1.0f) }; }

float Engine::normalizedCutoff(int, float value) { return cutoffValueOf(value); }

bool Engine::changesResponse(int index) { return VorButterFilterHelpers::isOwnIndex(index); }

// Uses a filter of its own, so the memories of playing voices are untouched. It applies the
// voices' input gain but leaves out their saturation and mix, and takes the module's parameters
// instead of modulation values.
template <int N>
void Engine::computeResponse(float* samples)
{
    const float rez = getParameter(kRezParameter);
    Vudarar::Dsp::ButterFilter<float, float, N> fresh;
    fresh.cutoff = mappedCutoff(getParameter(kCutoffParameter)) * getSamplePeriod();
    fresh.resonance = rez;
    fresh.highPass = getParameter(kHighPassParameter) > kSwitchThreshold;
    fresh.updateCoefficients(!butterSettings->approximateCutoff);
    float input = 1.0f - kInputCut * fourthPower(rez);
    for (std::size_t i = 0; i < kImpulseResponseLength; ++i) {
        samples[i] = fresh.process(0, input);
        input = 0.0f;
    }
}

std::unique_ptr<Vudarar::IVoiceManager> ButterFilter12::createVoiceManager() { return makeVoiceManager<FilterVoice>(); }

const VorPluginInfo* ButterFilter12::getPluginInfo() { return builtInRecord<ButterFilter12>(); }

void ButterFilter12::computeImpulseResponse(float* samples) { computeResponse<1>(samples); }

std::unique_ptr<Vudarar::IVoiceManager> ButterFilter24::createVoiceManager() { return makeVoiceManager<FilterVoice>(); }

const VorPluginInfo* ButterFilter24::getPluginInfo() { return builtInRecord<ButterFilter24>(); }

void ButterFilter24::computeImpulseResponse(float* samples) { computeResponse<2>(samples); }

// ---- Settings

namespace {

using ButterFilterTable = Vudarar::SettingsTable<Engine::ButterFilterSettings>;

// The two tables differ only in the tuning and offset defaults; approximation and mono input are
// off in both.
ButterFilterTable makeButterFilterTable(bool midiTuning, float cutoffOffset)
{
    using S = Engine::ButterFilterSettings;
    using namespace Vudarar;
    return {
        ButterFilterTable::flag(S::kMidiTuningKey, &S::midiTuning, midiTuning),
        ButterFilterTable::number(S::kCutoffOffsetKey, &S::cutoffOffset, cutoffOffset, NumberRule::FloatRange),
        ButterFilterTable::flag(S::kApproximateCutoffKey, &S::approximateCutoff, false),
        ButterFilterTable::flag(S::kMonoInputKey, &S::monoInput, false),
    };
}

// The defaults a new module and a read start from.
const ButterFilterTable& butterFilterTable()
{
    using S = Engine::ButterFilterSettings;
    static const ButterFilterTable table = makeButterFilterTable(S::kDefaultMidiTuning, S::kDefaultCutoffOffset);
    return table;
}

// The same keys at what a program stored without settings gets.
const ButterFilterTable& butterFilterUnsetTable()
{
    using S = Engine::ButterFilterSettings;
    static const ButterFilterTable table = makeButterFilterTable(S::kUnsetMidiTuning, S::kUnsetCutoffOffset);
    return table;
}

} // namespace

Engine::ButterFilterSettings::ButterFilterSettings() { butterFilterTable().reset(*this); }

void Engine::ButterFilterSettings::getState(picojson::value& value) { butterFilterTable().write(*this, value); }

bool Engine::ButterFilterSettings::setState(const picojson::value& value)
{
    // Resetting first keeps values of an earlier state from surviving the read.
    butterFilterTable().reset(*this);
    butterFilterTable().read(*this, value);
    return true;
}

// Takes the unset table, so the result can differ from a newly constructed object.
void Engine::ButterFilterSettings::resetToDefaults() { butterFilterUnsetTable().reset(*this); }

// ---- Voice

template <typename F>
Engine::Voice<F>::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner)
{
    smoothedResonance = module->getParameter(kRezParameter);
    prepare(module->getSampleRate());
}

template <typename F>
void Engine::Voice<F>::prepare(float rate)
{
    for (auto& section : filter.sections)
        section.setSampleRate(rate);
    filter.updateCoefficients(!engine().getButterSettings().approximateCutoff);
    // The per-sample factor of the resonance glide: after kResonanceGlideSeconds about e^(−2π) ≈
    // 0.002 of the distance is left. A glide of 480 samples gives about 0.987.
    smoothingCoefficient = std::exp(-Controls::kTwoPi / (rate * kResonanceGlideSeconds));
}

template <typename F>
void Engine::Voice<F>::setParameter(int index, float value)
{
    // The value itself is ignored, since render reads the current ones; several changes before a
    // block cost one update.
    if (VorButterFilterHelpers::isOwnIndex(index))
        coefficientsDirty = true;
}

template <typename F>
void Engine::Voice<F>::setSampleRate(float rate)
{
    prepare(rate);
    VorPlugin::VorVoice::setSampleRate(rate);
}

template <typename F>
void Engine::Voice<F>::afterStart()
{
    // Puts the glide at its target, so a starting voice doesn't slide from the resonance it had
    // before.
    smoothedResonance = getModulationValue(kRezParameter);
}

template <typename F>
void Engine::Voice<F>::applyGlobalModulations()
{
    VorPlugin::VorVoice::applyGlobalModulations();
    afterStart();
}

template <typename F>
void Engine::Voice<F>::trigger()
{
    // The base goes first so that afterStart reads the modulation values as the base leaves them.
    VorPlugin::VorVoice::trigger();
    afterStart();
}

template <typename F>
void Engine::Voice<F>::clear()
{
    filter.clear();
    coefficientsDirty = true;
}

template <typename F>
void Engine::Voice<F>::updateCoefficients(float resonance)
{
    Engine& owner = engine();
    // Cutoff comes from the voice's modulation values, but the high-pass switch from the module's
    // parameter, so it is shared by the voices. The fields must be set before the filter's own
    // update.
    filter.cutoff = owner.mappedCutoff(getModulationValue(kCutoffParameter)) * owner.getSamplePeriod();
    filter.resonance = resonance;
    filter.highPass = owner.getParameter(kHighPassParameter) > kSwitchThreshold;
    filter.updateCoefficients(!owner.getButterSettings().approximateCutoff);
    coefficientsDirty = false;
}

template <typename F>
template <bool Mono>
void Engine::Voice<F>::renderSpan(float** inputs, float** outputs, int start, int length, float mix,
                                  float resonance)
{
    const float* in0 = inputs[0] + start;
    const float* in1 = inputs[1] + start;
    float* out0 = outputs[0] + start;
    float* out1 = outputs[1] + start;
    const float pole = smoothingCoefficient;
    float s = smoothedResonance;
    // Blends the clamped sample with the cubic 1.5c − 0.5c³ by the amount sat. For c = 0.5 the
    // cubic gives 0.6875, so sat = 0.5 yields 0.59375.
    auto shape = [](float y, float sat) {
        const float c = std::clamp(y, -kClip, kClip);
        return (1.0f - sat) * c - kSaturationHalf * sat * c * (c * c - kSaturationCube);
    };
    for (int j = 0; j < length; ++j) {
        // Moves s a fixed share of the way to the target: from 0 towards 1 with a pole of 0.99,
        // the first step gives 0.01.
        s = (s - resonance) * pole + resonance;
        const float gain = 1.0f - kInputCut * fourthPower(s);
        const float x0 = in0[j];
        // Adding and removing 1 rounds inputs below about 3e-8 to exactly 0, which keeps subnormal
        // numbers out of the filter. Float optimisations that reorder the sum would undo this.
        const float w0 = shape(filter.process(0, (x0 * gain + 1.0f) - 1.0f), s);
        // In mono, filter channel 1 is not run and its memories stay as they were.
        if constexpr (Mono) {
            const float out = (w0 - x0) * mix + x0;
            out0[j] = out;
            out1[j] = out;
        } else {
            const float x1 = in1[j];
            const float w1 = shape(filter.process(1, (x1 * gain + 1.0f) - 1.0f), s);
            out0[j] = (w0 - x0) * mix + x0;
            out1[j] = (w1 - x1) * mix + x1;
        }
    }
    // The same rounding lets a glide towards 0 end at 0.
    smoothedResonance = (s + 1.0f) - 1.0f;
}

template <typename F>
bool Engine::Voice<F>::render(float** inputs, float** outputs, int start, int length)
{
    const float mix = getModulationValue(kDryWetParameter);
    const float resonance = getModulationValue(kRezParameter);
    // Done before the length check, so an empty block still brings the coefficients up to date.
    if (coefficientsDirty)
        updateCoefficients(resonance);
    if (length <= 0)
        return true;
    // Chosen once per block, so the sample loop carries no test for it.
    if (engine().getButterSettings().monoInput)
        renderSpan<true>(inputs, outputs, start, length, mix, resonance);
    else
        renderSpan<false>(inputs, outputs, start, length, mix, resonance);
    return true;
}

// The voice's member templates are defined in this source, so both filter sizes are instantiated
// here for code that sees only the header.
template class Engine::Voice<Vudarar::Dsp::ButterFilter<float, float, 1>>;
template class Engine::Voice<Vudarar::Dsp::ButterFilter<float, float, 2>>;

} // namespace Vor::VorButterFilter
