/*
 * Filters a voice's audio as low-, high- or band-pass at 12 or 24 dB, with cutoff and resonance
 * gliding to their targets. Two settings fix the voice type when the voice manager is built, while
 * mode, slope and mix can change as a voice runs. In a voice, setParameter sets glide targets,
 * updateCoefficients jumps to them at a start or clear, and render picks a loop specialised for
 * mode, slope and mono input. The panel's curve takes a separate path through its own display
 * kernel, so drawing it leaves the voices' state alone.
 */
#include "engine/modules/filters/VorOtaFilter.h"

#include "framework/events/ParameterFormatters.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor::Filter {
namespace {

namespace Controls = FilterControls;

namespace VorOtaFilterHelpers {
// In the order of the mode numbers 0, 1 and 2 that render switches on; reordering the names alone
// would mislabel the modes.
const char* const kModeNames[VorOtaFilter::kNumModes] = { "LP", "HP", "BP" };

int modeChoice(float value) { return Controls::displayModeIndex(value, VorOtaFilter::kNumModes); }
// Lower indices belong to the effect base and leave the curve alone: computeImpulseResponse reads
// just the four parameters from kCutoffParameter on.
bool isOwnIndex(int index) { return index >= VorOtaFilter::kCutoffParameter && index < VorOtaFilter::kNumParameters; }

template <typename K>
std::unique_ptr<Vudarar::IVoiceManager> managerOf(VorOtaFilter* module)
{
    return std::make_unique<Vudarar::VoiceManager<VorOtaFilter::Voice<K>>>(module, module->getNumOutputs(),
                                                                          module->getVoicePoolSize());
}
} // namespace VorOtaFilterHelpers

using DisplayKernel = Vudarar::Dsp::DualSvfWithFeedback<float, 4, true>;

// Feeds a single 1 followed by zeros through channel 0 of a new kernel, so no earlier signal
// colours the result. Mode and slope are template arguments because the kernel's step takes them
// that way.
template <int M, bool Twelve>
void fillResponse(float* samples, float x, float rez)
{
    DisplayKernel kernel;
    kernel.setCoefficients(x, rez);
    float input = 1.0f;
    for (std::size_t i = 0; i < VorFilter::kImpulseResponseLength; ++i) {
        samples[i] = kernel.step<M, Twelve>(0, input);
        input = 0.0f;
    }
}

} // namespace

// ---- Module

VorOtaFilter::VorOtaFilter(IVorInstrument* instrument, const std::string& uid)
    : VorFilter(instrument, uid), otaSettings(std::make_unique<VorOtaFilterSettings>())
{
    // The base gets a plain pointer to the settings; otaSettings keeps the ownership.
    settings = otaSettings.get();
    resizeParameters(kNumParameters);
}

// otaSettings is destroyed before the base destructor runs, so the base's pointer is cleared first
// and cannot dangle there.
VorOtaFilter::~VorOtaFilter() { settings = nullptr; }

float VorOtaFilter::cutoffFrequency(float value) const
{
    // With the default offset of 12, value 0.5 is note 127 × 0.5 + 12 = 75.5, and the whole range
    // runs from note 12 to note 139.
    return Controls::noteFrequency(Controls::kCutoffNotes * value + otaSettings->cutoffOffset);
}

const VorParameterTable& VorOtaFilter::getParameterTable()
{
    using Table = VorParameterTable;
    // Rows are matched to parameters by position, starting at kCutoffParameter. The assertion
    // below checks their number but not their order, so keep them in the order of the index
    // constants.
    static constexpr VorParameterRow kRows[] = {
        row("Cutoff")
            .byDefault(kDefaultCutoff)
            .shownBy(&Table::member<VorOtaFilter, &VorOtaFilter::cutoffText>)
            .rangedBy(&Table::memberRange<VorOtaFilter, &VorOtaFilter::cutoffRange>)
            .normalizedBy(&Table::memberNormalize<VorOtaFilter, &VorOtaFilter::normalizedCutoff>),
        row("Rez").byDefault(kDefaultRez),
        row("12dB").byDefault(kDefaultTwelveDb).onOff(),
        row("Mode").byDefault(kDefaultMode).choices(VorOtaFilterHelpers::kModeNames, &VorOtaFilterHelpers::modeChoice),
    };
    static_assert(std::size(kRows) == kNumParameters - kCutoffParameter, "a row per parameter after the base's");
    static constexpr Table kTable(kCutoffParameter, kRows);
    return kTable;
}

std::string VorOtaFilter::cutoffText(int, float value) { return Vudarar::formatFrequency(cutoffFrequency(value)); }

std::pair<float, float> VorOtaFilter::cutoffRange(int) { return { cutoffFrequency(0.0f), cutoffFrequency(1.0f) }; }

float VorOtaFilter::normalizedCutoff(int, float value)
{
    // Undoes cutoffFrequency: note 75.5 with offset 12 gives (75.5 - 12) / 127 = 0.5. A frequency
    // outside cutoffRange gives a value outside 0 … 1, as nothing is clamped here.
    return (Controls::noteOfFrequency(value) - otaSettings->cutoffOffset) / Controls::kCutoffNotes;
}

std::unique_ptr<Vudarar::IVoiceManager> VorOtaFilter::createVoiceManager()
{
    using namespace VorOtaFilterHelpers;
    using Vudarar::Dsp::DualSvfWithFeedback;
    // Sine method and step count are template arguments of the voice, so a running voice cannot
    // take up a change to either; that needs a newly built manager. The default oversample of 1
    // gives two steps per sample.
    const bool polynomial = otaSettings->cutoffApproximation;
    switch (std::clamp<std::int64_t>(otaSettings->oversample, 0, VorOtaFilterSettings::kMaxOversample)) {
    case 0:
        return polynomial ? managerOf<DualSvfWithFeedback<float, 1, true>>(this)
                          : managerOf<DualSvfWithFeedback<float, 1, false>>(this);
    case 1:
        return polynomial ? managerOf<DualSvfWithFeedback<float, 2, true>>(this)
                          : managerOf<DualSvfWithFeedback<float, 2, false>>(this);
    default:
        return polynomial ? managerOf<DualSvfWithFeedback<float, 4, true>>(this)
                          : managerOf<DualSvfWithFeedback<float, 4, false>>(this);
    }
}

const VorPluginInfo* VorOtaFilter::getPluginInfo() { return builtInRecord<VorOtaFilter>(); }

bool VorOtaFilter::changesResponse(int index) { return VorOtaFilterHelpers::isOwnIndex(index); }

void VorOtaFilter::computeImpulseResponse(float* samples)
{
    // Cutoff in cycles per sample, the same unit the voices use as their glide target: 1000 Hz at
    // 48000 Hz is about 0.0208.
    const float x = cutoffFrequency(getParameter(kCutoffParameter)) * getSamplePeriod();
    const float rez = getParameter(kRezParameter);
    const bool twelve = getParameter(kTwelveDbParameter) > kSwitchThreshold;
    switch (Controls::modeIndex(getParameter(kModeParameter), kNumModes)) {
    case DisplayKernel::LowPass:
        return twelve ? fillResponse<DisplayKernel::LowPass, true>(samples, x, rez)
                      : fillResponse<DisplayKernel::LowPass, false>(samples, x, rez);
    case DisplayKernel::HighPass:
        return twelve ? fillResponse<DisplayKernel::HighPass, true>(samples, x, rez)
                      : fillResponse<DisplayKernel::HighPass, false>(samples, x, rez);
    case DisplayKernel::BandPass:
        return twelve ? fillResponse<DisplayKernel::BandPass, true>(samples, x, rez)
                      : fillResponse<DisplayKernel::BandPass, false>(samples, x, rez);
    default:
        // The buffer must be filled even for an unknown mode. Silence makes computeResponseCurve
        // draw a flat line at its -150 dB floor.
        std::fill(samples, samples + kImpulseResponseLength, 0.0f);
        return;
    }
}

// ---- Settings

namespace {

using OtaFilterTable = Vudarar::SettingsTable<VorOtaFilter::VorOtaFilterSettings>;

const OtaFilterTable& otaFilterTable()
{
    using S = VorOtaFilter::VorOtaFilterSettings;
    using namespace Vudarar;
    // Built on the first call and shared by writing, reading and resetting, so a key, its member
    // and its default are stated once.
    static const OtaFilterTable table = {
        OtaFilterTable::flag(S::kMonoInputKey, &S::monoInput, false),
        OtaFilterTable::integer(S::kOversampleKey, &S::oversample, S::kDefaultOversample, IntegerRule::Exact),
        OtaFilterTable::flag(S::kCutoffApproximationKey, &S::cutoffApproximation, true),
        OtaFilterTable::number(S::kCutoffOffsetKey, &S::cutoffOffset, S::kDefaultCutoffOffset, NumberRule::FloatRange),
        OtaFilterTable::number(S::kCutoffSmoothingTimeKey, &S::cutoffSmoothingTimeMs, S::kDefaultCutoffSmoothingMs, NumberRule::FloatRange),
        OtaFilterTable::number(S::kRezSmoothingTimeKey, &S::rezSmoothingTimeMs, S::kDefaultRezSmoothingMs, NumberRule::FloatRange),
    };
    return table;
}

} // namespace

void VorOtaFilter::VorOtaFilterSettings::getState(picojson::value& value) { otaFilterTable().write(*this, value); }

bool VorOtaFilter::VorOtaFilterSettings::setState(const picojson::value& value)
{
    // Without the reset, a key absent from the stored state would keep the value of whatever was
    // loaded before.
    resetToDefaults();
    otaFilterTable().read(*this, value);
    // Holds a stored 7 to 2 and a stored -1 to 0, so getState later writes back the value in use.
    oversample = std::clamp<std::int64_t>(oversample, 0, kMaxOversample);
    return true;
}

// The settings constructor relies on this too: the members have no initialisers of their own, so
// one without a row in the table would start indeterminate.
void VorOtaFilter::VorOtaFilterSettings::resetToDefaults() { otaFilterTable().reset(*this); }

// ---- Voice

template <typename K>
VorOtaFilter::Voice<K>::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner)
{
}

// Takes a value for this voice and turns it into a glide target; the kernel's coefficients are
// left to renderKernel and updateCoefficients.
template <typename K>
void VorOtaFilter::Voice<K>::setParameter(int index, float value)
{
    switch (index) {
    case kCutoffParameter:
        cutoffSmoother.setTarget(ota().cutoffFrequency(value) * ota().getSamplePeriod());
        break;
    case kRezParameter:
        // The target depends on the slope: a resonance of 0.5 stays 0.5 at 12 dB and becomes 0.35
        // at 24 dB.
        rezSmoother.setTarget(is12dB ? value : kTwentyFourDbRezScale * value);
        break;
    case kTwelveDbParameter:
        is12dB = value > kSwitchThreshold;
        // The old target was scaled for the old slope, so it is derived again after is12dB
        // changes. This makes the order in which slope and resonance arrive irrelevant. A voice
        // without modulation values yet takes 0.
        setParameter(kRezParameter, getNumModulationValues() > kRezParameter ? getModulationValue(kRezParameter) : 0.0f);
        rezSmoother.jump();
        break;
    default:
        break;
    }
}

// For moments when a glide would be wrong, such as a new note, which must not sweep in from the
// last note's cutoff. Time constants are worked out again here, so a changed smoothing time or
// sample rate takes effect at the next call.
template <typename K>
void VorOtaFilter::Voice<K>::updateCoefficients()
{
    const VorOtaFilterSettings& s = ota().getOtaSettings();
    const float rate = ota().getSampleRate();
    cutoffSmoother.coefficient = Controls::glideCoefficient(s.cutoffSmoothingTimeMs, rate);
    rezSmoother.coefficient = Controls::glideCoefficient(s.rezSmoothingTimeMs, rate);
    cutoffSmoother.jump();
    rezSmoother.jump();
    filter.setCoefficients(cutoffSmoother.target, rezSmoother.target);
}

template <typename K>
void VorOtaFilter::Voice<K>::clear()
{
    // Copied so that the choice between mono and stereo holds until the next clear. Since
    // settingsChanged also comes here, editing a setting drops the filter's ringing tail.
    monoInput = ota().getOtaSettings().monoInput;
    filter.reset();
    updateCoefficients();
}

template <typename K>
void VorOtaFilter::Voice<K>::applyGlobalModulations()
{
    // The base goes first, so the jump in updateCoefficients lands on any targets it has set.
    VorPlugin::VorVoice::applyGlobalModulations();
    updateCoefficients();
}

template <typename K>
void VorOtaFilter::Voice<K>::trigger()
{
    VorPlugin::VorVoice::trigger();
    updateCoefficients();
}

template <typename K>
template <int M, bool Twelve, bool Mono>
void VorOtaFilter::Voice<K>::renderKernel(float** inputs, float** outputs, int start, int length, float mix)
{
    const float* in0 = inputs[0] + start;
    const float* in1 = inputs[1] + start;
    float* out0 = outputs[0] + start;
    float* out1 = outputs[1] + start;
    // Both flags are read once, so the loop's work stays the same for the whole block: a smoother
    // that arrives midway still glides to the block's end, and coefficients are recomputed per
    // sample only if one of them was moving.
    const bool cutoffWasSettled = cutoffSmoother.settled;
    const bool rezWasSettled = rezSmoother.settled;
    const bool gliding = !cutoffWasSettled || !rezWasSettled;
    for (int j = 0; j < length; ++j) {
        if (gliding) {
            if (!cutoffWasSettled)
                cutoffSmoother.glide();
            if (!rezWasSettled)
                rezSmoother.glide();
            // Both values feed one set of coefficients, so the settled one is passed along with
            // the moving one.
            filter.setCoefficients(cutoffSmoother.current, rezSmoother.current);
        }
        const float x0 = in0[j];
        const float y0 = filter.template step<M, Twelve>(0, x0);
        if constexpr (Mono) {
            // Mono filters the left input alone and saves the second kernel step; the right input
            // is ignored. Mix 0 is dry and 1 is filtered: x0 = 0.2, y0 = 0.6 and mix 0.25 give
            // 0.3.
            const float out = x0 + (y0 - x0) * mix;
            out0[j] = out;
            out1[j] = out;
        } else {
            // Read before out0 is written, so the dry sample is still intact if the two share a
            // buffer.
            const float x1 = in1[j];
            const float y1 = filter.template step<M, Twelve>(1, x1);
            out0[j] = x0 + (y0 - x0) * mix;
            out1[j] = x1 + (y1 - x1) * mix;
        }
    }
    if (!cutoffWasSettled)
        cutoffSmoother.settle();
    if (!rezWasSettled)
        rezSmoother.settle();
}

template <typename K>
template <int M, bool Twelve>
void VorOtaFilter::Voice<K>::renderFamily(float** inputs, float** outputs, int start, int length, float mix)
{
    // Decided once per block, which keeps the test out of the sample loop.
    if (monoInput)
        renderKernel<M, Twelve, true>(inputs, outputs, start, length, mix);
    else
        renderKernel<M, Twelve, false>(inputs, outputs, start, length, mix);
}

template <typename K>
bool VorOtaFilter::Voice<K>::render(float** inputs, float** outputs, int start, int length)
{
    const int mode =
        getNumModulationValues() > kModeParameter ? Controls::modeIndex(getModulationValue(kModeParameter), kNumModes) : 0;
    // Tested before the length, so a bad mode ends the voice even on an empty block.
    if (mode < K::LowPass || mode > K::BandPass)
        return false;
    if (length <= 0)
        return true;
    // Held for the whole block; a voice without modulation values passes the dry signal.
    const float mix = getNumModulationValues() > kDryWetParameter ? getModulationValue(kDryWetParameter) : 0.0f;
    // Packs mode and slope into 0 … 5: high-pass at 12 dB is 1 × 2 + 1 = 3. The range test above
    // leaves only 5, band-pass at 12 dB, for the default branch.
    switch (mode * 2 + (is12dB ? 1 : 0)) {
    case 0:
        renderFamily<K::LowPass, false>(inputs, outputs, start, length, mix);
        break;
    case 1:
        renderFamily<K::LowPass, true>(inputs, outputs, start, length, mix);
        break;
    case 2:
        renderFamily<K::HighPass, false>(inputs, outputs, start, length, mix);
        break;
    case 3:
        renderFamily<K::HighPass, true>(inputs, outputs, start, length, mix);
        break;
    case 4:
        renderFamily<K::BandPass, false>(inputs, outputs, start, length, mix);
        break;
    default:
        renderFamily<K::BandPass, true>(inputs, outputs, start, length, mix);
        break;
    }
    return true;
}

// The member templates are defined in this source file, so these lines make them available to
// other sources that use a voice type. Keep the list in step with the six choices in
// createVoiceManager.
template class VorOtaFilter::Voice<Vudarar::Dsp::DualSvfWithFeedback<float, 1, true>>;
template class VorOtaFilter::Voice<Vudarar::Dsp::DualSvfWithFeedback<float, 1, false>>;
template class VorOtaFilter::Voice<Vudarar::Dsp::DualSvfWithFeedback<float, 2, true>>;
template class VorOtaFilter::Voice<Vudarar::Dsp::DualSvfWithFeedback<float, 2, false>>;
template class VorOtaFilter::Voice<Vudarar::Dsp::DualSvfWithFeedback<float, 4, true>>;
template class VorOtaFilter::Voice<Vudarar::Dsp::DualSvfWithFeedback<float, 4, false>>;

} // namespace Vor::Filter
