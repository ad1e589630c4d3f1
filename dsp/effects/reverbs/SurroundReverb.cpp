/*
 * Turns five input channels into a surround reverb with matching dry channels. Each frame is
 * spread between the channels, folded into five feeds in the engine's own order, and sent through
 * the reflections engine and then the tank. The two results are crossfaded, low-passed and put
 * back into output order, after which four channels are cross-mixed left to right and front to
 * rear while the fifth stays apart. Setters store targets or pass values on, and the audio loop
 * ramps the gains. Prepare must run first to size the buffers; without a block size the input is
 * only passed through.
 */
#include "dsp/effects/reverbs/SurroundReverb.h"

#include "dsp/base/FourCharCode.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/modulation/ModulationFrame.h"
#include "dsp/blocks/PreparedChunks.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace SurroundReverbHelpers {

const vqParameterInfo* parameterInfoTable()
{
    using R = SurroundReverb;
    // Rows stand in the order of the parameter indices. Unlike the stereo reverb there is no low
    // cut, so the same index means different things in the two classes.
    static const auto table = parameterTable<SurroundReverb::kNumParameters>({
        param("PreDelay").named("Pre-Delay").type(Z5Effect::typeSquared()),
        param("ERGain").named("ER/Tail Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("RoomSize").named("Room Size").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("RTimeMain").named("Rev Time").type(R::typeReverbTime()).byDefault(0.5f),
        param("RTimeHigh").named("Rev Time High").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("RTFreqHigh").named("Rev Freq High").type(RoomReverbLaws::typeHighCrossover()).byDefault(0.5f),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(0.75f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("InWidth").named("Input Width").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("ERType").named("ER Type").type(R::typeRoomTypes()),
        param("ERSpread").named("ER Length").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("ReverbDelay").named("Reverb Delay").type(Z5Effect::typeSquared()),
        param("Density").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Ambience").type(Z5Effect::typePercent()),
        param("RTimeLow").named("Rev Time Low").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
        param("RTFreqLow").named("Rev Freq Low").type(RoomReverbLaws::typeLowCrossover()).byDefault(0.5f),
        param("OutWidth").named("Output Width").type(Z5Effect::typeBiPercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace SurroundReverbHelpers

const SurroundReverb::vqParameterTypeW5RevT* SurroundReverb::typeReverbTime()
{
    static const vqParameterTypeW5RevT type;
    return &type;
}

const vqParameterTypeString* SurroundReverb::typeRoomTypes()
{
    // Steps 0 to 11 carry the same names as in the stereo reverb, but the lists differ from 12 on:
    // step 14 is Stage here and Vintage 1 there. A stored ER Type therefore does not carry over
    // between the two.
    static const vqParameterTypeString type("Off|Booth|Club|Room|Small Chamber|Medium Chamber|Large Chamber|Small "
                                            "Studio|Large Studio|Scoring Stage|Philharmonic|Concert Hall|Large "
                                            "Church|Opera|Stage|Small Church",
                                            -1);
    return &type;
}

SurroundReverb::SurroundReverb(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(SurroundReverbHelpers::parameterInfoTable(), kNumVisible, kNumParameters);
}

bool SurroundReverb::hasPendingChange() const
{
    return RoomReverbLaws::changePending(engine) || RoomReverbLaws::changePending(fdn);
}

bool SurroundReverb::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id != fourCharCode("Z5zz"))
        return Z5Effect::setData(id, data, size);
    // The cap works from the stored times and goes to the tank only, so the parameters still read
    // back what the user set.
    RoomReverbLaws::capDecay(fdn, values[kTimeMain], values[kTimeLow], values[kTimeHigh]);
    return true;
}

void SurroundReverb::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kPreDelay: engine.setPreDelay(v * v); break;
    case kReverbDelay: engine.setReverbDelay(v * v); break;
    case kERSpread: engine.setSize(v); break;
    case kERType: engine.setRoomType(typeRoomTypes()->toStep(v)); break;
    case kERGain:
        reflectionsTarget = RoomReverbLaws::mix(v);
        tailTarget = RoomReverbLaws::mix(1.0f - v);
        break;
    case kMix:
        dryTarget = RoomReverbLaws::mix(v);
        wetTarget = RoomReverbLaws::mix(1.0f - v);
        break;
    case kRoomSize: fdn.setRoomSize(v); break;
    case kTimeMain: fdn.setDecayTime(v); break;
    case kTimeHigh: fdn.setHighDecayTime(v); break;
    case kDensity: fdn.setDensity(v); break;
    case kAmbience: fdn.setAmbience(v); break;
    case kTimeLow: fdn.setLowDecayTime(v); break;
    case kFreqHigh: fdn.setHighCrossover(2.0f * RoomReverbLaws::typeHighCrossover()->toPlain(v) / rate); break;
    case kFreqLow: fdn.setLowCrossover(2.0f * RoomReverbLaws::typeLowCrossover()->toPlain(v) / rate); break;
    case kHighCut: highCut = RoomReverbLaws::highCut(typeHighFreq()->toPlain(v), rate); break;
    case kInWidth:
        // At 0.5 each channel keeps just its own signal, and the two branches meet there. Below
        // it, the own share gives way to a sum of all five: 0.25 gives 0.5 own and half of
        // kAllShareScale for the sum. Above it, the own share moves to the two neighbours: 0.75
        // gives 0.5 own and 0.25 from each, and 1 leaves only the neighbours at 0.5 each. In this
        // upper half own plus both neighbours always adds up to 1.
        if (v < 0.5f)
            inputWidth = InputWidth { 2.0f * v, 0.0f, kAllShareScale * (1.0f - 2.0f * v) };
        else
            inputWidth = InputWidth { 2.0f - 2.0f * v, v - 0.5f, 0.0f };
        break;
    case kOutWidth:
        outputWidth = RoomReverbLaws::width(v);
        // The level falls in a straight line as the width rises. It scales the wet signal of the
        // four cross-mixed channels; the fifth does not use it.
        outputLevel = kLevelAtNarrowest - kLevelSlope * v;
        break;
    default: break;
    }
}

bool SurroundReverb::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Feeds and reflections are reallocated only for a larger block than before, so smaller blocks
    // reuse the existing memory.
    if (info != nullptr && info->blockSize > preparedBlock) {
        preparedBlock = info->blockSize;
        for (int c = 0; c < kChannels; ++c) {
            feeds[c].assign(static_cast<std::size_t>(preparedBlock + 1), 0.0f);
            reflections[c].assign(static_cast<std::size_t>(preparedBlock + 1), 0.0f);
        }
    }
    const float rate = getRateOrDefault();
    engine.setSampleRate(rate);
    fdn.setSampleRate(rate);
    // Sound still on its way through the pre-delay and the reverb delay keeps the module working.
    tailLength += static_cast<std::int64_t>(RoomReverbLaws::kLongestDelaySeconds * rate);
    // Has to follow the two setSampleRate calls, because the crossovers and the high cut are
    // recomputed from the rate, and precede the gain copies below, which take the targets it sets.
    RoomReverbLaws::applyAtOnce(engine, fdn, [this] {
        applyStoredValues(kNumParameters);
    });
    dryGain = dryTarget;
    wetGain = wetTarget;
    reflectionsGain = reflectionsTarget;
    tailGain = tailTarget;
    // A prepare on an unchanged record is the module's clear: nothing of the sound before it stays.
    engine.clear();
    fdn.silence();
    for (int c = 0; c < kChannels; ++c) {
        std::fill(feeds[c].begin(), feeds[c].end(), 0.0f);
        std::fill(reflections[c].begin(), reflections[c].end(), 0.0f);
        highCutInput[c] = highCutOutput[c] = 0.0f;
    }
    return true;
}

void SurroundReverb::widenInputs(const float (&i)[kChannels], float (&x)[kChannels]) const
{
    const float a = inputWidth.own;
    const float b = inputWidth.neighbours;
    // The sum includes the channel itself, so below the midpoint a channel's total share of its
    // own input is own plus all.
    const float s = inputWidth.all * (i[0] + i[1] + i[2] + i[3] + i[4]);
    // Neighbours on the ring 0-4-1-3-2-0.
    x[0] = a * i[0] + b * (i[4] + i[2]) + s;
    x[1] = a * i[1] + b * (i[4] + i[3]) + s;
    x[4] = a * i[4] + b * (i[0] + i[1]) + s;
    x[2] = a * i[2] + b * (i[0] + i[3]) + s;
    x[3] = a * i[3] + b * (i[1] + i[2]) + s;
}

void SurroundReverb::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                             std::int64_t offset)
{
    if (preparedBlock <= 0) {
        passThrough(in, out, numFrames, offset, kChannels);
        return;
    }
    // Changes still pending in the engine or the tank are passed to the skip test along with the
    // block's flags.
    if (silenceTailSkips(flags, numFrames, hasPendingChange()))
        return;
    // The layout bits are set only on blocks that are really processed; a skipped or
    // passed-through block leaves the flags without them. The flags pointer may be null.
    if (flags != nullptr)
        *flags |= ProcessFlags::kLayout4 | ProcessFlags::kLayout5;
    forEachPreparedChunk(numFrames, offset, preparedBlock,
                         [&](std::int64_t n, std::int64_t at) { processPiece(in, out, n, at); });
    // Every channel counts: a rear or centre tail alone keeps the module working.
    keepTailWhileRinging(flags, out, numFrames, offset, kChannels);
}

void SurroundReverb::processPiece(float** in, float** out, std::int64_t n, std::int64_t offset)
{
    float* f[kChannels];
    float* r[kChannels];
    for (int e = 0; e < kChannels; ++e) {
        f[e] = feeds[e].data();
        r[e] = reflections[e].data();
    }
    for (std::int64_t i = 0; i < n; ++i) {
        float inputs[kChannels];
        for (int c = 0; c < kChannels; ++c)
            inputs[c] = in[c][offset + i];
        float x[kChannels];
        widenInputs(inputs, x);
        // Half the sum of all channels goes into every feed, on top of half the channel's own
        // signal. A 1 in a single channel thus gives 1 in its own feed and 0.5 in the other four.
        const float t = 0.5f * (x[0] + x[1] + x[4] + x[2] + x[3]);
        for (int e = 0; e < kChannels; ++e)
            f[e][i] = 0.5f * x[kEngineOrder[e]] + t;
    }

    // Read before the engine runs, since the process call may change it, and the reflections
    // buffers are valid only if it was set at the start of the piece.
    const bool reflect = engine.reflectionsActive;
    engine.process(f[0], f[1], f[2], f[3], f[4], r[0], r[1], r[2], r[3], r[4], n);
    // Works in place: from here on the feeds hold the tail, no longer the input.
    fdn.process(f[0], f[1], f[2], f[3], f[4], n);

    const float reflectionsStep = ModulationFrame::rampStep(reflectionsGain, reflectionsTarget, rampStep);
    const float tailStep = ModulationFrame::rampStep(tailGain, tailTarget, rampStep);
    if (reflect) {
        for (std::int64_t i = 0; i < n; ++i) {
            reflectionsGain += reflectionsStep;
            tailGain += tailStep;
            for (int e = 0; e < kChannels; ++e)
                f[e][i] = reflectionsGain * r[e][i] + tailGain * f[e][i];
        }
    } else {
        for (std::int64_t i = 0; i < n; ++i) {
            tailGain += tailStep;
            for (int e = 0; e < kChannels; ++e)
                f[e][i] *= tailGain;
        }
        // Nothing was mixed with this gain, so it can go to its target at once; a ramp started
        // later will not begin from an outdated value.
        reflectionsGain = reflectionsTarget;
    }

    // The dry and wet gains advance after each frame is written, so the first frame of a piece
    // still uses the values the previous piece ended on.
    const float dryStep = ModulationFrame::rampStep(dryGain, dryTarget, rampStep);
    const float wetStep = ModulationFrame::rampStep(wetGain, wetTarget, rampStep);
    const float S = outputWidth.same;
    const float X = outputWidth.cross;
    for (std::int64_t i = 0; i < n; ++i) {
        // Filled only through kEngineOrder, which must therefore name each of the five channels
        // exactly once, or an entry would be read uninitialised below.
        float y[kChannels]; // by output channel
        for (int e = 0; e < kChannels; ++e) {
            const float v = f[e][i];
            // The filter memory is indexed by engine position, not output channel, so it must stay
            // on the engine side of the reordering.
            highCutOutput[e] = highCut.k * highCutOutput[e] + highCut.c * (v + highCutInput[e]);
            highCutInput[e] = v;
            y[kEngineOrder[e]] = highCutOutput[e];
        }
        // First step of the output width: left and right are mixed within channels 0 and 1, then
        // within 2 and 3. The writes below apply the same pair of factors between front and rear,
        // so channel 0 gets S*S of itself, S*X of channels 1 and 2, and X*X of channel 3. With S
        // at 1 and X at 0 nothing is mixed.
        const float fL = S * y[0] + X * y[1];
        const float fR = X * y[0] + S * y[1];
        const float rL = S * y[2] + X * y[3];
        const float rR = X * y[2] + S * y[3];
        const float w = wetGain * outputLevel;
        const std::int64_t at = offset + i;
        // All five inputs are copied before the first write, so shared input and output buffers
        // cannot feed wet signal back in as dry.
        const float dry[kChannels] = { in[0][at], in[1][at], in[2][at], in[3][at], in[4][at] };
        out[0][at] = dryGain * dry[0] + w * (S * fL + X * rL);
        out[2][at] = dryGain * dry[2] + w * (X * fL + S * rL);
        out[1][at] = dryGain * dry[1] + w * (S * fR + X * rR);
        out[3][at] = dryGain * dry[3] + w * (X * fR + S * rR);
        // The fifth channel takes no part in the width mix and skips outputLevel, so Output Width
        // leaves it unchanged.
        out[4][at] = dryGain * dry[4] + wetGain * y[4];
        dryGain += dryStep;
        wetGain += wetStep;
    }
}

} // namespace Ysk::Z5M
