/*
 * Sums the stereo input to mono, filters it, diffuses it through six allpass segments in one ring
 * buffer, delays it and feeds a four-line feedback network whose taps form the stereo wet signal.
 * setParameter turns knob values into coefficients and targets, and process glides width and gains
 * towards them. Pre-delay and size move read positions, so process fades the wet signal out before
 * setupTaps places them anew. prepare must come before process, since it sizes the buffers.
 */
#include "dsp/effects/reverbs/EconomyReverb.h"

#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace EconomyReverbHelpers {

constexpr float kTimeShortest = 0.5f;
constexpr float kTimeLongest = 10.0f;
constexpr double kMainLineSeconds = 0.5;
constexpr double kNetworkSeconds = 0.2;
// The wet mute is counted from the change itself: at 48 kHz it holds 9600 samples for the
// pre-delay and 24000 for the size.
constexpr double kPreDelayHoldSeconds = 0.2;
constexpr double kSizeHoldSeconds = 0.5;
constexpr float kNoFilterAbove = 0.99f;
// Far below hearing yet far above the denormal range. process adds it again after the low cut,
// whose subtraction works against any constant.
constexpr float kInputOffset = 1e-8f;
// Network base length L = (0.45 + 0.54 (2s − s²)) N; the diffusion segments scale with 0.181 L.
constexpr float kShortestNetwork = 0.45f;
constexpr float kNetworkPerSize = 0.54f;
constexpr float kSegmentBase = 0.181f;
constexpr float kSegmentShares[EconomyReverb::kNumSegments] = { 0.1706f, 0.2586f, 0.3344f, 0.4271f, 0.7309f, 1.0f };
constexpr float kEarlyAllpass = 0.5f;
// Network reads: lines 1..3 at 0.79, 0.79², 0.79³ of L; the difference taps at 0.72 and 0.79 × 0.72 of line 3's.
constexpr float kLineRatio = 0.79f;
constexpr float kTapRatio = 0.72f;
constexpr float kFeedbackLaw = 2.5f;
constexpr float kCoefA = 0.35f;
constexpr float kCoefB = 0.3f;
constexpr float kWetBase = 0.37f;
constexpr float kWetWidthCut = 0.1f;

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<EconomyReverb::kNumParameters>({
        param("PreDelay").named("Pre-Delay").type(Z5Effect::typeSquared()),
        param("RevTime").named("Time").type(EconomyReverb::typeTime()).byDefault(0.5f),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreq()).byDefault(0.5f),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(0.75f),
        param("Damping").type(Z5Effect::typeHighFreq()).byDefault(0.75f),
        param("Size").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Width").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Mix").type(Z5Effect::typePercent()).byDefault(0.5f),
    });
    return table.data();
}

} // namespace EconomyReverbHelpers

const vqParameterTypeSquared* EconomyReverb::typeTime()
{
    using namespace EconomyReverbHelpers;
    static const vqParameterTypeSquared type("s", "%.1f", kTimeShortest, kTimeLongest);
    return &type;
}

EconomyReverb::EconomyReverb(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(EconomyReverbHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void EconomyReverb::setParameter(int index, float value)
{
    using namespace EconomyReverbHelpers;
    // Taken before the base call, because the comparison needs the value from before this change.
    // An index out of range falls back to the new value and reads nothing from the array.
    const float previous = (index >= 0 && index < kNumParameters) ? values[index] : value;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kPreDelay:
    case kSize:
        // The taps stay put for now. The flag and the hold each keep the wet goal at 0, and a
        // further change restarts the hold.
        if (std::fabs(v - previous) > kChangeThreshold) {
            changePending = true;
            muteHold = static_cast<std::int32_t>((index == kPreDelay ? kPreDelayHoldSeconds : kSizeHoldSeconds) * rate);
        }
        break;
    case kRevTime: {
        // At v = 0.5 the feedback is 1 - exp(-1.25), about 0.71, which gives q of about 0.41 and
        // coefficients near 0.76 and 0.71. At v = 1 they reach only about 0.83 and 0.78, below the
        // 1 at which an allpass stops decaying.
        feedback = 1.0f - std::exp(-kFeedbackLaw * v);
        const float q = 0.5f * (feedback + 0.5f * (feedback - feedback * feedback));
        coefA = kCoefA + q;
        coefB = kCoefB + q;
        break;
    }
    case kLowCut: lowCutCoef = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate); break;
    case kHighCut: highCutCoef = v > kNoFilterAbove ? 1.0f : onePoleCoefficient(typeHighFreq()->toPlain(v) / rate); break;
    case kDamping: dampingCoef = v > kNoFilterAbove ? 1.0f : onePoleCoefficient(typeHighFreq()->toPlain(v) / rate); break;
    case kWidth:
        widthTarget = 0.5f - 0.5f * v;
        // The wet target also depends on the width, so the mix is applied again; its case does not
        // call back here.
        setParameter(kMix, values[kMix]);
        break;
    case kMix:
        dryTarget = 1.0f - v * v;
        // The two wet curves meet at v = 0.5, where 2v² and v are both 0.5. With the width also at
        // 0.5, the wet target is 0.32 × 0.5 = 0.16 against a dry target of 0.75.
        wetTarget = (kWetBase - kWetWidthCut * values[kWidth]) * (v < 0.5f ? 2.0f * v * v : v);
        break;
    default: break;
    }
}

bool EconomyReverb::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    wrap = static_cast<std::int32_t>(EconomyReverbHelpers::kMainLineSeconds * rate);
    const auto mainSize = static_cast<std::size_t>(wrap) + 1;
    if (mainLine.size() != mainSize)
        mainLine.assign(mainSize, 0.0f);
    else
        std::fill(mainLine.begin(), mainLine.end(), 0.0f);
    positions.fill(0);
    setTail(wrap);
    networkSize = static_cast<std::int32_t>(EconomyReverbHelpers::kNetworkSeconds * rate);
    networkWrite = 0;
    for (auto& line : networkLines) {
        if (line.size() != static_cast<std::size_t>(networkSize))
            line.assign(static_cast<std::size_t>(networkSize), 0.0f);
        else
            std::fill(line.begin(), line.end(), 0.0f);
    }
    highState = lowState = 0.0f;
    lowCutCoef = highCutCoef = 0.0f;
    std::fill(std::begin(damped), std::end(damped), 0.0f);
    applyStoredValues(kNumParameters);
    // Copied once the stored values have been applied, so the first block starts at its targets
    // instead of gliding to them.
    width = widthTarget;
    dry = dryTarget;
    wet = wetTarget;
    setupTaps();
    muteHold = 0;
    prepared = true;
    return true;
}

void EconomyReverb::setupTaps()
{
    using namespace EconomyReverbHelpers;
    changePending = false;
    const float s = values[kSize];
    // The size curve rises from 0.45 to 0.99 of the line length. Staying below 1 keeps the longest
    // delay inside the buffer, so one wrap is enough in process.
    networkBase = (kShortestNetwork + kNetworkPerSize * (2.0f * s - s * s)) * static_cast<float>(networkSize);
    const float base = kSegmentBase * networkBase;
    const std::int32_t ring = wrap + 1;
    for (int k = 0; k < kNumSegments; ++k) {
        // Positions count down in process, so a higher index holds an older sample and the gap to
        // the next position is that segment's delay. Building from positions[0] lets this run at
        // any point of the ring. At 48 kHz and full size the six segments take about 5020 of 24001
        // slots; the pre-delay must fit in the rest.
        std::int32_t next = positions[static_cast<std::size_t>(k)] + static_cast<std::int32_t>(kSegmentShares[k] * base);
        if (next >= ring)
            next -= ring;
        positions[static_cast<std::size_t>(k) + 1] = next;
    }
    const auto preDelay = static_cast<std::int32_t>(typeSquared()->toPlain(values[kPreDelay]) * 0.001f * getRateOrDefault());
    // The extra 1 keeps the pre-delay at one sample or more.
    std::int32_t last = positions[kNumSegments] + preDelay + 1;
    if (last >= ring)
        last -= ring;
    positions[kNumSegments + 1] = last;
}

std::array<std::int32_t, EconomyReverb::kNumSegments + 1> EconomyReverb::getSegments() const
{
    std::array<std::int32_t, kNumSegments + 1> segments {};
    const std::int32_t ring = wrap + 1;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        // A negative gap means the pair straddles the ring's end: with 24001 slots, 23900 to 192
        // gives -23708, corrected to 293.
        std::int32_t d = positions[k + 1] - positions[k];
        segments[k] = d < 0 ? d + ring : d;
    }
    return segments;
}

std::array<std::int32_t, EconomyReverb::kNumTaps> EconomyReverb::getNetworkDelays() const
{
    using namespace EconomyReverbHelpers;
    // At 48 kHz and full size, L is about 9504 and the delays come to about 7508, 5931 and 4685
    // for the shorter lines, then 3373 and 2665 for the difference taps.
    const float l3 = kLineRatio * kLineRatio * kLineRatio * networkBase;
    return { static_cast<std::int32_t>(networkBase), static_cast<std::int32_t>(kLineRatio * networkBase),
             static_cast<std::int32_t>(kLineRatio * kLineRatio * networkBase), static_cast<std::int32_t>(l3),
             static_cast<std::int32_t>(kTapRatio * l3), static_cast<std::int32_t>(kLineRatio * kTapRatio * l3) };
}

void EconomyReverb::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace EconomyReverbHelpers;
    if (skipsBlock(in, out, numFrames, flags, offset, changePending))
        return;
    // The taps jump only once the wet gain is nearly gone, as moving them in a sounding tail would
    // click.
    if (changePending && wet < kFadedBelow)
        setupTaps();
    if (muteHold > 0)
        muteHold -= static_cast<std::int32_t>(std::min<std::int64_t>(numFrames, muteHold));

    const std::array<std::int32_t, kNumTaps> delays = getNetworkDelays();
    std::int32_t taps[kNumTaps];
    for (int k = 0; k < kNumTaps; ++k) {
        // Derived from the write index in every processed block, so a new size takes effect here
        // without further bookkeeping.
        taps[k] = networkWrite - delays[static_cast<std::size_t>(k)];
        if (taps[k] < 0)
            taps[k] += networkSize;
    }
    const float widthStep = glideStep(width, widthTarget, rampStep);
    const float dryStep = glideStep(dry, dryTarget, rampStep);
    // A separate goal leaves wetTarget untouched, so the wet gain returns to the mix's level when
    // the mute ends.
    const float wetGoal = (changePending || muteHold > 0) ? 0.0f : wetTarget;
    const float wetStep = glideStep(wet, wetGoal, rampStep);

    float* line = mainLine.data();
    float* net[kNumLines] = { networkLines[0].data(), networkLines[1].data(), networkLines[2].data(),
                              networkLines[3].data() };
    std::int32_t* p = positions.data();
    const float c[kNumSegments] = { kEarlyAllpass, kEarlyAllpass, kEarlyAllpass, kEarlyAllpass, coefA, coefB };
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float xL = inLeft[i], xR = inRight[i];
        const float x = xL + xR + kInputOffset;
        onePoleStep(highState, highCutCoef, x);
        onePoleStep(lowState, lowCutCoef, highState);
        float u = highState - lowState + kInputOffset;
        // Each segment reads its far slot before the next segment overwrites that same slot as its
        // own input. Swapping the read and the write, or the order of the segments, would break
        // the chain.
        for (int k = 0; k < kNumSegments; ++k) {
            const float next = line[p[k + 1]] - c[k] * u;
            line[p[k]] = u + c[k] * next;
            u = next;
        }
        line[p[kNumSegments]] = u;
        const float e = line[p[kNumSegments + 1]];
        for (std::size_t k = 0; k < positions.size(); ++k)
            if (--p[k] < 0)
                p[k] = wrap;

        // The damped values are still those of the previous sample. Half their sum minus each
        // line's own value is a mix that preserves energy across four lines, so the decay comes
        // from the feedback and the damping alone.
        const float m = e + 0.5f * feedback * (damped[0] + damped[1] + damped[2] + damped[3]);
        if (++networkWrite >= networkSize)
            networkWrite = 0;
        for (int k = 0; k < kNumLines; ++k)
            net[k][networkWrite] = m - feedback * damped[k];
        for (std::int32_t& t : taps)
            if (++t >= networkSize)
                t = 0;
        onePoleStep(damped[0], dampingCoef, net[0][taps[0]]);
        onePoleStep(damped[1], dampingCoef, net[1][taps[1]]);
        const float r2 = net[2][taps[2]];
        onePoleStep(damped[2], dampingCoef, r2);
        const float b = net[2][taps[5]] - r2;
        const float r3 = net[3][taps[3]];
        onePoleStep(damped[3], dampingCoef, r3);
        const float a = r3 - net[3][taps[4]];

        width = glideToward(width, widthStep, widthTarget);
        wet = glideToward(wet, wetStep, wetGoal);
        dry = glideToward(dry, dryStep, dryTarget);
        // A width of 0 gives e + a on the left and e + b on the right. At 0.5 both sides become e
        // + (a + b) / 2, which is mono.
        const float wetL = e + a + width * (b - a);
        const float wetR = e + b - width * (b - a);
        outLeft[i] = wet * wetL + dry * xL;
        outRight[i] = wet * wetR + dry * xR;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
