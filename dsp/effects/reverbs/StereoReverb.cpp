/*
 * Turns stereo input into a room reverb and blends it with the dry signal. Each block is
 * high-passed and cross-mixed into two work buffers, which go through the reflections engine and
 * then the tank; the two results are crossfaded, low-passed, cross-mixed once more and added to
 * the input. Parameter changes either set targets, which the audio loop approaches gradually, or
 * go straight to the engine and the tank. Prepare has to come first: it sizes the buffers, replays
 * the stored values at the new rate and removes old sound. Until it has seen a block size, the
 * input is passed through.
 */
#include "dsp/effects/reverbs/StereoReverb.h"

#include "dsp/base/FourCharCode.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/PreparedChunks.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace StereoReverbHelpers {

constexpr float kDefaultMix = 0.5f;

const vqParameterTypeExp* typeLowCut()
{
    static const vqParameterTypeExp type("Hz", "%.0f", 1.0f, 1000.0f);
    return &type;
}

const vqParameterInfo* parameterInfoTable()
{
    using Laws = StereoReverb;
    // Row order must match the Parameter enum, since the constructor picks the Mix row with
    // [kMix]. The table is built once, on the first call, and shared by all instances, so the
    // returned pointer stays valid after the call.
    static const auto table = parameterTable<StereoReverb::kNumParameters>({
        param("LowCut").named("Low Cut").type(typeLowCut()),
        param("PreDelay").named("Pre-Delay").type(Z5Effect::typeSquared()),
        param("ERGain").named("ER/Tail Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("RoomSize").named("Room Size").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("RTimeMain").named("Time").type(Laws::typeReverbTime()).byDefault(0.5f),
        param("RTimeHigh").named("Time High").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("RTFreqHigh").named("Freq High").type(RoomReverbLaws::typeHighCrossover()).byDefault(0.5f),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(0.75f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(kDefaultMix),
        param("InWidth").named("Input Width").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("ERType").named("ER Type").type(Laws::typeRoomTypes()).flags(2),
        param("ERSpread").named("ER Length").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("ReverbDelay").named("Reverb Delay").type(Z5Effect::typeSquared()),
        param("Density").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Ambience").type(Z5Effect::typePercent()),
        param("RTimeLow").named("Time Low").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("RTFreqLow").named("Freq Low").type(RoomReverbLaws::typeLowCrossover()).byDefault(0.5f),
        param("OutWidth").named("Output Width").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace StereoReverbHelpers

const StereoReverb::vqParameterTypeW2RevT* StereoReverb::typeReverbTime()
{
    static const vqParameterTypeW2RevT type;
    return &type;
}

const vqParameterTypeString* StereoReverb::typeRoomTypes()
{
    // A name's position, counted from Off as 0, is the step number setParameter hands to the
    // engine, so Church is 12. Reordering the names changes which room a stored value selects.
    static const vqParameterTypeString type("Off|Booth|Club|Room|Small Chamber|Medium Chamber|Large Chamber|Small "
                                            "Studio|Large Studio|Scoring Stage|Philharmonic|Concert Hall|Church|Opera "
                                            "House|Vintage 1|Vintage 2",
                                            -1);
    return &type;
}

StereoReverb::StereoReverb(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    // The Mix variants are filled from the shared row before the descriptors go to the base, so
    // one instance can change its Mix default without altering the table the others use.
    addFullyWetMixVariants(descriptors, kMix, StereoReverbHelpers::parameterInfoTable()[kMix]);
    declareParameters(StereoReverbHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void StereoReverb::resetToDefaults()
{
    for (int i = 0; i < numTotal; ++i)
        resetParameterToDefault(i);
}

bool StereoReverb::hasPendingChange() const
{
    // Only the engine and the tank are asked. The gain ramps and the low-cut glide kept in this
    // class do not count as pending.
    return RoomReverbLaws::changePending(engine) || RoomReverbLaws::changePending(fdn);
}

bool StereoReverb::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == kClearRequest) {
        // Only a flag is set here; the lines are emptied by process, at the start of its next
        // prepared block.
        clearRequested = true;
        return true;
    }
    if (id == fourCharCode("PTCC")) {
        // The variant covers the default and the setParameter call covers the current value. With
        // both in place, a later resetToDefaults returns to fully wet and not to 0.5.
        descriptors.select(kMix, kFullyWetVariant);
        setParameter(kMix, 1.0f);
        return true;
    }
    if (id == fourCharCode("Z5zz")) {
        RoomReverbLaws::capDecay(fdn, values[kTimeMain], values[kTimeLow], values[kTimeHigh]);
        return true;
    }
    return Z5Effect::setData(id, data, size);
}

void StereoReverb::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = value;
    // Low cut, both crossovers and high cut are worked out from this rate, so their results are
    // stale once it changes. That is why prepare replays the stored values.
    const float rate = getRateOrDefault();
    switch (index) {
    case kLowCut:
        // The target is the cutoff divided by the rate: 1000 Hz at 48000 Hz gives about 0.0208.
        // Values below 0.001 give 0 instead of the 1 Hz at the bottom of the scale.
        lowCutTarget = v < kLowCutOffBelow ? 0.0f : StereoReverbHelpers::typeLowCut()->toPlain(v) / rate;
        break;
    // Squared to agree with the squared scale the parameter is declared with: a value of 0.5 sends
    // 0.25.
    case kPreDelay: engine.setPreDelay(v * v); break;
    case kERGain:
        // Both gains come from one law, read at v and at 1 - v, so they are equal at 0.5. Mix
        // below works the same way.
        reflectionsTarget = RoomReverbLaws::mix(v);
        tailTarget = RoomReverbLaws::mix(1.0f - v);
        break;
    case kRoomSize: fdn.setRoomSize(v); break;
    case kTimeMain: fdn.setDecayTime(v); break;
    case kTimeHigh: fdn.setHighDecayTime(v); break;
    // Twice the frequency over the rate is the crossover as a fraction of half the sample rate:
    // 4800 Hz at 48000 Hz becomes 0.2.
    case kFreqHigh: fdn.setHighCrossover(2.0f * RoomReverbLaws::typeHighCrossover()->toPlain(v) / rate); break;
    case kHighCut: highCut = RoomReverbLaws::highCut(typeHighFreq()->toPlain(v), rate); break;
    case kMix:
        dryTarget = RoomReverbLaws::mix(v);
        wetTarget = RoomReverbLaws::mix(1.0f - v);
        break;
    case kInWidth: inputWidth = RoomReverbLaws::width(v); break;
    case kERType: engine.setRoomType(typeRoomTypes()->toStep(v)); break;
    case kERSpread: engine.setSize(v); break;
    case kReverbDelay: engine.setReverbDelay(v * v); break;
    case kDensity: fdn.setDensity(v); break;
    case kAmbience: fdn.setAmbience(v); break;
    case kTimeLow: fdn.setLowDecayTime(v); break;
    case kFreqLow: fdn.setLowCrossover(2.0f * RoomReverbLaws::typeLowCrossover()->toPlain(v) / rate); break;
    case kOutWidth: outputWidth = RoomReverbLaws::width(v); break;
    default: break;
    }
}

bool StereoReverb::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Buffers only grow. After a prepare for 512 frames, one for 256 keeps the larger buffers, and
    // a null info leaves them as they were.
    if (info != nullptr && info->blockSize > preparedBlock) {
        preparedBlock = info->blockSize;
        for (std::vector<float>* buffer : { &engineLeft, &engineRight, &reflectionsLeft, &reflectionsRight })
            buffer->assign(static_cast<std::size_t>(preparedBlock + 1), 0.0f);
    }
    const float rate = getRateOrDefault();
    engine.setSampleRate(rate, false);
    fdn.setSampleRate(rate);
    // Sound still on its way through the pre-delay and the reverb delay keeps the module working.
    tailLength += static_cast<std::int64_t>(RoomReverbLaws::kLongestDelaySeconds * rate);
    // The new rate must already be set here, because the replayed values are converted with it.
    // The lines below copy the targets this replay sets, so they have to follow it.
    RoomReverbLaws::applyAtOnce(engine, fdn, [this] {
        applyStoredValues(kNumParameters);
    });
    // Starting each gain on its target means the first block after a prepare has no fade from the
    // previous settings.
    dryGain = dryTarget;
    wetGain = wetTarget;
    reflectionsGain = reflectionsTarget;
    tailGain = tailTarget;
    lowCut.reset();
    lowCut.setType(MultichannelSvf::kTypeHighpass);
    lowCutSmoothed = lowCutTarget;
    // About one millisecond in samples, rounded: 48 at 48000 Hz, 44 at 44100 Hz. A countdown of 1
    // makes the very first sample set the low-cut coefficients, which is needed after the reset
    // above.
    controlPeriod = static_cast<std::int32_t>(kControlSeconds * rate + 0.5f);
    controlCountdown = 1;
    // A prepare on an unchanged record is the module's clear: nothing of the sound before it stays.
    clearNow();
    return true;
}

// Empties what holds past sound but leaves parameters, targets and gains alone, so the reverb
// carries on with the same settings. It serves both prepare and a clear request, and a waiting
// request counts as done in either case.
void StereoReverb::clearNow()
{
    engine.clear();
    fdn.silence();
    // The low cut's states hold the last input; keep its coefficients and taps.
    for (int c = 0; c < 2; ++c)
        lowCut.channel(c) = MultichannelSvf::Channel();
    for (std::vector<float>* buffer : { &engineLeft, &engineRight, &reflectionsLeft, &reflectionsRight })
        std::fill(buffer->begin(), buffer->end(), 0.0f);
    for (auto& side : highCutPrevious)
        side[0] = side[1] = 0.0f;
    clearRequested = false;
}

void StereoReverb::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (preparedBlock <= 0) {
        ModulationFrame::passThrough(in, out, numFrames, offset);
        return;
    }
    // Comes before the silence check so that a request is carried out even if the block is then
    // skipped.
    if (clearRequested)
        clearNow();
    if (silenceTailSkips(flags, numFrames, hasPendingChange()))
        return;
    // A block longer than the prepared size runs in prepared-size pieces.
    forEachPreparedChunk(numFrames, offset, preparedBlock,
                         [&](std::int64_t n, std::int64_t at) { processPiece(in, out, n, at); });
    keepTailWhileRinging(flags, out, numFrames, offset);
}

void StereoReverb::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* eL = engineLeft.data();
    float* eR = engineRight.data();
    for (std::int64_t i = 0; i < n; ++i) {
        if (--controlCountdown <= 0) {
            controlCountdown = controlPeriod;
            // Each control step covers 1% of the remaining distance, so about 63% of a cutoff
            // change is done after 100 steps, roughly 100 ms.
            lowCutSmoothed += kLowCutGlide * (lowCutTarget - lowCutSmoothed);
            lowCut.setCutoffAndResonance(lowCutSmoothed, 0.0f);
        }
        lowCut.processSample(0, inLeft[i]);
        lowCut.processSample(1, inRight[i]);
        const float l = MultichannelSvf::kOutputScale * lowCut.mainOutput(0);
        const float r = MultichannelSvf::kOutputScale * lowCut.mainOutput(1);
        eL[i] = inputWidth.same * l + inputWidth.cross * r;
        eR[i] = inputWidth.cross * l + inputWidth.same * r;
    }

    // The reflections buffers hold this block's reflections only when the engine was active as
    // the block started.
    const bool reflect = engine.reflectionsActive;
    // The order matters: the tank takes the buffers after the engine has had them. Afterwards eL
    // and eR hold the tail, while the reflections sit in their own buffers.
    engine.process(eL, eR, reflectionsLeft.data(), reflectionsRight.data(), n);
    fdn.process(eL, eR, n);

    const float reflectionsStep = ModulationFrame::rampStep(reflectionsGain, reflectionsTarget, rampStep);
    const float tailStep = ModulationFrame::rampStep(tailGain, tailTarget, rampStep);
    if (reflect) {
        const float* rL = reflectionsLeft.data();
        const float* rR = reflectionsRight.data();
        for (std::int64_t i = 0; i < n; ++i) {
            reflectionsGain += reflectionsStep;
            tailGain += tailStep;
            eL[i] = reflectionsGain * rL[i] + tailGain * eL[i];
            eR[i] = reflectionsGain * rR[i] + tailGain * eR[i];
        }
    } else {
        for (std::int64_t i = 0; i < n; ++i) {
            tailGain += tailStep;
            eL[i] *= tailGain;
            eR[i] *= tailGain;
        }
        // With no reflections to mix, the gain can jump to its target unheard, and no old ramp is
        // left over for when they return.
        reflectionsGain = reflectionsTarget;
    }

    const float dryStep = ModulationFrame::rampStep(dryGain, dryTarget, rampStep);
    const float wetStep = ModulationFrame::rampStep(wetGain, wetTarget, rampStep);
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    const float k = highCut.k;
    const float c = highCut.c;
    float (&hl)[2] = highCutPrevious[0];
    float (&hr)[2] = highCutPrevious[1];
    for (std::int64_t i = 0; i < n; ++i) {
        // A one-pole low-pass with a zero at half the sample rate: an input alternating between 1
        // and -1 makes the bracket 0, so that frequency is removed entirely.
        const float yL = k * hl[1] + c * (eL[i] + hl[0]);
        hl[0] = eL[i];
        hl[1] = yL;
        const float yR = k * hr[1] + c * (eR[i] + hr[0]);
        hr[0] = eR[i];
        hr[1] = yR;
        const float wetL = outputWidth.same * yL + outputWidth.cross * yR;
        const float wetR = outputWidth.cross * yL + outputWidth.same * yR;
        // The dry samples are read before either output is written, so processing in place, with
        // in and out sharing buffers, still mixes the true input.
        const float dryL = inLeft[i];
        const float dryR = inRight[i];
        outLeft[i] = dryGain * dryL + wetGain * wetL;
        outRight[i] = dryGain * dryR + wetGain * wetR;
        dryGain += dryStep;
        wetGain += wetStep;
    }
}

} // namespace Ysk::Z5M
