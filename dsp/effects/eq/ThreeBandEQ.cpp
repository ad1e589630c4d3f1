/*
 * Filters two channels, or one channel copied to both outputs, through a peaking band, two shelves
 * and an output gain. A parameter change redesigns the band it belongs to, writes the result as
 * glide targets and publishes a drawing for the curve reader. The next block starts the glides,
 * advances them once per frame and reads its coefficients from their current values. The curve is
 * drawn on request from the newest published drawing, so the reader never touches the glides.
 */
#include "dsp/effects/eq/ThreeBandEQ.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/effects/eq/CurveCount.h"
#include "dsp/effects/eq/EqValueTypes.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

namespace Types = EqValueTypes;

const vqParameterInfo* threeBandTable()
{
    static const auto table = parameterTable<ThreeBandEQ::kNumParameters>({
        param("LowGain").named("Low Gain").type(Types::gain15()).byDefault(0.5f),
        param("LowFreq").named("Low Freq").type(Types::frequency20To1000()).byDefault(0.5f),
        param("MidGain").named("Mid Gain").type(Types::gain15()).byDefault(0.5f),
        param("MidFreq").named("Mid Freq").type(Types::frequency40To16000()).byDefault(0.5f),
        param("MidQ").named("Mid Q").type(Types::toneQ()).byDefault(0.5f),
        param("HighGain").named("High Gain").type(Types::gain15()).byDefault(0.5f),
        param("HighFreq").named("High Freq").type(Types::frequency2000To20000()).byDefault(0.5f),
        param("Output").type(Types::gain20()).byDefault(0.5f),
        param("MonoMode").type(Z5Effect::typeOnOff()),
    });
    return table.data();
}

// Curve positions of each frequency control's range ends, as fractions of the last index.
constexpr float kMarkerFractions[] = {0.5663f, 0.1f, 0.9677f, 0.6667f};

// Adds a half and truncates toward zero, so it rounds properly only for non-negative x, which is
// what the markers give it.
std::int32_t nearest(float x)
{
    return static_cast<std::int32_t>(x + 0.5f);
}

} // namespace

// Publishes once here so that a curve can be asked for before a parameter is set.
ThreeBandEQ::ThreeBandEQ(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(threeBandTable(), kNumVisible, kNumParameters);
    publishDrawing();
}

void ThreeBandEQ::setParameter(int index, float value)
{
    if (index < 0 || index >= kNumParameters)
        return;
    vqDSP::setParameter(index, value);
    const float* v = values.get();
    const float fs = getRateOrDefault();
    const auto hz = [&](int i) { return threeBandTable()[i].type->toPlain(v[i]); };
    switch (index) {
    case kLowGain:
    case kLowFreq:
        // setTargets writes consecutive glides from the one given, so coefficient and term of a
        // shelf, and a, m and d of the middle band, must stay neighbours in that order in the
        // Value enum.
        ToneEq::setTargets(glides + kLowCoefficient, ToneEq::lowShelf(v[kLowGain], hz(kLowFreq), fs));
        break;
    case kMidGain:
    case kMidFreq:
    case kMidQ:
        ToneEq::setTargets(glides + kMidA, ToneEq::peakDesign(v[kMidGain], v[kMidQ], hz(kMidFreq), fs));
        break;
    case kHighGain:
    case kHighFreq:
        ToneEq::setTargets(glides + kHighCoefficient, ToneEq::highShelf(v[kHighGain], hz(kHighFreq), fs));
        break;
    case kOutput:
        glides[kOutputGain].target = ToneEq::outputGain(v[kOutput]);
        break;
    case kMonoMode:
        mono = value >= 0.5f;
        return; // a mode switch starts no glide
    default:
        break;
    }
    gliding = true;
    publishDrawing();
}

void ThreeBandEQ::publishDrawing()
{
    // The designs of the values held to their ranges: what the bands do for any value in range.
    const float* v = values.get();
    const float fs = getRateOrDefault();
    const auto unit = [&](int i) { return std::clamp(v[i], 0.0f, 1.0f); };
    const auto hz = [&](int i) { return threeBandTable()[i].type->toPlain(unit(i)); };
    // Every field drawCurve reads is filled in before publish, so nothing left over from an
    // earlier drawing in the spare can show.
    ToneEq::Drawing& drawing = drawings.spare();
    drawing.peaks[0] = ToneEq::peakDesign(unit(kMidGain), unit(kMidQ), hz(kMidFreq), fs);
    drawing.numPeaks = 1;
    drawing.low = ToneEq::lowShelf(unit(kLowGain), hz(kLowFreq), fs);
    drawing.high = ToneEq::highShelf(unit(kHighGain), hz(kHighFreq), fs);
    drawing.rate = fs;
    drawings.publish();
}

// The stored values set the targets first, then the glides snap onto them. Clearing gliding has to
// follow the stored values, since setParameter raises it. The count stops short of the mono
// switch.
bool ThreeBandEQ::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    applyStoredValues(kNumVisible);
    gliding = false;
    for (Channel& c : channels)
        c = Channel{};
    snapGlides(glides, kNumValues);
    return true;
}

bool ThreeBandEQ::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    return id == kCurvePointsId && CurveCount::accept(data, size, curvePoints);
}

void* ThreeBandEQ::getData(std::uint32_t id, std::int64_t* size)
{
    if (id == kCurvePointsId)
        return CurveCount::answer(&curvePoints, sizeof curvePoints, size);
    if (id == kCurveId) {
        // Takes over the latest published drawing before reading it; without this the curve would
        // lag behind the settings.
        drawings.adopt();
        ToneEq::drawCurve(curve, curvePoints, drawings.current());
        return CurveCount::answer(curve, CurveCount::curveBytes(curvePoints), size);
    }
    if (id == kMarkersId) {
        // Markers run from the first index to the last with the four range ends between. With 512
        // points the last index is 511, and the 1000 Hz end, log10(1000 / 20) / 3 = 0.5663, lands
        // on 289.
        const float last = static_cast<float>(curvePoints - 1);
        markers[0] = 0;
        for (int i = 0; i < 4; ++i)
            markers[i + 1] = nearest(kMarkerFractions[i] * last);
        markers[5] = curvePoints - 1;
        return CurveCount::answer(markers, sizeof markers, size);
    }
    return CurveCount::answer(nullptr, 0, size);
}

// Both forms read sample i before writing it, so inputs and outputs may be the same buffers, as
// they are in mono mode.
template <bool Mono>
void ThreeBandEQ::run(const float* const* inputs, float* const* outputs, std::int64_t numFrames)
{
    constexpr int kChannels = Mono ? 1 : 2;
    bool limit = false;
    if (gliding) {
        gliding = beginGlides(glides, kNumValues, rampStep);
        limit = gliding;
    }
    // A gain term of at most 0.01 means a gain within about 0.17 dB of unity, so the band is
    // bypassed. The test waits for the glides to end because the term could otherwise grow within
    // the block.
    const bool skipMid = !gliding && std::fabs(glides[kMidM].current) <= ToneEq::kBandGainDrawThreshold;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float a = glides[kMidA].current;
        // While a and d glide separately, d is held to the limit for the current a: at a = 1 that
        // is about 1.40. Settled designs use d as it stands.
        const float d = limit ? std::min(glides[kMidD].current, ToneEq::dampingLimit(a)) : glides[kMidD].current;
        for (int c = 0; c < kChannels; ++c) {
            Channel& ch = channels[c];
            const float x = inputs[c][i];
            const float y1 = skipMid ? x : ToneEq::runPeak(ch.mid, x, a, glides[kMidM].current, d);
            const float y = ToneEq::runShelves(ch.shelves, y1, glides[kLowCoefficient].current,
                                               glides[kLowTerm].current, glides[kHighCoefficient].current,
                                               glides[kHighTerm].current) *
                            glides[kOutputGain].current;
            outputs[c][i] = y;
            if (Mono)
                outputs[1][i] = y;
        }
        if (gliding)
            advanceGlides(glides, kNumValues);
    }
    // The bypassed band's memory would be stale when its gain returns, so it restarts from zero.
    if (skipMid)
        for (Channel& ch : channels)
            ch.mid = ToneEq::PeakState{};
}

void ThreeBandEQ::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (silenceTailSkips(flags, numFrames, gliding))
        return;
    float* outputs[2] = {out[0] + offset, out[1] + offset};
    if (mono) {
        const float* inputs[1] = {outputs[0]};
        run<true>(inputs, outputs, numFrames);
    } else {
        const float* inputs[2] = {in[0] + offset, in[1] + offset};
        run<false>(inputs, outputs, numFrames);
    }
    // Once per block is enough to keep decaying shelf states from lingering at tiny values.
    for (Channel& ch : channels)
        ToneEq::flushShelves(ch.shelves);
}

} // namespace Ysk::Z5M
