/*
 * Renders a stereo filter kernel per voice, written once as a template over a traits type and
 * instantiated for five members. Cutoff and resonance changes store values and mark the
 * coefficients dirty; the next render recomputes them, runs the kernel step compiled for the
 * current mode and switch, and mixes in the dry input. Voices that agree in mode and switch can be
 * rendered together: their kernel fields are loaded into vector lanes and the states written back
 * afterwards. Both paths check the state after each span and restore dry samples where the output
 * diverged.
 */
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

constexpr const char* kSemOn = "ON";
constexpr const char* kSemOff = "OFF";

// The same strict comparison as the voice's switch, so text and sound agree; a value equal to the
// threshold reads as off.
std::string ruvazeSemText(float value) { return value > VorPlugin::kSwitchThreshold ? kSemOn : kSemOff; }

// The filter's own rows, one per parameter after the base's, from the member's layout: the
// cutoff, then the resonance, bass compensation and SEM switch the member has, then the mode.
template <typename Traits>
constexpr VorParameterRow ruvazeRowOf(int index)
{
    using Filter = VorRuvazeFilter<Traits>;
    if (index == Filter::kCutoffParameter)
        return row("Cutoff").byDefault(Filter::kDefaultCutoff).shownAs(&Filter::cutoffText);
    if (index == Filter::kRezParameter)
        return row("Rez");
    if (index == Filter::kBassCompParameter)
        return row("Bass Comp");
    if (index == Filter::kSemParameter)
        return row("SEM").shownAs(&ruvazeSemText);
    // Taken by whatever index is left, so a layout must have no gap between cutoff and mode: an
    // unassigned index would get a second Output row. The −1 of a missing parameter matches
    // nothing, because the indexes passed in start at the cutoff.
    return row("Output").choices(Traits::kModeNames, &Filter::modeChoice);
}

template <std::size_t N>
struct RuvazeRows {
    VorParameterRow rows[N];
};

template <typename Traits, std::size_t... I>
constexpr RuvazeRows<sizeof...(I)> ruvazeRowsOf(std::index_sequence<I...>)
{
    return { { ruvazeRowOf<Traits>(VorRuvazeFilter<Traits>::kCutoffParameter + static_cast<int>(I))... } };
}

// Calls f(integral_constant<int, M>, integral_constant<bool, Sem>) for the mode and switch
// given at run time; false (and nothing called) for a mode outside 0 … N − 1.
template <int N, bool WithSem, typename F, int... M>
bool withModeOf(int mode, bool sem, F&& f, std::integer_sequence<int, M...>)
{
    // A plain if, so f has to compile with true_type even for members without the switch, where
    // this branch does not run. The fold stops at the first match: for mode 2 of 4 it tests 0 and
    // 1, calls f at 2 and skips 3.
    if (WithSem && sem)
        return ((mode == M ? (f(std::integral_constant<int, M> {}, std::true_type {}), true) : false) || ...);
    return ((mode == M ? (f(std::integral_constant<int, M> {}, std::false_type {}), true) : false) || ...);
}

// `count` samples of the first Q quads of lanes: each lane's wet output mixed with its dry input.
template <int M, bool Sem, int Q, typename GroupKernel, int kQuads, int kChannels, int kSpan>
void stepLanes(GroupKernel (&kernels)[kQuads][kChannels], const Vudarar::Dsp::Float4 (&mixes)[kQuads],
               const Vudarar::Dsp::Float4 (&dry)[kQuads][kChannels][kSpan],
               Vudarar::Dsp::Float4 (&wet)[kQuads][kChannels][kSpan], int count)
{
    // Stepping works on copies, because writes through wet might otherwise alias the caller's
    // kernels and force the states out to memory at each sample.
    GroupKernel local[Q][kChannels];
    for (int q = 0; q < Q; ++q)
        for (int c = 0; c < kChannels; ++c)
            local[q][c] = kernels[q][c];
    for (int j = 0; j < count; ++j) {
        // Unrolled, so that every kernel's states stay in registers.
#pragma GCC unroll 4
        for (int q = 0; q < Q; ++q) {
#pragma GCC unroll 2
            for (int c = 0; c < kChannels; ++c) {
                const Vudarar::Dsp::Float4 x = dry[q][c][j];
                const Vudarar::Dsp::Float4 y = local[q][c].template step<M, Sem>(x);
                // Mix 0 gives the dry sample and 1 the wet one; with x = 0.5, y = 0.1 and mix 0.25
                // the result is 0.5 + 0.25 * (−0.4) = 0.4.
                wet[q][c][j] = x + mixes[q] * (y - x);
            }
        }
    }
    for (int q = 0; q < Q; ++q)
        for (int c = 0; c < kChannels; ++c)
            kernels[q][c] = local[q][c];
}

template <int N, bool WithSem, typename F>
bool withMode(std::int64_t mode, bool sem, F&& f)
{
    // Tested at 64 bits before the cast: 4294967296 would narrow to 0 and run the first mode.
    if (mode < 0 || mode >= N)
        return false;
    return withModeOf<N, WithSem>(static_cast<int>(mode), sem, std::forward<F>(f), std::make_integer_sequence<int, N> {});
}

template <typename Kernel>
void setBassComp(Kernel& kernel, float value)
{
    // The other kernels drop the assignment at compile time and so need no bassComp field. A new
    // kernel with this control has to be named here, or setting its parameter does nothing.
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
const VorParameterTable& VorRuvazeFilter<Traits>::getParameterTable()
{
    static constexpr auto kRows = ruvazeRowsOf<Traits>(std::make_index_sequence<kNumParameters - kCutoffParameter> {});
    static constexpr VorParameterTable kTable(kCutoffParameter, kRows.rows);
    return kTable;
}

template <typename Traits>
std::string VorRuvazeFilter<Traits>::cutoffText(float value)
{
    return Vudarar::formatFrequency(cutoffFrequency(value));
}

template <typename Traits>
int VorRuvazeFilter<Traits>::modeChoice(float value)
{
    return Controls::displayModeIndex(value, kNumModes);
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
    // A member without resonance gets 1, the value its voices start with and keep. Otherwise a
    // value of 0.5 gives 9 * 0.5 + 1 = 5.5.
    const float resonance = kRezParameter >= 0 ? resonanceOf(getParameter(kRezParameter)) : kMinResonance;
    if constexpr (kBassCompParameter >= 0)
        setBassComp(kernel, getParameter(kBassCompParameter));
    const bool sem = kSemParameter >= 0 && getParameter(kSemParameter) > kSwitchThreshold;
    kernel.updateCoefficients(cutoff, resonance);
    // The dry/wet mix is left out, so this is the response of the wet path alone. The constants m
    // and s arrive as types, which lets m() and s() serve as template arguments.
    const bool known = withMode<kNumModes, (kSemParameter >= 0)>(modeOf(getParameter(kModeParameter)), sem,
                                                                  [&](auto m, auto s) {
                                                                      Pair x { 1.0f, 1.0f };
                                                                      for (std::size_t i = 0; i < kImpulseResponseLength; ++i) {
                                                                          samples[i] = kernel.template step<m(), s()>(x)[0];
                                                                          x = Pair {};
                                                                      }
                                                                  });
    // Nothing was written for an unknown mode, so without this the caller would read whatever the
    // buffer held before.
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
    // Values are stored here and the coefficients computed at the next render, so several changes
    // in between cost one computation. The branches of missing parameters compare with −1 and do
    // not match a real index.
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
    // Compared before the new rate is stored; afterwards the two would be equal and coefficients
    // of the old rate would stay in use.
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
        // The last span may be short: a length of 150 runs as 64, 64 and 22 samples.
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
        // Written as not less-or-equal, so that NaN, for which the comparison is false, is
        // replaced too. Samples still in range are kept, and each channel is judged by itself.
        for (int j = 0; j < count; ++j) {
            if (!(std::fabs(out0[from + j]) <= RuvazeConfig::kDivergedMagnitude))
                out0[from + j] = dry0[j];
            if (!(std::fabs(out1[from + j]) <= RuvazeConfig::kDivergedMagnitude))
                out1[from + j] = dry1[j];
        }
    }
    // Without this the next call would start again from the states this one began with.
    kernel = k;
}

template <typename Traits>
void VorRuvazeFilter<Traits>::Voice::refreshCoefficients()
{
    if (coefficientsDirty) {
        if (kernel.updateCoefficients(cutoff, resonance))
            ++coefficientUpdates;
        coefficientsDirty = false;
    }
}

template <typename Traits>
bool VorRuvazeFilter<Traits>::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // Comes before the length test, so an empty call still takes up changed values, as it does in
    // a group.
    refreshCoefficients();
    if (length <= 0)
        return true;
    const float mix = dryWetMix();
    withMode<kNumModes, (kSemParameter >= 0)>(mode, saturationOn, [&](auto m, auto s) {
        renderMode<m(), s()>(inputs, outputs, start, length, mix);
    });
    return true;
}

// ---- Voice groups

template <typename Traits>
bool VorRuvazeFilter<Traits>::renderVoiceGroup(VoiceGroup& group, int start, int length)
{
    // Each refusal comes before any voice or buffer is changed, so after false the caller can
    // still render the voices one by one.
    if (group.count < 2 || group.count > VoiceGroup::kMaxVoices)
        return false;
    auto* lead = static_cast<Voice*>(group.voices[0]);
    // Mode and switch select the compiled step and must match across the lanes; cutoff, resonance
    // and mix may differ, since each lane carries its own. The casts need every voice in the group
    // to be a Voice of this same instantiation.
    for (int v = 1; v < group.count; ++v) {
        const auto* voice = static_cast<const Voice*>(group.voices[v]);
        if (voice->mode != lead->mode || voice->saturationOn != lead->saturationOn)
            return false;
    }
    // Has to run before renderGroupMode copies the kernel fields, or the lanes would work with old
    // coefficients.
    for (int v = 0; v < group.count; ++v)
        static_cast<Voice*>(group.voices[v])->refreshCoefficients();
    if (length <= 0)
        return true;
    // A mode outside the list leaves the buffers untouched, as each voice's render does.
    withMode<kNumModes, (kSemParameter >= 0)>(lead->mode, lead->saturationOn, [&](auto m, auto s) {
        renderGroupMode<m(), s()>(group, start, length);
    });
    return true;
}

// Two channels of up to sixteen voices: up to eight vectors of lanes stepped side by side, so
// the samples of one voice's chain wait on each other while the others' run.
template <typename Traits>
template <int M, bool Sem>
void VorRuvazeFilter<Traits>::renderGroupMode(VoiceGroup& group, int start, int length)
{
    using Vudarar::Dsp::Float4;
    using Vudarar::Dsp::Int4;
    using GroupKernel = typename Traits::template KernelOf<Float4, Float4>;
    constexpr int kLanes = VoiceGroup::kLanes;
    constexpr int kQuads = VoiceGroup::kMaxVoices / kLanes;
    constexpr int kCheckSpan = Voice::kCheckSpan;
    // Rounded up: with 4 lanes, 5 voices need (5 + 3) / 4 = 2 quads, the second with one lane in
    // use.
    const int quads = (group.count + kLanes - 1) / kLanes;

    GroupKernel kernels[kQuads][kNumChannels];
    Float4 mixes[kQuads] {};
    for (int q = 0; q < quads; ++q) {
        for (int l = 0; l < group.lanesFrom(q * kLanes); ++l) {
            auto* voice = static_cast<Voice*>(group.voices[q * kLanes + l]);
            mixes[q][l] = voice->dryWetMix();
            // A voice's kernel holds some fields once and others as a pair of channels. The single
            // ones are copied to both channel kernels, and of a pair, element c goes to kernel c.
            // Voice 6 sits in quad 1, lane 2.
            for (int c = 0; c < kNumChannels; ++c)
                kernels[q][c].pairFields(
                    voice->kernel, [l](Float4& mine, float& theirs) { mine[l] = theirs; },
                    [l, c](Float4& mine, Pair& theirs) { mine[l] = theirs[c]; });
        }
    }

    Float4 dry[kQuads][kNumChannels][kCheckSpan];
    Float4 wet[kQuads][kNumChannels][kCheckSpan];
    for (int from = 0; from < length; from += kCheckSpan) {
        const int count = std::min(kCheckSpan, length - from);
        for (int q = 0; q < quads; ++q)
            for (int c = 0; c < kNumChannels; ++c)
                group.gather(q * kLanes, c, start + from, count, dry[q][c]);
        static_assert(kQuads == 4, "one case per count of quads");
        switch (quads) {
        case 1: stepLanes<M, Sem, 1>(kernels, mixes, dry, wet, count); break;
        case 2: stepLanes<M, Sem, 2>(kernels, mixes, dry, wet, count); break;
        case 3: stepLanes<M, Sem, 3>(kernels, mixes, dry, wet, count); break;
        default: stepLanes<M, Sem, 4>(kernels, mixes, dry, wet, count); break;
        }
        // Scattered before the check: the repair edits the voices' buffers directly, and a later
        // scatter would put the bad samples back.
        for (int q = 0; q < quads; ++q)
            for (int c = 0; c < kNumChannels; ++c)
                group.scatter(q * kLanes, c, start + from, count, wet[q][c]);

        // A voice whose state diverged in either channel starts again from silence and its
        // samples out of range fall back to the dry input, as its own render does.
        for (int q = 0; q < quads; ++q) {
            // Starts with all bits set; each state field clears the lanes that fail, so one bad
            // field in either channel marks the voice. The kernel is passed twice merely to visit
            // its own fields.
            Int4 sane = ~Int4 {};
            for (int c = 0; c < kNumChannels; ++c)
                kernels[q][c].pairFields(
                    kernels[q][c], [](Float4&, Float4&) {},
                    [&sane](Float4& mine, Float4&) { sane &= saneLanes(mine); });
            for (int l = 0; l < group.lanesFrom(q * kLanes); ++l) {
                if (sane[l] != 0)
                    continue;
                auto* voice = static_cast<Voice*>(group.voices[q * kLanes + l]);
                ++voice->divergenceResets;
                float** buffers = group.buffers[q * kLanes + l];
                for (int c = 0; c < kNumChannels; ++c) {
                    // Clears lane l alone, so the other voices of the quad keep their states. This
                    // runs for both channels even if one diverged.
                    kernels[q][c].pairFields(
                        kernels[q][c], [](Float4&, Float4&) {}, [l](Float4& mine, Float4&) { mine[l] = 0.0f; });
                    float* out = buffers[c] + start + from;
                    for (int j = 0; j < count; ++j)
                        if (!(std::fabs(out[j]) <= RuvazeConfig::kDivergedMagnitude))
                            out[j] = dry[q][c][j][l];
                }
            }
        }
    }

    for (int q = 0; q < quads; ++q) {
        for (int l = 0; l < group.lanesFrom(q * kLanes); ++l) {
            auto* voice = static_cast<Voice*>(group.voices[q * kLanes + l]);
            // Just the paired fields return; the voice still holds the single ones that were
            // loaded from it.
            for (int c = 0; c < kNumChannels; ++c)
                kernels[q][c].pairFields(
                    voice->kernel, [](Float4&, float&) {}, [l, c](Float4& mine, Pair& theirs) { theirs[c] = mine[l]; });
        }
    }
}

// The header declares these as extern templates and the definitions live in this file, so a new
// member needs a line in both places.
template class VorRuvazeFilter<Va1Traits>;
template class VorRuvazeFilter<Korg35Traits>;
template class VorRuvazeFilter<DizizTraits>;
template class VorRuvazeFilter<SvfTraits>;
template class VorRuvazeFilter<DiodeTraits>;

} // namespace Vor::Filter
