/*
 * Turns parameter changes into filter coefficients that glide towards their targets while audio
 * runs. Each sample passes through the mid peak, the high mid peak, the two shelves, the high cut,
 * the low cut and the output gain. setParameter writes only glide targets, process moves the
 * current values, and prepare makes the two equal. Separately, each accepted change publishes a
 * complete snapshot of the designs, from which getData draws the curve without touching the glides
 * or channel states.
 */
#include "dsp/effects/eq/FourBandEQ.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/eq/CurveCount.h"
#include "dsp/effects/eq/EqValueTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Types = EqValueTypes;

constexpr double kCurveMagnitudeFloor = 1e-6; // -120 dB

// Rows must stay in the order of the Parameter enum, since the enum values index this table to
// find each frequency's type. The table is static because the returned pointer refers to its
// storage. A gain default of 0.5 is the middle of a symmetric decibel range, which is 0 dB.
const vqParameterInfo* fourBandTable()
{
    static const auto table = parameterTable<FourBandEQ::kNumParameters>({
        param("LowGain").named("Low Gain").type(Types::gain15()).byDefault(0.5f),
        param("LowFreq").named("Low Freq").type(Types::frequency20To1000()).byDefault(0.5f),
        param("MidGain").named("Mid Gain").type(Types::gain15()).byDefault(0.5f),
        param("MidFreq").named("Mid Freq").type(Types::frequency40To16000()).byDefault(0.5f),
        param("MidQ").named("Mid Q").type(Types::toneQ()).byDefault(0.5f),
        param("HiMidGain").named("High Mid Gain").type(Types::gain15()).byDefault(0.5f),
        param("HiMidFreq").named("High Mid Freq").type(Types::frequency40To16000()).byDefault(0.5f),
        param("HiMidQ").named("High Mid Q").type(Types::toneQ()).byDefault(0.5f),
        param("HighGain").named("High Gain").type(Types::gain15()).byDefault(0.5f),
        param("HighFreq").named("High Freq").type(Types::frequency2000To20000()).byDefault(0.5f),
        param("LowCut").named("Low Cut").type(Types::frequency10To1000()).byDefault(0.5f),
        param("HighCut").named("Hig hCut").type(Types::frequency200To20000()).byDefault(0.5f),
        param("Output").type(Types::gain20()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace

FourBandEQ::FourBandEQ(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(fourBandTable(), kNumParameters, kNumParameters);
    // Gives the curve reader a snapshot to adopt even if it asks before the first parameter
    // change.
    publishCurveSettings();
}

// Redesigns only the band that the index belongs to and stores the result as glide targets; an
// index outside the table is ignored.
void FourBandEQ::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    // Must come first: the designs below read the stored values, not the argument.
    vqDSP::setParameter(index, value);
    const float* v = values.get();
    const float fs = getRateOrDefault();
    const auto hz = [&](int i) { return fourBandTable()[i].type->toPlain(v[i]); };
    switch (index) {
    case kLowGain:
    case kLowFreq:
        ToneEq::setTargets(glides + kLowCoefficient, ToneEq::lowShelf(v[kLowGain], hz(kLowFreq), fs));
        break;
    case kMidGain:
    case kMidFreq:
    case kMidQ:
    case kHiMidGain:
    case kHiMidFreq:
    case kHiMidQ: {
        // Both peaks keep their parameters in the order gain, frequency, Q, so one base index
        // serves all three. For kHiMidFreq, index 6, the base is 5 and the design reads gain from
        // 5, Q from 7 and frequency from 6.
        const bool mid = index <= kMidQ;
        const int base = mid ? kMidGain : kHiMidGain;
        ToneEq::setTargets(glides + (mid ? kMidA : kHiMidA), ToneEq::peakDesign(v[base], v[base + 2], hz(base + 1), fs));
        break;
    }
    case kHighGain:
    case kHighFreq:
        ToneEq::setTargets(glides + kHighCoefficient, ToneEq::highShelf(v[kHighGain], hz(kHighFreq), fs));
        break;
    case kLowCut:
        glides[kLowCutCoefficient].target = onePoleCoefficient(hz(kLowCut) / fs);
        break;
    case kHighCut:
        glides[kHighCutCoefficient].target = onePoleCoefficient(hz(kHighCut) / fs);
        break;
    case kOutput:
        glides[kOutputGain].target = ToneEq::outputGain(v[kOutput]);
        break;
    default:
        break;
    }
    // Set even when a target did not change; the next processed block finds out through
    // beginGlides whether a ramp is needed.
    gliding = true;
    publishCurveSettings();
}

bool FourBandEQ::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    // Recomputes the targets for the rate now in force, so it follows the base prepare. The flag
    // is cleared and the glides snapped afterwards, so playback starts on the new coefficients
    // without a ramp from old ones.
    applyStoredValues(kNumParameters);
    gliding = false;
    for (Channel& c : channels)
        c = Channel{};
    snapGlides(glides, kNumValues);
    return true;
}

void FourBandEQ::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (silenceTailSkips(flags, numFrames, gliding))
        return;
    bool limit = false;
    if (gliding) {
        gliding = beginGlides(glides, kNumValues, rampStep);
        // During a ramp A and D move separately, so a pair between two designs need not belong to
        // any design. D is then capped for the current A in local copies, leaving the glide itself
        // unchanged.
        limit = gliding;
    }
    const float* inputs[2] = {in[0] + offset, in[1] + offset};
    float* outputs[2] = {out[0] + offset, out[1] + offset};
    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float midA = glides[kMidA].current, hiMidA = glides[kHiMidA].current;
        float midD = glides[kMidD].current, hiMidD = glides[kHiMidD].current;
        if (limit) {
            midD = std::min(midD, ToneEq::dampingLimit(midA));
            hiMidD = std::min(hiMidD, ToneEq::dampingLimit(hiMidA));
        }
        for (int c = 0; c < 2; ++c) {
            Channel& ch = channels[c];
            const float x = inputs[c][i];
            const float y1 = ToneEq::runPeak(ch.mid, x, midA, glides[kMidM].current, midD);
            const float y2 = ToneEq::runPeak(ch.hiMid, y1, hiMidA, glides[kHiMidM].current, hiMidD);
            const float y3 = ToneEq::runShelves(ch.shelves, y2, glides[kLowCoefficient].current,
                                                glides[kLowTerm].current, glides[kHighCoefficient].current,
                                                glides[kHighTerm].current);
            ch.highCut = ch.highCut + glides[kHighCutCoefficient].current * (y3 - ch.highCut);
            // The low cut is a low-pass whose output is subtracted from its input. With the high
            // cut settled at 1, a coefficient of 0.5 and unit gain, the state goes 0.5, 0.75 and
            // the output 0.5, 0.25, falling towards zero for a constant input.
            ch.lowCut = ch.lowCut + glides[kLowCutCoefficient].current * (ch.highCut - ch.lowCut);
            outputs[c][i] = (ch.highCut - ch.lowCut) * glides[kOutputGain].current;
        }
        // Advanced once per frame, after both channels, so left and right use identical
        // coefficients.
        if (gliding)
            advanceGlides(glides, kNumValues);
    }
    for (Channel& ch : channels)
        ToneEq::flushShelves(ch.shelves);
}

void FourBandEQ::publishCurveSettings()
{
    // The designs of the values held to their ranges: what the bands do for any value in range.
    const float* v = values.get();
    const float fs = getRateOrDefault();
    const auto unit = [&](int i) { return std::clamp(v[i], 0.0f, 1.0f); };
    const auto hz = [&](int i) { return fourBandTable()[i].type->toPlain(unit(i)); };
    // Filled in full before publish, so the reader never adopts a mixture of old and new bands.
    CurveSettings& next = curveSettings.spare();
    ToneEq::Drawing& drawing = next.drawing;
    drawing.peaks[0] = ToneEq::peakDesign(unit(kMidGain), unit(kMidQ), hz(kMidFreq), fs);
    drawing.peaks[1] = ToneEq::peakDesign(unit(kHiMidGain), unit(kHiMidQ), hz(kHiMidFreq), fs);
    drawing.numPeaks = 2;
    drawing.low = ToneEq::lowShelf(unit(kLowGain), hz(kLowFreq), fs);
    drawing.high = ToneEq::highShelf(unit(kHighGain), hz(kHighFreq), fs);
    drawing.rate = fs;
    next.highCutCoefficient = onePoleCoefficient(hz(kHighCut) / fs);
    next.lowCutCoefficient = onePoleCoefficient(hz(kLowCut) / fs);
    curveSettings.publish();
}

void FourBandEQ::drawCurve()
{
    curveSettings.adopt();
    const CurveSettings& settings = curveSettings.current();
    ToneEq::drawCurve(curve, curvePoints, settings.drawing);
    for (int i = 0; i < curvePoints; ++i) {
        const auto zInverse = ToneEq::unitDelayAt(ToneEq::curveFrequency(i, curvePoints), settings.drawing.rate);
        // The high cut's one-pole, then the low cut: what the high cut passes less its own low-pass.
        const auto highCut = ToneEq::onePoleResponse(settings.highCutCoefficient, zInverse);
        const auto cuts = highCut * (1.0 - ToneEq::onePoleResponse(settings.lowCutCoefficient, zInverse));
        // The stages run in series, so their decibel values add: cuts passing half the amplitude
        // lower the point by about 6 dB. The floor keeps a zero magnitude out of the logarithm.
        curve[i] += static_cast<float>(DspMath::gainToDecibels(std::max(std::abs(cuts), kCurveMagnitudeFloor)));
    }
}

// Curve requests redraw before answering. The pointer refers to this object's own buffer, which
// the next curve request overwrites; an unknown id answers null with size 0.
void* FourBandEQ::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kCurvePointsId)
        return CurveCount::answer(&curvePoints, sizeof curvePoints, size);
    if (id == kCurveId || id == kCurveCodeId) {
        drawCurve();
        return CurveCount::answer(curve, CurveCount::curveBytes(curvePoints), size);
    }
    return CurveCount::answer(nullptr, 0, size);
}

} // namespace Ysk::Z5M
