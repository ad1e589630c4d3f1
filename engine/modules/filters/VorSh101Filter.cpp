/*
 * Renders a stereo filter voice whose cutoff, resonance and 12 dB blend glide to their targets,
 * and supplies its parameter rows, settings and impulse response. The oversampling and
 * approximation settings are template arguments of the voice, chosen when the voice manager is
 * created, so a change to them needs a new manager. setParameter sets the glide targets and render
 * moves towards them sample by sample, while clear, trigger and global modulations take the
 * smoothing times from the settings and jump straight to the targets.
 */
#include "engine/modules/filters/VorSh101Filter.h"

#include "framework/events/ParameterFormatters.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/SharedRandom.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor::Filter {
namespace {

namespace Controls = FilterControls;
using Vudarar::Dsp::Float2;


namespace VorSh101FilterHelpers {
bool isOwnIndex(int index)
{
    return index >= VorSh101Filter::kCutoffParameter && index < VorSh101Filter::kNumParameters;
}

template <int N, bool Approx>
std::unique_ptr<Vudarar::IVoiceManager> managerOf(VorSh101Filter* module)
{
    return std::make_unique<Vudarar::VoiceManager<VorSh101Filter::Voice<VorSh101Filter::Kernel<N, Approx>>>>(
        module, module->getNumOutputs(), module->getVoicePoolSize());
}
} // namespace VorSh101FilterHelpers


} // namespace

// ---- Module

VorSh101Filter::VorSh101Filter(IVorInstrument* instrument, const std::string& uid)
    : VorFilter(instrument, uid), sh101Settings(std::make_unique<VorSh101FilterSettings>())
{
    settings = sh101Settings.get();
    resizeParameters(kNumParameters);
}

// The base destructor runs after sh101Settings has been destroyed, so the base's pointer to it is
// cleared first.
VorSh101Filter::~VorSh101Filter() { settings = nullptr; }

float VorSh101Filter::cutoffFrequency(float value) const
{
    return Controls::noteFrequency(Controls::kCutoffNotes * value + sh101Settings->cutoffOffset);
}

const VorParameterTable& VorSh101Filter::getParameterTable()
{
    using Table = VorParameterTable;
    // One table serves all modules, yet the cutoff's text, range and normalisation depend on each
    // module's offset setting, so the row names member functions.
    static constexpr VorParameterRow kRows[] = {
        row("Cutoff")
            .byDefault(kDefaultCutoff)
            .shownBy(&Table::member<VorSh101Filter, &VorSh101Filter::cutoffText>)
            .rangedBy(&Table::memberRange<VorSh101Filter, &VorSh101Filter::cutoffRange>)
            .normalizedBy(&Table::memberNormalize<VorSh101Filter, &VorSh101Filter::normalizedCutoff>),
        row("Rez").byDefault(kDefaultRez),
        row("12dB").byDefault(kDefaultTwelveDb),
    };
    static_assert(std::size(kRows) == kNumParameters - kCutoffParameter, "a row per parameter after the base's");
    static constexpr Table kTable(kCutoffParameter, kRows);
    return kTable;
}

std::string VorSh101Filter::cutoffText(int, float value) { return Vudarar::formatFrequency(cutoffFrequency(value)); }

std::pair<float, float> VorSh101Filter::cutoffRange(int) { return { cutoffFrequency(0.0f), cutoffFrequency(1.0f) }; }

float VorSh101Filter::normalizedCutoff(int, float value)
{
    // Inverse of cutoffFrequency: with offset 12, note 75.5 gives (75.5 − 12) / 127 = 0.5. Not
    // clamped, so a frequency outside cutoffRange gives a value outside 0 … 1.
    return (Controls::noteOfFrequency(value) - sh101Settings->cutoffOffset) / Controls::kCutoffNotes;
}

std::unique_ptr<Vudarar::IVoiceManager> VorSh101Filter::createVoiceManager()
{
    using namespace VorSh101FilterHelpers;
    const bool polynomial = sh101Settings->cutoffApproximation;
    // Settings 0, 1 and 2 select kernels with N = 1, 2 and 4; a value below 0 counts as 0.
    switch (std::clamp<std::int64_t>(sh101Settings->oversample, 0, VorSh101FilterSettings::kMaxOversample)) {
    case 0:
        return polynomial ? managerOf<1, true>(this) : managerOf<1, false>(this);
    case 1:
        return polynomial ? managerOf<2, true>(this) : managerOf<2, false>(this);
    default:
        return polynomial ? managerOf<4, true>(this) : managerOf<4, false>(this);
    }
}

const VorPluginInfo* VorSh101Filter::getPluginInfo() { return builtInRecord<VorSh101Filter>(); }

bool VorSh101Filter::changesResponse(int index) { return VorSh101FilterHelpers::isOwnIndex(index); }

void VorSh101Filter::computeImpulseResponse(float* samples)
{
    // The display kernel has its own step count and no approximation, so the curve does not depend
    // on those two settings. No noise is added either, which makes the result repeatable.
    Kernel<kDisplaySteps, false> kernel;
    kernel.setCoefficients(cutoffFrequency(getParameter(kCutoffParameter)) * getSamplePeriod(),
                           getParameter(kRezParameter));
    float input = kDisplayImpulse;
    for (std::size_t i = 0; i < kImpulseResponseLength; ++i) {
        samples[i] = kernel.process(Float2 { input, input }, 0.0f)[0] * kDisplayGain;
        input = 0.0f;
    }
}

// ---- Settings

namespace {

using Sh101FilterTable = Vudarar::SettingsTable<VorSh101Filter::VorSh101FilterSettings>;

// A time that is negative, not finite or beyond a float would give a pole at or above 1: it
// reads as no glide (PositiveOrZero), where the shared time rule would keep or hold it.
const Sh101FilterTable& sh101FilterTable()
{
    using S = VorSh101Filter::VorSh101FilterSettings;
    using namespace Vudarar;
    static const Sh101FilterTable table = {
        Sh101FilterTable::integer(S::kOversampleKey, &S::oversample, S::kDefaultOversample, IntegerRule::Exact),
        Sh101FilterTable::flag(S::kCutoffApproximationKey, &S::cutoffApproximation, true),
        Sh101FilterTable::number(S::kCutoffOffsetKey, &S::cutoffOffset, S::kDefaultCutoffOffset, NumberRule::FloatRange),
        Sh101FilterTable::number(S::kCutoffSmoothingTimeKey, &S::cutoffSmoothingTimeMs, S::kDefaultCutoffSmoothingMs,
                                 NumberRule::PositiveOrZero),
        Sh101FilterTable::number(S::kRezSmoothingTimeKey, &S::rezSmoothingTimeMs, S::kDefaultRezSmoothingMs,
                                 NumberRule::PositiveOrZero),
        Sh101FilterTable::number(S::kXfadeSmoothingTimeKey, &S::xfadeSmoothingTimeMs, S::kDefaultXfadeSmoothingMs,
                                 NumberRule::PositiveOrZero),
    };
    return table;
}

} // namespace

void VorSh101Filter::VorSh101FilterSettings::getState(picojson::value& value) { sh101FilterTable().write(*this, value); }

bool VorSh101Filter::VorSh101FilterSettings::setState(const picojson::value& value)
{
    // Reset first, so a setting that read leaves alone ends at its default instead of keeping its
    // former value.
    resetToDefaults();
    sh101FilterTable().read(*this, value);
    oversample = std::clamp<std::int64_t>(oversample, 0, kMaxOversample);
    return true;
}

void VorSh101Filter::VorSh101FilterSettings::resetToDefaults() { sh101FilterTable().reset(*this); }

// ---- Voice

template <typename K>
VorSh101Filter::Voice<K>::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner)
{
}

template <typename K>
void VorSh101Filter::Voice<K>::setParameter(int index, float value)
{
    switch (index) {
    case kCutoffParameter:
        // Kept in cycles per sample: 1000 Hz at 48 kHz is about 0.0208. The sample period is
        // already in the target, so it fits just the rate at which it was set.
        cutoffSmoother.setTarget(sh101().cutoffFrequency(value) * sh101().getSamplePeriod());
        break;
    case kRezParameter:
        rezSmoother.setTarget(value * kRezScale);
        noiseAmount = value * kNoisePerRez;
        break;
    case kTwelveDbParameter:
        blendSmoother.setTarget(value);
        // A zero coefficient stands for no glide, so the blend takes the new value at once.
        if (blendSmoother.coefficient == 0.0f)
            blendSmoother.jump();
        break;
    default:
        break;
    }
}

template <typename K>
void VorSh101Filter::Voice<K>::refresh()
{
    const VorSh101FilterSettings& s = sh101().getSh101Settings();
    const float rate = sh101().getSampleRate();
    // Read here and not at each render, so a changed smoothing time is heard from the next clear,
    // trigger or global modulation on.
    cutoffSmoother.coefficient = Controls::glideCoefficient(s.cutoffSmoothingTimeMs, rate);
    rezSmoother.coefficient = Controls::glideCoefficient(s.rezSmoothingTimeMs, rate);
    blendSmoother.coefficient = Controls::glideCoefficient(s.xfadeSmoothingTimeMs, rate);
    cutoffSmoother.jump();
    rezSmoother.jump();
    blendSmoother.jump();
    // Needed because renderSpan<false> does not touch the coefficients: while cutoff and resonance
    // stay settled, whatever was set here remains in use.
    filter.setCoefficients(cutoffSmoother.target, rezSmoother.target);
}

template <typename K>
void VorSh101Filter::Voice<K>::clear()
{
    filter.reset();
    refresh();
}

template <typename K>
void VorSh101Filter::Voice<K>::applyGlobalModulations()
{
    VorPlugin::VorVoice::applyGlobalModulations();
    refresh();
}

template <typename K>
void VorSh101Filter::Voice<K>::trigger()
{
    VorPlugin::VorVoice::trigger();
    // After the base call, so that targets it may set are jumped to as well. Unlike clear, this
    // does not reset the filter's state.
    refresh();
}

template <typename K>
template <bool Gliding>
void VorSh101Filter::Voice<K>::renderSpan(float** inputs, float** outputs, int start, int length, float mix)
{
    const float* in0 = inputs[0] + start;
    const float* in1 = inputs[1] + start;
    float* out0 = outputs[0] + start;
    float* out1 = outputs[1] + start;
    const bool cutoffGliding = !cutoffSmoother.settled;
    const bool rezGliding = !rezSmoother.settled;
    const bool blendGliding = !blendSmoother.settled;
    for (int j = 0; j < length; ++j) {
        if constexpr (Gliding) {
            if (cutoffGliding)
                cutoffSmoother.glide();
            if (rezGliding)
                rezSmoother.glide();
            filter.setCoefficients(cutoffSmoother.current, rezSmoother.current);
        }
        // Drawn for each sample whatever the amount, so the shared generator moves on by length
        // values per call.
        const float noise = Vudarar::sharedRandomState.next() * noiseAmount;
        // Adding and subtracting the constant rounds inputs far smaller than it to exactly zero,
        // which keeps tiny values out of the filter. It relies on the compiler keeping the order
        // of the float operations.
        const Float2 in { (in0[j] + kInputFlush) - kInputFlush, (in1[j] + kInputFlush) - kInputFlush };
        float m = blendSmoother.target;
        if (blendGliding) {
            blendSmoother.glide();
            m = blendSmoother.current;
        }
        // Noise is added after the input gain, so its level does not depend on that gain; both
        // channels get the same value.
        const Float2 y = filter.process(in * kInputGain + noise, m) * kOutputGain;
        const Float2 out = in + (y - in) * mix;
        out0[j] = out[0];
        out1[j] = out[1];
    }
    if (cutoffGliding)
        cutoffSmoother.settle();
    if (rezGliding)
        rezSmoother.settle();
    if (blendGliding)
        blendSmoother.settle();
}

template <typename K>
bool VorSh101Filter::Voice<K>::render(float** inputs, float** outputs, int start, int length)
{
    if (length <= 0)
        return true;
    const float mix = getNumModulationValues() > kDryWetParameter ? getModulationValue(kDryWetParameter) : 0.0f;
    // The blend is not asked for: it goes to process with each sample and needs no new
    // coefficients, so it can glide in either span.
    if (cutoffSmoother.settled && rezSmoother.settled)
        renderSpan<false>(inputs, outputs, start, length, mix);
    else
        renderSpan<true>(inputs, outputs, start, length, mix);
    return true;
}

// One instantiation for each pair createVoiceManager can choose: three step counts, each with and
// without the approximation.
template class VorSh101Filter::Voice<VorSh101Filter::Kernel<1, true>>;
template class VorSh101Filter::Voice<VorSh101Filter::Kernel<1, false>>;
template class VorSh101Filter::Voice<VorSh101Filter::Kernel<2, true>>;
template class VorSh101Filter::Voice<VorSh101Filter::Kernel<2, false>>;
template class VorSh101Filter::Voice<VorSh101Filter::Kernel<4, true>>;
template class VorSh101Filter::Voice<VorSh101Filter::Kernel<4, false>>;

} // namespace Vor::Filter
