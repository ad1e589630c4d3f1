#include "engine/modules/filters/VorRuvazeFilter.h"

#include "engine/modules/filters/FilterControls.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace Vor::Filter {
namespace {

namespace Controls = FilterControls;

constexpr const char* kCutoffName = "Cutoff";
constexpr const char* kRezName = "Rez";
constexpr const char* kBassCompName = "Bass Comp";
constexpr const char* kSemName = "SEM";
constexpr const char* kModeName = "Output";
constexpr const char* kSemOn = "ON";
constexpr const char* kSemOff = "OFF";

// Calls f(integral_constant<int, M>, integral_constant<bool, Sem>) for the mode and switch
// given at run time; false (and nothing called) for a mode outside 0 … N − 1.
template <int N, bool WithSem, typename F, int... M>
bool withModeOf(int mode, bool sem, F&& f, std::integer_sequence<int, M...>)
{
    if (WithSem && sem)
        return ((mode == M ? (f(std::integral_constant<int, M> {}, std::true_type {}), true) : false) || ...);
    return ((mode == M ? (f(std::integral_constant<int, M> {}, std::false_type {}), true) : false) || ...);
}

template <int N, bool WithSem, typename F>
bool withMode(std::int64_t mode, bool sem, F&& f)
{
    if (mode < 0 || mode >= N)
        return false;
    return withModeOf<N, WithSem>(static_cast<int>(mode), sem, std::forward<F>(f), std::make_integer_sequence<int, N> {});
}

template <typename Kernel>
void setBassComp(Kernel& kernel, float value)
{
    if constexpr (std::is_same_v<Kernel, DizizLadderCore> || std::is_same_v<Kernel, DiodeLadderCore>)
        kernel.bassComp = value;
}

} // namespace

// ---- Module

template <typename Traits>
VorRuvazeFilter<Traits>::VorRuvazeFilter(IVorInstrument* instrument, const std::string& uid)
    : VorFilter(instrument, uid)
{
    resizeParameters(kNumParameters);
}

template <typename Traits>
float VorRuvazeFilter<Traits>::cutoffFrequency(float value)
{
    return Controls::noteFrequency(Controls::kCutoffNotes * value);
}

template <typename Traits>
int VorRuvazeFilter<Traits>::modeOf(float value)
{
    return Controls::modeIndex(value, kNumModes);
}

template <typename Traits>
std::string VorRuvazeFilter<Traits>::getParameterName(int index)
{
    if (index == kCutoffParameter)
        return kCutoffName;
    if (index == kRezParameter)
        return kRezName;
    if (index == kBassCompParameter)
        return kBassCompName;
    if (index == kSemParameter)
        return kSemName;
    if (index == kModeParameter)
        return kModeName;
    return VorFilter::getParameterName(index);
}

template <typename Traits>
float VorRuvazeFilter<Traits>::getParameterDefault(int index)
{
    if (index == kCutoffParameter)
        return kDefaultCutoff;
    if (index > kCutoffParameter && index < kNumParameters)
        return 0.0f;
    return VorFilter::getParameterDefault(index);
}

template <typename Traits>
std::string VorRuvazeFilter<Traits>::getParameterDisplay(int index, float value)
{
    if (index == kCutoffParameter)
        return Vudarar::formatFrequency(cutoffFrequency(value));
    if (index == kModeParameter)
        return Traits::kModeNames[Controls::displayModeIndex(value, kNumModes)];
    if (index == kSemParameter)
        return value > kSwitchThreshold ? kSemOn : kSemOff;
    return VorFilter::getParameterDisplay(index, value);
}

template <typename Traits>
std::unique_ptr<Vudarar::IVoiceManager> VorRuvazeFilter<Traits>::createVoiceManager()
{
    return this->template makeVoiceManager<Voice>();
}

template <typename Traits>
const VorPluginInfo* VorRuvazeFilter<Traits>::getPluginInfo() { return VorPlugin::builtInRecord<VorRuvazeFilter>(); }

template <typename Traits>
void VorRuvazeFilter<Traits>::computeImpulseResponse(float* samples)
{
    Kernel kernel;
    kernel.rate.setSampleRate(getSampleRate());
    kernel.clear();
    const float cutoff = cutoffFrequency(getParameter(kCutoffParameter));
    const float resonance = kRezParameter >= 0 ? resonanceOf(getParameter(kRezParameter)) : kMinResonance;
    if constexpr (kBassCompParameter >= 0)
        setBassComp(kernel, getParameter(kBassCompParameter));
    const bool sem = kSemParameter >= 0 && getParameter(kSemParameter) > kSwitchThreshold;
    kernel.updateCoefficients(cutoff, resonance);
    const bool known = withMode<kNumModes, (kSemParameter >= 0)>(modeOf(getParameter(kModeParameter)), sem,
                                                                  [&](auto m, auto s) {
                                                                      Pair x { 1.0f, 1.0f };
                                                                      for (std::size_t i = 0; i < kImpulseResponseLength; ++i) {
                                                                          samples[i] = kernel.template step<m(), s()>(x)[0];
                                                                          x = Pair {};
                                                                      }
                                                                  });
    if (!known)
        std::fill(samples, samples + kImpulseResponseLength, 0.0f);
}

// ---- Voice

template <typename Traits>
VorRuvazeFilter<Traits>::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner)
{
}

template <typename Traits>
void VorRuvazeFilter<Traits>::Voice::setParameter(int index, float value)
{
    if (index == kCutoffParameter) {
        cutoff = cutoffFrequency(value);
        coefficientsDirty = true;
    } else if (index == kRezParameter) {
        resonance = resonanceOf(value);
        coefficientsDirty = true;
    } else if (index == kBassCompParameter) {
        setBassComp(kernel, value);
    } else if (index == kSemParameter) {
        saturationOn = value > kSwitchThreshold;
    } else if (index == kModeParameter) {
        mode = modeOf(value);
    }
}

template <typename Traits>
void VorRuvazeFilter<Traits>::Voice::clear()
{
    const float rate = module->getSampleRate();
    if (rate != kernel.rate.sampleRate)
        coefficientsDirty = true;
    kernel.rate.setSampleRate(rate);
    kernel.clear();
}

template <typename Traits>
template <int M, bool Sem>
void VorRuvazeFilter<Traits>::Voice::renderMode(float** inputs, float** outputs, int start, int length, float mix)
{
    const float* in0 = inputs[0] + start;
    const float* in1 = inputs[1] + start;
    float* out0 = outputs[0] + start;
    float* out1 = outputs[1] + start;
    // The dry input of each span is kept, so a span whose state diverged can fall back to
    // it even when the buffers are shared.
    float dry0[kCheckSpan];
    float dry1[kCheckSpan];
    // A local copy, so the states stay in registers: the output buffers cannot alias it.
    Kernel k = kernel;
    for (int from = 0; from < length; from += kCheckSpan) {
        const int count = std::min(kCheckSpan, length - from);
        std::copy(in0 + from, in0 + from + count, dry0);
        std::copy(in1 + from, in1 + from + count, dry1);
        for (int j = 0; j < count; ++j) {
            const Pair x { dry0[j], dry1[j] };
            const Pair y = k.template step<M, Sem>(x);
            const Pair out = x + mix * (y - x);
            out0[from + j] = out[0];
            out1[from + j] = out[1];
        }
        if (k.isStateSane())
            continue;
        k.clear();
        ++divergenceResets;
        for (int j = 0; j < count; ++j) {
            if (!(std::fabs(out0[from + j]) <= RuvazeConfig::kDivergedMagnitude))
                out0[from + j] = dry0[j];
            if (!(std::fabs(out1[from + j]) <= RuvazeConfig::kDivergedMagnitude))
                out1[from + j] = dry1[j];
        }
    }
    kernel = k;
}

template <typename Traits>
bool VorRuvazeFilter<Traits>::Voice::render(float** inputs, float** outputs, int start, int length)
{
    if (coefficientsDirty) {
        if (kernel.updateCoefficients(cutoff, resonance))
            ++coefficientUpdates;
        coefficientsDirty = false;
    }
    if (length <= 0)
        return true;
    const float mix = getNumModulationValues() > kDryWetParameter ? getModulationValue(kDryWetParameter) : 0.0f;
    withMode<kNumModes, (kSemParameter >= 0)>(mode, saturationOn, [&](auto m, auto s) {
        renderMode<m(), s()>(inputs, outputs, start, length, mix);
    });
    return true;
}

template class VorRuvazeFilter<Va1Traits>;
template class VorRuvazeFilter<Korg35Traits>;
template class VorRuvazeFilter<DizizTraits>;
template class VorRuvazeFilter<SvfTraits>;
template class VorRuvazeFilter<DiodeTraits>;

} // namespace Vor::Filter
