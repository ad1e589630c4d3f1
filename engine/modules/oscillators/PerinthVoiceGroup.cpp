/*
 * Renders a span for a module's voices up to four at a time, one voice per vector lane, and leaves
 * the result in each voice's own buffer. renderAhead puts noise in the buffers, readies the
 * voices, groups them by kernel and runs the kernel on each group. The kernel copies the voices'
 * state into lanes, runs oscillators, decimators and both filters sample by sample, then copies
 * back what has moved. Oscillators work on four floats, the filters in double precision, so a
 * group is split there into two halves of two lanes. Noise has to be in the buffer first, since
 * each noise sample is read and then overwritten by the output.
 */
#include "engine/modules/oscillators/PerinthVoiceGroup.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/filters/PreciseTanh.h"

#include <array>

namespace Vor::Osc {
namespace {

using Vudarar::Dsp::Double2;
using Vudarar::Dsp::Float4;
using Vudarar::Dsp::Int4;
using Vudarar::Dsp::Long2;
using Group = PerinthOsc::VoiceGroup;
using Voice = PerinthOsc::Voice;
using Halves = std::array<Double2, Group::kHalves>;

// One smoother of every lane; a smoother settled in every lane gives its target all span.
struct LaneSmoother {
    Float4 coefficient;
    Float4 value;
    Float4 target;
    Int4 settled;
    // Set once per span: true when at least one lane is still gliding. It lets step() skip the
    // arithmetic when no lane needs it.
    bool moving;

    // Must run once per generator step, as the voice's own smoother does. With coefficient 0.9,
    // value 0 and target 1, the first step gives 1 + (0 − 1) × 0.9 = 0.1 and the second 0.19.
    Float4 step()
    {
        if (!moving)
            return target;
        const Float4 stepped = target + (value - target) * coefficient;
        // A settled lane beside a gliding one keeps its value and answers its target, so a voice
        // gets the same result whichever voices share its group.
        value = Vudarar::Dsp::blend(settled, value, stepped);
        return Vudarar::Dsp::blend(settled, target, stepped);
    }
};

// The state-variable filter of two lanes (one half of a group).
struct SvfHalf {
    // s1 and s2 are the state and move with each sample; the other members are coefficients that
    // stay fixed for the span.
    Double2 s1, s2, g, rho, alpha0, sigma;
    // A lane mask, all bits set where the voice's filter saturates, so that two voices with
    // different settings can share a half.
    Long2 saturate;
};

// The ladder of two lanes: four stages in the loop and the two matched stages whose low-pass
// Perinth reads (its voices always ask the ladder for its matched outputs).
struct LadderHalf {
    static constexpr int kStages = Ruvaze::VADizizFilter::kStages;
    static constexpr int kMatchedStages = 2;
    Double2 z[kStages];
    Double2 matched[kMatchedStages];
    Double2 scale[kStages];
    // inputGain is worked out once per span from the compensation and k, both constant while the
    // kernel runs.
    Double2 alpha, alpha0, k, inputGain;
};

// The group's voices lane by lane; lanes past the group's voices repeat its first voice.
struct Lanes {
    Voice* voice[Group::kLanes];

    template <typename Get>
    Float4 floats(Get get) const
    {
        Float4 v;
        for (int l = 0; l < Group::kLanes; ++l)
            v[l] = get(*voice[l]);
        return v;
    }
    // The lanes of half h as doubles.
    template <typename Get>
    Double2 half(int h, Get get) const
    {
        Double2 v;
        for (int l = 0; l < Group::kLanesPerHalf; ++l)
            v[l] = get(*voice[h * Group::kLanesPerHalf + l]);
        return v;
    }
    template <typename Get>
    Halves doubles(Get get) const
    {
        Halves v;
        for (int h = 0; h < Group::kHalves; ++h)
            v[static_cast<std::size_t>(h)] = half(h, get);
        return v;
    }
};

// Turns one oscillator of four separate voices into one state whose members each hold four lanes.
// The member pointer selects oscillator1 or oscillator2, so both use the same code.
PerinthOsc::OscillatorStateOf<Float4> gatherOscillator(const Lanes& lanes, PerinthOsc::OscillatorState Voice::*field)
{
    PerinthOsc::OscillatorStateOf<Float4> s;
    s.sawIncrement = lanes.floats([field](Voice& v) { return (v.*field).sawIncrement; });
    s.sawFeedback = lanes.floats([field](Voice& v) { return (v.*field).sawFeedback; });
    s.sawPhase = lanes.floats([field](Voice& v) { return (v.*field).sawPhase; });
    s.squareIncrement = lanes.floats([field](Voice& v) { return (v.*field).squareIncrement; });
    s.squareFeedback = lanes.floats([field](Voice& v) { return (v.*field).squareFeedback; });
    s.squarePhase = lanes.floats([field](Voice& v) { return (v.*field).squarePhase; });
    s.sineIncrement = lanes.floats([field](Voice& v) { return (v.*field).sineIncrement; });
    s.sinePhase = lanes.floats([field](Voice& v) { return (v.*field).sinePhase; });
    return s;
}

// The reverse of gatherOscillator for a single lane. A state member added to the oscillator has to
// appear in both, or it would be lost between spans.
void scatterOscillator(const PerinthOsc::OscillatorStateOf<Float4>& s, PerinthOsc::OscillatorState& o, int l)
{
    o.sawIncrement = s.sawIncrement[l];
    o.sawFeedback = s.sawFeedback[l];
    o.sawPhase = s.sawPhase[l];
    o.squareIncrement = s.squareIncrement[l];
    o.squareFeedback = s.squareFeedback[l];
    o.squarePhase = s.squarePhase[l];
    o.sineIncrement = s.sineIncrement[l];
    o.sinePhase = s.sinePhase[l];
}

using Decimator = Vudarar::Dsp::Halfband19Decimator<float>;
using LaneDecimator = Vudarar::Dsp::Halfband19Decimator<Float4>;

// Copies the complete filter history. A decimator started from zeros at each span would produce a
// jump at every span border.
LaneDecimator gatherDecimator(const Lanes& lanes, Decimator Voice::*field)
{
    LaneDecimator d;
    for (int i = 0; i < Decimator::kNumStates; ++i)
        d.setStateAt(i, lanes.floats([field, i](Voice& v) { return (v.*field).stateAt(i); }));
    return d;
}

void scatterDecimator(const LaneDecimator& d, Decimator& into, int l)
{
    for (int i = 0; i < Decimator::kNumStates; ++i)
        into.setStateAt(i, d.stateAt(i)[l]);
}

// Two lanes of a float vector as doubles: half h holds lanes 2h and 2h + 1.
Double2 halfOf(Float4 v, int h)
{
    const Vudarar::Dsp::Float2 pair =
        h == 0 ? __builtin_shufflevector(v, v, 0, 1) : __builtin_shufflevector(v, v, 2, 3);
    return __builtin_convertvector(pair, Double2);
}

// The two halves back in one float vector, each lane rounded as a double to float cast rounds.
Float4 floatsOfHalves(const Halves& halves)
{
    const Vudarar::Dsp::Float2 low = __builtin_convertvector(halves[0], Vudarar::Dsp::Float2);
    const Vudarar::Dsp::Float2 high = __builtin_convertvector(halves[1], Vudarar::Dsp::Float2);
    return __builtin_shufflevector(low, high, 0, 1, 2, 3);
}

// One one-pole stage of the ladder: the low-pass of x, the state moved on.
Double2 stageLowPass(Double2& z, Double2 alpha, Double2 x)
{
    const Double2 v = (x - z) * alpha;
    const Double2 lp = z + v;
    z = lp + v;
    return lp;
}

// One matched stage: its matched low-pass of x.
Double2 stageMatched(Double2& z, Double2 alpha, Double2 x)
{
    const Double2 v = (x - z) * alpha;
    const Double2 lp = z + v;
    const Double2 hp = x - lp;
    z = lp + v;
    return lp + alpha * hp;
}

} // namespace

// Called when the requester has no samples left. It fills `count` samples for it and for the other
// active voices that have none left either, so their later requests can be served from their
// buffers.
void PerinthOsc::VoiceGroup::renderAhead(Voice& requester, int count)
{
    struct Forming {
        Voice::Kernel kernel = nullptr;
        Voice* voices[kLanes] = {};
        int lanes = 0;
    };
    // Each slot collects voices that share one kernel, meaning the same shaper and oversampling
    // factor, because a kernel handles all its lanes alike.
    Forming forming[kNumKernels];
    // Runs a group, full or not, and marks its samples as ready. finishSpan comes after the kernel
    // because it judges how close the smoothers are from the values the kernel has just written
    // back.
    const auto flush = [count](Forming& f) {
        if (f.lanes == 0)
            return;
        f.kernel(f.voices, f.lanes, count);
        for (int l = 0; l < f.lanes; ++l) {
            f.voices[l]->renderedStart = 0;
            f.voices[l]->renderedEnd = count;
            f.voices[l]->finishSpan();
        }
        f.lanes = 0;
    };
    const auto add = [&](Voice& voice) {
        // This overwrites the voice's buffer from its start, so a voice may come here only when
        // nothing in it is still to be added.
        Vudarar::Dsp::NoiseSource::fill(voice.noise, voice.noiseColour, voice.rendered, count);
        // Must come before the kernel, which reads filter coefficients and smoother targets once
        // at its start; a change made later waits for the next span.
        voice.prepareSpan();
        for (Forming& f : forming) {
            if (f.lanes != 0 && f.kernel != voice.kernel)
                continue;
            f.kernel = voice.kernel;
            f.voices[f.lanes++] = &voice;
            // A full group is rendered at once, which frees its slot. With five voices alike, four
            // run together and the fifth takes the emptied slot and runs in the final flush.
            if (f.lanes == kLanes)
                flush(f);
            return;
        }
    };
    // The requester goes in without the checks applied to the others below, since its samples are
    // needed now.
    add(requester);
    requester.getOsc()->forEachActiveVoice([&](VorPlugin::VorVoice* active) {
        auto* voice = static_cast<Voice*>(active);
        // The requester is active too and, until its group is flushed, still looks empty, so
        // without the first test it would be added twice. Voices with samples left are passed over
        // because filling them again would destroy samples not yet added.
        if (voice == &requester || voice->renderedStart != voice->renderedEnd || voice->isStopRequested() ||
            voice->shouldSkipRendering())
            return;
        // What the layer voice does before it renders its oscillator.
        if (voice->pitchDirty) {
            // The new pitch has to be set before add(), so that the frequency smoothers have their
            // new target when the kernel copies them.
            voice->pitchDirty = false;
            voice->setPitch(voice->getNote(), voice->getKeytrackValue(voice->getNote()));
        }
        add(*voice);
    });
    // Renders the groups that never reached four voices. Empty slots return at once.
    for (Forming& f : forming)
        flush(f);
}

// One kernel per shaper and oversampling factor, so both choices are settled at compile time and
// cost no branches in the sample loop. `lanes` must be at least 1, as voice 0 also fills the
// unused lanes.
template <bool HighQuality, int Oversampling>
void PerinthOsc::VoiceGroup::render(Voice* const* voices, int lanes, int count)
{
    using namespace Vudarar::Dsp;
    // For two voices the lanes hold voices 0, 1, 0, 0. The repeats supply valid numbers for the
    // vector arithmetic, and their results are dropped because every write to a voice stops at
    // `lanes`.
    Lanes in;
    for (int l = 0; l < kLanes; ++l)
        in.voice[l] = voices[l < lanes ? l : 0];

    // ---- Per-span values of every lane, as the voice reads them.
    const Float4 depth = in.floats([](Voice& v) { return v.valueOr(kFmDepth, 0.0f) * Ysk::Z5M::DspMath::kPi; });
    // The flag travels as 1 or 0 and the comparison turns it into a lane mask, which blend needs.
    const Int4 linear = in.floats([](Voice& v) { return v.linearFm ? 1.0f : 0.0f; }) != splat(0.0f);
    // Each lane uses the modulation in one of two places: a linear voice shifts the phase read by
    // the shaper, any other voice shifts the increment. The unused depth is 0, so one formula
    // serves both kinds in a group.
    const Float4 phaseDepth = blend(linear, depth, splat(0.0f));
    const Float4 incrementDepth = blend(linear, splat(0.0f), depth);
    // Inversion is folded into the sign of the level: with the switch above 0.5, a level of 0.8
    // becomes −0.8. This affects the direct band-pass output, not the band-pass signal sent to the
    // ladder.
    const Halves bandLevel = in.doubles([](Voice& v) {
        return v.valueOr(kBandpassInvert, 0.0f) > kSwitchThreshold ? -v.valueOr(kBandpass1Out, 0.0f)
                                                                   : v.valueOr(kBandpass1Out, 0.0f);
    });
    const Float4 osc1Out = in.floats([](Voice& v) { return v.valueOr(kOsc1Out, 0.0f); });
    const Float4 osc2Out = in.floats([](Voice& v) { return v.valueOr(kOsc2Out, 0.0f); });
    const Float4 ringOut = in.floats([](Voice& v) { return v.valueOr(kRingModOut, 0.0f); });
    const Halves lowpass1Out = in.doubles([](Voice& v) { return v.valueOr(kLowpass1Out, 0.0f); });
    const Halves hipass1Out = in.doubles([](Voice& v) { return v.valueOr(kHipass1Out, 0.0f); });
    const Halves lowpass2Out = in.doubles([](Voice& v) { return v.valueOr(kLowpass2Out, 0.0f); });
    const Float4 sine1Out = in.floats([](Voice& v) { return v.valueOr(kPreFilterSine1, 0.0f); });
    const Float4 sine2Out = in.floats([](Voice& v) { return v.valueOr(kPreFilterSine2, 0.0f); });
    const Float4 ringDirect = in.floats([](Voice& v) { return v.valueOr(kPreFilterRingMod, 0.0f); });
    const Halves preMixIn = in.doubles([](Voice& v) { return v.valueOr(kFilter2PreMixIn, 0.0f); });
    const Halves bandIn = in.doubles([](Voice& v) { return v.valueOr(kFilter2BandPassIn, 0.0f); });
    const Halves notchIn = in.doubles([](Voice& v) { return v.valueOr(kFilter2NotchIn, 0.0f); });
    const Float4 noiseIn = in.floats([](Voice& v) { return v.valueOr(kPreFilterNoise, 0.0f); });
    const Float4 k = in.floats([](Voice& v) { return v.feedback; });
    const Float4 sawSign1 = in.floats([](Voice& v) { return v.sawSign1; });
    const Float4 sawSign2 = in.floats([](Voice& v) { return v.sawSign2; });

    // ---- State taken in.
    OscillatorStateOf<Float4> osc1 = gatherOscillator(in, &Voice::oscillator1);
    OscillatorStateOf<Float4> osc2 = gatherOscillator(in, &Voice::oscillator2);
    Float4 triangle1 = in.floats([](Voice& v) { return v.triangle1; });
    Float4 triangle2 = in.floats([](Voice& v) { return v.triangle2; });
    LaneSmoother smoothers[Voice::kNumSmoothers];
    for (int s = 0; s < Voice::kNumSmoothers; ++s) {
        LaneSmoother& m = smoothers[s];
        m.coefficient = in.floats([s](Voice& v) { return v.smoothers[s].coefficient; });
        m.value = in.floats([s](Voice& v) { return v.smoothers[s].value; });
        m.target = in.floats([s](Voice& v) { return v.smoothers[s].target; });
        m.settled = in.floats([s](Voice& v) { return v.smoothers[s].settled ? 1.0f : 0.0f; }) != splat(0.0f);
        // Judged once here and not updated in the loop; a lane that comes close to its target
        // during the span is snapped by finishSpan afterwards.
        m.moving = !PerinthGenerator::allLanes(m.settled);
    }
    Float4 output1[Oversampling];
    Float4 output2[Oversampling];
    // The last output2 of the previous span is needed at once: it modulates oscillator 1 in the
    // first step of this one.
    for (int s = 0; s < Oversampling; ++s) {
        output1[s] = in.floats([s](Voice& v) { return v.output1[s]; });
        output2[s] = in.floats([s](Voice& v) { return v.output2[s]; });
    }
    LaneDecimator decimator1First;
    LaneDecimator decimator1Second;
    LaneDecimator decimator2First;
    LaneDecimator decimator2Second;
    // The second-stage decimators take part only at factor 4, so lower factors leave their state
    // in the voice untouched.
    if constexpr (Oversampling > 1) {
        decimator1First = gatherDecimator(in, &Voice::decimator1First);
        decimator2First = gatherDecimator(in, &Voice::decimator2First);
    }
    if constexpr (Oversampling > 2) {
        decimator1Second = gatherDecimator(in, &Voice::decimator1Second);
        decimator2Second = gatherDecimator(in, &Voice::decimator2Second);
    }
    SvfHalf svf[kHalves];
    LadderHalf ladder[kHalves];
    for (int h = 0; h < kHalves; ++h) {
        SvfHalf& f = svf[h];
        f.s1 = in.half(h, [](Voice& v) { return v.filter1.s1; });
        f.s2 = in.half(h, [](Voice& v) { return v.filter1.s2; });
        f.g = in.half(h, [](Voice& v) { return v.filter1.g; });
        f.rho = in.half(h, [](Voice& v) { return v.filter1.rho; });
        f.alpha0 = in.half(h, [](Voice& v) { return v.filter1.alpha0; });
        f.sigma = in.half(h, [](Voice& v) { return v.filter1.sigma; });
        f.saturate = in.half(h, [](Voice& v) { return v.filter1.saturate ? 1.0 : 0.0; }) != (Double2 {} + 0.0);
        LadderHalf& d = ladder[h];
        for (int st = 0; st < LadderHalf::kStages; ++st) {
            d.z[st] = in.half(h, [st](Voice& v) { return v.filter2.stages[static_cast<std::size_t>(st)].z; });
            d.scale[st] = in.half(h, [st](Voice& v) { return v.filter2.stages[static_cast<std::size_t>(st)].feedbackScale; });
        }
        for (int st = 0; st < LadderHalf::kMatchedStages; ++st)
            d.matched[st] = in.half(h, [st](Voice& v) { return v.filter2.matched[static_cast<std::size_t>(st)].z; });
        d.alpha = in.half(h, [](Voice& v) { return v.filter2.alpha; });
        d.alpha0 = in.half(h, [](Voice& v) { return v.filter2.alpha0; });
        d.k = in.half(h, [](Voice& v) { return v.filter2.k; });
        // Makes up for the level lost to feedback: a compensation of 0.5 with k = 2 gives an input
        // gain of 2.
        d.inputGain = in.half(h, [](Voice& v) { return 1.0 + v.filter2.passbandCompensation * v.filter2.k; });
    }

    LaneSmoother& frequency1 = smoothers[Voice::kFrequency1];
    LaneSmoother& frequency2 = smoothers[Voice::kFrequency2];
    // With the pitch at rest in all lanes the increments hold for the whole span. A step of 0.02
    // gives 0.02 for saw and square and 0.01 for the sine.
    if (!frequency1.moving)
        osc1.setIncrements(frequency1.target);
    if (!frequency2.moving)
        osc2.setIncrements(frequency2.target);

    const Float4 zero {};
    Float4 sine1 {};
    Float4 sine2 {};
    Halves lastLowPass1 {}, lastHighPass1 {}, lastBandPass1 {}, lastLowPass2 {};
    for (int i = 0; i < count; ++i) {
        for (int s = 0; s < Oversampling; ++s) {
            if (frequency1.moving)
                osc1.setIncrements(frequency1.step());
            if (frequency2.moving)
                osc2.setIncrements(frequency2.step());
            // Levels glide per generator step, Oversampling times per output sample. The saw sign
            // is applied outside the smoother, so a change of sign takes effect at once instead of
            // gliding through zero.
            const PartLevelsOf<Float4> levels1 { smoothers[Voice::kSquare1].step(),
                                                 sawSign1 * smoothers[Voice::kSaw1].step(),
                                                 kTriangleLevelGain * smoothers[Voice::kTriangle1].step(),
                                                 smoothers[Voice::kSine1].step() };
            // Oscillator 2 modulates oscillator 1 with a delay of one generator step. At s = 0 its
            // previous output is the last entry, left from the sample before. This must be read
            // before output2[s] is overwritten, which matters at factor 1, where both are the same
            // entry.
            const Float4 m = s == 0 ? output2[Oversampling - 1] : output2[s - 1];
            output1[s] = PerinthGenerator::step<HighQuality>(osc1, triangle1, m * phaseDepth, m * incrementDepth, k,
                                                             levels1, sine1);
            const PartLevelsOf<Float4> levels2 { smoothers[Voice::kSquare2].step(),
                                                 sawSign2 * smoothers[Voice::kSaw2].step(),
                                                 kTriangleLevelGain * smoothers[Voice::kTriangle2].step(),
                                                 smoothers[Voice::kSine2].step() };
            // Oscillator 2 receives no modulation, so both of its shifts are zero.
            output2[s] = PerinthGenerator::step<HighQuality>(osc2, triangle2, zero, zero, k, levels2, sine2);
        }
        Float4 o1;
        Float4 o2;
        if constexpr (Oversampling == 1) {
            o1 = output1[0];
            o2 = output2[0];
        } else if constexpr (Oversampling == 2) {
            o1 = decimator1First.process(output1[0], output1[1]);
            o2 = decimator2First.process(output2[0], output2[1]);
        } else {
            // Four steps become two and then one. The first stage runs twice per sample on the
            // same state, so the pairs have to go in by time: steps 0 and 1, then 2 and 3.
            const Float4 a1 = decimator1First.process(output1[0], output1[1]);
            const Float4 b1 = decimator1First.process(output1[2], output1[3]);
            o1 = decimator1Second.process(a1, b1);
            const Float4 a2 = decimator2First.process(output2[0], output2[1]);
            const Float4 b2 = decimator2First.process(output2[2], output2[3]);
            o2 = decimator2Second.process(a2, b2);
        }
        const Float4 ring = o1 * o2;
        // All lanes read their noise before any voice's buffer is written at this index, so
        // repeated lanes see the first voice's noise and not its output.
        const Float4 n = in.floats([i](Voice& v) { return v.rendered[i]; });
        const Float4 pre = o1 * osc1Out + o2 * osc2Out + ring * ringOut + n * noiseIn;
        // The state-variable filter gets half the mix. The ladder below takes the mix at full
        // level, scaled by its own input parameter.
        const Float4 filterIn = kFilterInputGain * pre;
        Halves filtered;
#pragma GCC unroll 2
        for (int h = 0; h < kHalves; ++h) {
            const auto hh = static_cast<std::size_t>(h);
            SvfHalf& f = svf[h];
            const Double2 x = halfOf(filterIn, h);
            // Solves the filter's feedback loop directly from the stored state, so the high-pass
            // needs no output of the current sample. The band-pass and low-pass then follow from
            // it in turn.
            const Double2 hp1 = (x - f.rho * f.s1 - f.s2) * f.alpha0;
            const Double2 bpLinear = f.s1 + f.g * hp1;
            // Both forms are computed and the mask picks one per lane. The saturated band-pass
            // feeds the low-pass and the next state, so the limiting acts inside the loop and not
            // merely on the output.
            const Double2 bp1 = blend(f.saturate, Ruvaze::PreciseTanh::of(bpLinear), bpLinear);
            const Double2 lpLinear = f.s2 + f.g * bp1;
            const Double2 lp = blend(f.saturate, Ruvaze::PreciseTanh::of(lpLinear), lpLinear);
            // Needs s1 as it was before this sample, so it has to stay above the state updates.
            const Double2 lp1 = lp + f.sigma * f.s1;
            f.s1 = bp1 + f.g * hp1;
            f.s2 = lp + f.g * bp1;
            const Double2 mix1 = lp1 * lowpass1Out[hh] + hp1 * hipass1Out[hh];

            LadderHalf& d = ladder[h];
            // The ladder can be fed by the raw mix, by the low-pass and high-pass blend and by the
            // band-pass, each with its own level. Its input therefore depends on the first filter
            // having run for this sample.
            const Double2 x2 = halfOf(pre, h) * preMixIn[hh] + mix1 * notchIn[hh] + bp1 * bandIn[hh];
            // The weighted states stand for what the four stages will feed back, which allows the
            // loop input to be found without a one-sample delay. They must be summed before the
            // stages below move them.
            Double2 feedbackSum = Double2 {} + 0.0;
            for (int st = 0; st < LadderHalf::kStages; ++st)
                feedbackSum += d.scale[st] * d.z[st];
            const Double2 u = (d.inputGain * x2 - d.k * feedbackSum) * d.alpha0;
            const Double2 y1 = stageLowPass(d.z[0], d.alpha, u);
            const Double2 y2 = stageLowPass(d.z[1], d.alpha, y1);
            const Double2 y3 = stageLowPass(d.z[2], d.alpha, y2);
            // The fourth output is not used, but its state is part of the next sample's feedback
            // sum, so the call has to stay.
            stageLowPass(d.z[3], d.alpha, y3);
            // The audible low-pass comes from two matched stages in series, driven by the same
            // loop input but outside the loop; they do not influence the feedback.
            const Double2 m1 = stageMatched(d.matched[0], d.alpha, u);
            const Double2 lp2 = stageMatched(d.matched[1], d.alpha, m1);
            filtered[hh] = mix1 + bp1 * bandLevel[hh] + lp2 * lowpass2Out[hh];
            lastLowPass1[hh] = lp1;
            lastHighPass1[hh] = hp1;
            lastBandPass1[hh] = bp1;
            lastLowPass2[hh] = lp2;
        }
        // Sines and ring modulation added here bypass both filters. With oversampling, each sine
        // is the value of the last generator step and does not pass through a decimator.
        const Float4 y = floatsOfHalves(filtered) + sine1 * sine1Out + sine2 * sine2Out + ring * ringDirect;
        for (int l = 0; l < lanes; ++l)
            in.voice[l]->rendered[i] = y[l];
    }

    // ---- State given back.
    for (int l = 0; l < lanes; ++l) {
        // Coefficients, levels and targets are not copied back, since the kernel does not change
        // them.
        Voice& v = *in.voice[l];
        scatterOscillator(osc1, v.oscillator1, l);
        scatterOscillator(osc2, v.oscillator2, l);
        v.triangle1 = triangle1[l];
        v.triangle2 = triangle2[l];
        for (int s = 0; s < Voice::kNumSmoothers; ++s)
            v.smoothers[s].value = smoothers[s].value[l];
        for (int s = 0; s < Oversampling; ++s) {
            v.output1[s] = output1[s][l];
            v.output2[s] = output2[s][l];
        }
        if constexpr (Oversampling > 1) {
            scatterDecimator(decimator1First, v.decimator1First, l);
            scatterDecimator(decimator2First, v.decimator2First, l);
        }
        if constexpr (Oversampling > 2) {
            scatterDecimator(decimator1Second, v.decimator1Second, l);
            scatterDecimator(decimator2Second, v.decimator2Second, l);
        }
        // Lane 3, for example, is lane 1 of half 1.
        const auto h = static_cast<std::size_t>(l / kLanesPerHalf);
        const int lane = l % kLanesPerHalf;
        v.filter1.s1 = svf[h].s1[lane];
        v.filter1.s2 = svf[h].s2[lane];
        // The filter objects also receive their outputs for the last sample, so they hold both
        // state and outputs as of the end of the span.
        v.filter1.outputs[Ruvaze::matchedLowPass2] = lastLowPass1[h][lane];
        v.filter1.outputs[Ruvaze::highPass2] = lastHighPass1[h][lane];
        v.filter1.outputs[Ruvaze::bandPass2] = lastBandPass1[h][lane];
        for (int st = 0; st < LadderHalf::kStages; ++st)
            v.filter2.stages[static_cast<std::size_t>(st)].z = ladder[h].z[st][lane];
        for (int st = 0; st < LadderHalf::kMatchedStages; ++st)
            v.filter2.matched[static_cast<std::size_t>(st)].z = ladder[h].matched[st][lane];
        v.filter2.outputs[Ruvaze::matchedLowPass2] = lastLowPass2[h][lane];
    }
}

// The template body is in this source file, so every shaper and factor pair a voice may choose is
// instantiated here. A new oversampling factor needs its own two lines, or uses of it from other
// sources would not link.
template void PerinthOsc::VoiceGroup::render<false, 1>(Voice* const*, int, int);
template void PerinthOsc::VoiceGroup::render<false, 2>(Voice* const*, int, int);
template void PerinthOsc::VoiceGroup::render<false, 4>(Voice* const*, int, int);
template void PerinthOsc::VoiceGroup::render<true, 1>(Voice* const*, int, int);
template void PerinthOsc::VoiceGroup::render<true, 2>(Voice* const*, int, int);
template void PerinthOsc::VoiceGroup::render<true, 4>(Voice* const*, int, int);

} // namespace Vor::Osc
