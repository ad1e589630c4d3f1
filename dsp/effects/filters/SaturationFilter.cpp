/*
 * Smooths a saturating filter's drive and output gain, and hides changes of core, response or
 * saturation type behind a fade. setParameter leaves the latest choices in atomics; process sees
 * that they differ from the applied ones, fades out and leaves fadeState at kWaiting. Then idle or
 * the next process call claims the hand-over, writes the choices into the cores and publishes
 * kApplied, from which process fades back in. Drive and output travel as targets with a dirty flag
 * and glide inside the audio loop, while cutoff and resonance go straight to the cores. prepare
 * must run before audio is filtered.
 */
#include "dsp/effects/filters/SaturationFilter.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Frame = ModulationFrame;

} // namespace

namespace SaturationFilterHelpers {

// The cutoff type and the conversion in setParameter share these limits, so a change here moves
// the declared range and the computed frequency together.
constexpr float kCutoffLow = 55.0f;
constexpr float kCutoffHigh = 20000.0f;

const vqParameterTypeFloat* driveType()
{
    static const vqParameterTypeFloat type("dB", "%.1f", 0.0f, 12.0f);
    return &type;
}

const vqParameterTypeExp* cutoffType()
{
    static const vqParameterTypeExp type("Hz", nullptr, kCutoffLow, kCutoffHigh);
    return &type;
}

const vqParameterTypeExp* resonanceType()
{
    static const vqParameterTypeExp type(nullptr, "%.1f", 0.707f, 20.0f);
    return &type;
}

// Rows stand in the order of the Parameter enum because setParameter switches on the row index; a
// new row needs its enum entry at the same place and a higher kNumParameters. The static local is
// built on the first call and lives until the program ends, so the returned pointer stays valid.
const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<SaturationFilter::kNumParameters>({
        param("FilterType").named("Filter Mode").type(SaturationFilter::typeCores()).flags(2),
        param("FilterAlgorithm").named("Filter Type").type(SaturationFilter::typeModes()).flags(2),
        param("DistortionMode").named("Saturation Type").type(SaturationFilter::typeSaturations()).byDefault(1.0f).flags(2),
        param("DistortionGain").named("Saturation Drive").type(driveType()),
        param("CutoffFrequency").named("Cutoff Frequency").type(cutoffType()).byDefault(1.0f),
        param("ResonanceFactor").named("Resonance").type(resonanceType()).byDefault(0.1f),
        param("OutputGain").named("Output Gain").type(Z5Effect::typeLevel()).byDefault(1.0f),
    });
    return table.data();
}

} // namespace SaturationFilterHelpers

// A name's position is the mode number handed to both cores, so reordering the list changes which
// response a stored value selects. The count of names has to agree with kNumModes, which
// setParameter uses for its clamp.
const vqParameterTypeString* SaturationFilter::typeModes()
{
    static const vqParameterTypeString type("LP4|LP3|LP2|LP1|BP2|BP4|HP2_LP1|HP3_LP1|HP4|HP3|HP2|HP1|BR2|BR4|"
                                            "BR2_LP1|BR2_LP2|HP1_BR2|BP2_BR2|HP1_LP2|HP1_LP3|AP3|AP3_LP1|HP1_AP3",
                                            -1);
    return &type;
}

const vqParameterTypeString* SaturationFilter::typeCores()
{
    static const vqParameterTypeString type("DCF|VCF", -1);
    return &type;
}

// As with the responses, a name's position is the number sent to the cores, and the count has to
// agree with kNumSaturations.
const vqParameterTypeString* SaturationFilter::typeSaturations()
{
    static const vqParameterTypeString type("Resample|Bit Crush|Rectify|Hard Clip|Distort|Overdrive", -1);
    return &type;
}

// Two cores of each kind match the initial channelCapacity, so setParameter can write to them
// before the first prepare.
SaturationFilter::SaturationFilter(vqDSP_Parent* parent, vqStreamInfo* info)
    : Z5Effect(parent, info), coresA(new FilterCoreA[2]), coresB(new FilterCoreB[2])
{
    declareParameters(SaturationFilterHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

// The base class runs first and the value is then read back from values, so the cases work on the
// stored entry rather than the argument. An index outside the table still reaches the base class
// but changes nothing here.
void SaturationFilter::setParameter(int index, float value)
{
    using namespace SaturationFilterHelpers;
    Z5Effect::setParameter(index, value);
    if (index < 0 || index >= kNumParameters)
        return;
    const float v = values[index];
    switch (index) {
    case kFilterType:
        // Step 1 selects the VCF core and other steps fall back to 0, the DCF core. Relaxed order
        // is enough because the requests are plain numbers that guard no other data.
        requestedCore.store(typeCores()->toStep(v) == 1 ? 1 : 0, std::memory_order_relaxed);
        break;
    case kFilterAlgorithm:
        requestedMode.store(std::clamp(typeModes()->toStep(v), 0, kNumModes - 1), std::memory_order_relaxed);
        break;
    case kDistortionMode:
        requestedSaturation.store(std::clamp(typeSaturations()->toStep(v), 0, kNumSaturations - 1),
                                  std::memory_order_relaxed);
        break;
    case kDistortionGain:
        // Just the target moves here; process or processFrame walks drive towards it, so the level
        // does not jump.
        driveTarget = v;
        dirty = true;
        break;
    case kCutoff: {
        // Remembering the rate lets prepare notice that the argument belongs to another rate and
        // compute it again.
        cutoffRate = getRateOrDefault();
        // The value maps exponentially onto 55 to 20000 Hz, becomes a fraction of the sample rate
        // and is cubed for the cores. At 48000 Hz a value of 1 gives 20000 / 48000 = 0.4167 and an
        // argument of about 0.0723.
        const float ratio = kCutoffLow * std::pow(kCutoffHigh / kCutoffLow, v) / cutoffRate;
        cutoffArgument = ratio * ratio * ratio;
        for (int c = 0; c < channelCapacity; ++c) {
            coresA[c].setCutoff(cutoffArgument);
            coresB[c].setCutoff(cutoffArgument);
        }
        break;
    }
    case kResonance:
        resonance = v;
        for (int c = 0; c < channelCapacity; ++c) {
            coresA[c].setResonance(v);
            coresB[c].setResonance(v);
        }
        break;
    case kOutput:
        outputTarget = v;
        dirty = true;
        break;
    default:
        break;
    }
}

// Loads each request once and gives that copy to both kinds of core, so a request arriving after
// its load still differs from the applied number and starts another fade. The caller must own the
// cores: either prepare or the winner of the exchange in claimAndApply.
void SaturationFilter::applySetting()
{
    appliedCore = requestedCore.load(std::memory_order_relaxed);
    appliedMode = requestedMode.load(std::memory_order_relaxed);
    appliedSaturation = requestedSaturation.load(std::memory_order_relaxed);
    for (int c = 0; c < channelCapacity; ++c) {
        FilterCoreA& a = coresA[c];
        FilterCoreB& b = coresB[c];
        a.requestedFilterMode = appliedMode;
        a.requestedSaturationType = appliedSaturation;
        b.setRequestedFilterMode(appliedMode);
        b.setRequestedType(appliedSaturation);
        a.setDrive(drive);
        b.setAmount(drive);
        a.setCutoff(cutoffArgument);
        b.setCutoff(cutoffArgument);
        a.setResonance(resonance);
        b.setResonance(resonance);
    }
}

// In a state other than kWaiting the exchange fails and the cores stay untouched. The release
// store pairs with the acquire load in process, so a thread that sees kApplied also sees the
// finished core settings.
bool SaturationFilter::claimAndApply()
{
    int expected = kWaiting;
    if (!fadeState.compare_exchange_strong(expected, kApplying, std::memory_order_acq_rel))
        return false;
    applySetting();
    fadeState.store(kApplied, std::memory_order_release);
    return true;
}

bool SaturationFilter::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    const int wanted = streamInfo != nullptr ? static_cast<int>(streamInfo->numInputs) : 2;
    // Storage grows but does not shrink: going from 4 channels back to 2 keeps four cores and runs
    // two of them. A record with 0 inputs still yields one channel through the clamp below.
    if (wanted > channelCapacity) {
        coresA.reset(new FilterCoreA[static_cast<std::size_t>(wanted)]);
        coresB.reset(new FilterCoreB[static_cast<std::size_t>(wanted)]);
        channelCapacity = wanted;
    }
    channels = std::clamp(wanted, 1, channelCapacity);
    // A prepare on an unchanged record is the module's clear: the cores start afresh, their
    // settings applied again below.
    for (int c = 0; c < channelCapacity; ++c) {
        coresA[c] = FilterCoreA();
        coresB[c] = FilterCoreB();
    }
    // A cutoff set before this rate (before the first prepare, or at another rate) keeps its Hz.
    if (cutoffRate > 0.0f && cutoffRate != rate)
        setParameter(kCutoff, values[kCutoff]);
    // The restarted cores have no sound to glide from, so the smoothed values take their targets
    // at once and the first block needs no ramp.
    dirty = false;
    output = outputTarget;
    drive = driveTarget;
    for (int c = 0; c < channelCapacity; ++c) {
        coresA[c].setDrive(drive);
        coresB[c].setAmount(drive);
        coresA[c].setupSaturation();
        coresB[c].updateType();
    }
    fade = 1.0f;
    fadeStep = 0.0f;
    applySetting();
    for (int c = 0; c < channelCapacity; ++c) {
        coresA[c].setSampleRate(rate);
        coresA[c].prepare(1.0f / rate);
        coresB[c].setSamplePeriod(1.0f / rate);
        // The single-frame path finds its cores' settings applied.
        coresB[c].updateState();
        coresB[c].updateType();
    }
    // kApplied rather than kRunning makes the next rendered block start a fade-in from 0,
    // replacing the fade of 1 set above.
    fadeState.store(kApplied, std::memory_order_release);
    prepared = true;
    return true;
}

// Can be called repeatedly: unless a finished fade-out is still unclaimed, nothing changes.
void SaturationFilter::idle()
{
    claimAndApply();
}

void SaturationFilter::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                               std::int64_t offset)
{
    if (passesUnprepared(in, out, numFrames, offset))
        return;
    // A hand-over no idle call has taken is applied here, so the module never stays silent.
    claimAndApply();
    int state = fadeState.load(std::memory_order_acquire);
    if (state == kApplying) {
        // Idle is applying the new setting: silence, and nothing idle reads is touched.
        for (int c = 0; c < channels; ++c)
            std::fill(out[c] + offset, out[c] + offset + numFrames, 0.0f);
        return;
    }
    // A new request is looked at just in kRunning, so one made during a fade-in waits until that
    // has ended. One made during a fade-out needs no test, since applySetting loads the newest
    // request.
    const bool pending = state == kRunning &&
                         (requestedCore.load(std::memory_order_relaxed) != appliedCore ||
                          requestedMode.load(std::memory_order_relaxed) != appliedMode ||
                          requestedSaturation.load(std::memory_order_relaxed) != appliedSaturation);
    // A glide, a requested change or a running fade-out keeps a silent module working; the blocks it
    // then renders do not report silence.
    if (silenceTailSkips(flags, numFrames, dirty || pending || state == kFadingOut)) {
        output = outputTarget;
        drive = driveTarget;
        return;
    }
    // At 48000 Hz this is 0.03 * 48000 = 1440 frames, so fade moves by about 0.0007 per frame.
    const float fadeFrames = kFadeSeconds * getRateOrDefault();
    if (pending) {
        state = kFadingOut;
        fadeState.store(state, std::memory_order_relaxed);
        fade = 1.0f;
        fadeStep = -1.0f / fadeFrames;
    } else if (state == kApplied) {
        state = kFadingIn;
        fadeState.store(state, std::memory_order_relaxed);
        fade = 0.0f;
        fadeStep = 1.0f / fadeFrames;
    }
    if (dirty) {
        dirty = false;
        // Both steps are worked out afresh for each block from the current values, and dirty stays
        // set until both come out as 0.
        const float ramp = Frame::blockRamp(rampStep, numFrames);
        outputStep = Frame::rampStep(output, outputTarget, ramp);
        driveStep = Frame::rampStep(drive, driveTarget, ramp);
        gliding = outputStep != 0.0f || driveStep != 0.0f;
        dirty = gliding;
    } else {
        gliding = false;
    }
    const bool vcf = appliedCore == 1;
    for (int c = 0; c < channels; ++c) {
        if (vcf) {
            coresB[c].updateState();
            coresB[c].updateType();
        } else {
            coresA[c].update();
            coresA[c].setupSaturation();
        }
    }
    for (std::int64_t i = offset; i < offset + numFrames; ++i) {
        if (gliding) {
            output += outputStep;
            drive += driveStep;
        }
        fade += fadeStep;
        // The end is found per sample, so a fade can finish inside a block; after a fade-out the
        // rest of the block has gain 0. kFadedOut exists just in this local copy, because the
        // closing store turns it into kWaiting. Once that is visible idle may rewrite the cores,
        // so nothing may touch them after the store.
        if (state == kFadingIn && fade > 1.0f) {
            state = kRunning;
            fade = 1.0f;
            fadeStep = 0.0f;
        } else if (state == kFadingOut && fade < 0.0f) {
            state = kFadedOut;
            fade = 0.0f;
            fadeStep = 0.0f;
        }
        const float gain = fade * output;
        for (int c = 0; c < channels; ++c) {
            float y;
            if (vcf) {
                // During a glide drive differs from sample to sample, so the saturation is rebuilt
                // before the sample is filtered; otherwise the refresh at the start of the block
                // is enough.
                if (gliding) {
                    coresB[c].setAmount(drive);
                    coresB[c].updateType();
                }
                y = coresB[c].process(in[c][i]);
            } else {
                if (gliding) {
                    coresA[c].setDrive(drive);
                    coresA[c].setupSaturation();
                }
                y = coresA[c].processSample(in[c][i]);
            }
            out[c][i] = gain * y;
        }
    }
    // A finished fade-out waits for the hand-over: idle or the next block applies it.
    fadeState.store(state == kFadedOut ? static_cast<int>(kWaiting) : state, std::memory_order_release);
}

// Renders one frame on coresB without consulting fadeState, so no fade or hand-over happens on
// this path. Before prepare the input is copied through.
void SaturationFilter::processFrame(float* in, float* out)
{
    if (!prepared) {
        for (int c = 0; c < channels; ++c)
            out[c] = in[c];
        return;
    }
    if (dirty) {
        dirty = false;
        // A call is one frame, so rampStep is used without the block scaling that process applies.
        // The new drive must be in the core before its type is updated.
        outputStep = Frame::rampStep(output, outputTarget, rampStep);
        driveStep = Frame::rampStep(drive, driveTarget, rampStep);
        dirty = outputStep != 0.0f || driveStep != 0.0f;
        output += outputStep;
        drive += driveStep;
        for (int c = 0; c < channels; ++c) {
            coresB[c].setAmount(drive);
            coresB[c].updateState();
            coresB[c].updateType();
        }
    }
    for (int c = 0; c < channels; ++c)
        out[c] = coresB[c].processFrame(in[c]);
}

} // namespace Ysk::Z5M
