/*
 * Mixes a delayed dry signal with a wet one made in a single ring, which a list of positions cuts
 * into allpass, gate and comb segments; stepping the positions down one cell a frame turns the
 * gaps between them into delays. setParameter updates filter coefficients and gain targets at once
 * but only flags a new dry delay or layout, which process takes up at a block start when the
 * affected gain has faded. updateLayout places the positions for the chosen shape, and process
 * runs the matching network. prepare comes first: it sizes both rings and applies the stored
 * settings without a fade.
 */
#include "dsp/effects/reverbs/NonLinearReverb.h"

#include "dsp/base/FourCharCode.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Ysk::Z5M {

namespace NonLinearReverbHelpers {

constexpr float kDefaultMix = 0.5f;
constexpr float kDryDelayMaxMs = 1500.0f;
constexpr float kTimeMaxMs = 1000.0f;
constexpr double kNetworkSeconds = 1.65;
constexpr float kNoHighCutAbove = 0.99f;
// Keeps a tiny constant flowing through the filters and the network on silent input, far above the
// denormal range of float.
constexpr float kInputOffset = 1e-8f;
constexpr float kGatedInputGain = 2.0f;
constexpr float kReverseInputGain = 8.0f;
constexpr float kReverseRightGain = 1.155f;
constexpr float kWetHoldSecondsPerTime = 1.2f;
// Diffusion d = value × 0.6 + 0.4 scales every allpass coefficient.
constexpr float kDiffusionScale = 0.6f;
constexpr float kDiffusionFloor = 0.4f;
constexpr float kReverseWidthScale = -0.66f;
constexpr float kReverseWidthOffset = 0.33f;
constexpr float kWetBase = 0.1f;
constexpr float kWetWidthCut = 0.04f;

// Reverse: the shortest time scaled, and the segment scale sr × 2.5 t² / 48000.
constexpr float kReverseShortestTime = 0.04f;
constexpr double kReverseScale = 2.5;
constexpr double kLayoutRate = 48000.0;
// Gaps between neighbouring positions before scaling. They add up to 29131, so the longest time,
// scale 2.5 at 48 kHz, spans about 72800 samples and fits the ring of 79201.
constexpr int kReverseSegments[NonLinearReverb::kNumPositions - 1] = { 479,  719,  1069, 1567, 2309, 503,
                                                                       757,  1123, 1657, 2447, 3607, 659,
                                                                       967,  1433, 2113, 3119, 4603 };
constexpr float kReverseCoefficients[NonLinearReverb::kNumPositions - 1] = {
    0.69f, 0.59f, 0.49f, 0.39f, 0.29f, 0.64f, 0.54f, 0.44f, 0.34f, 0.24f, 0.14f, // first chain
    0.69f, 0.59f, 0.49f, 0.39f, 0.29f, 0.19f,                                   // second chain
};
constexpr int kSecondChainInput = 5; // the second chain takes stage 5's output

// Gated: a = Time² × 0.716 × 48000; the rows of (n, g1..g5) for a up to 7560, one per 1100
// samples, all in samples at 48 kHz.
constexpr double kGateTimeScale = 0.716;
constexpr int kGateRowSpan = 1100;
// 7560 / 1100 gives 6, the last row, so no value up to this top indexes past the table. Just above
// it the long law gives n = 7561 / 2520 = 3 with row 2, the same numbers as the last row, so the
// gate does not jump.
constexpr int kGateTableTop = 7560;
constexpr int kGateLongRowSpan = 2520;
constexpr int kGateLongRow = 2;
constexpr int kGateRows = 7;
constexpr int kGateTable[kGateRows][6] = {
    { 1, 1512, 378, 252, 216, 168 }, { 1, 1680, 336, 280, 240, 210 }, { 1, 2520, 504, 360, 315, 280 },
    { 1, 3465, 693, 495, 385, 315 }, { 2, 2520, 504, 360, 315, 280 }, { 2, 3465, 693, 495, 385, 315 },
    { 3, 2520, 504, 360, 315, 280 },
};
constexpr int kGatedSegments[6] = { 659, 971, 1433, 2113, 3119, 4603 };
constexpr float kGatedCoefficients[6] = { 0.69f, 0.59f, 0.49f, 0.39f, 0.29f, 0.19f };
constexpr float kGatedSmallestScale = 0.005f;
constexpr double kGatedScalePerN = 0.1;
constexpr int kGateCombs = 4; // the combs after the gate, rows' entries 2 to 5

// How many of comb k's lengths make up the gate in `row`: each comb's running sum ends only
// when the gate is a whole number of its lengths.
constexpr int gateCombRepeats(const int* row, int k) { return row[1] / row[k + 2]; }
// The shortest gate that every comb of `row` divides.
constexpr int gateUnit(const int* row)
{
    int unit = 1;
    for (int k = 0; k < kGateCombs; ++k) {
        const int repeats = gateCombRepeats(row, k);
        // For the 2520 row the repeats are 5, 7, 8 and 9, which gives a unit of 2520; for the 1512
        // row 4, 6, 7 and 9 give 252.
        unit = std::lcm(unit, repeats);
    }
    return unit;
}
// The first test keeps gateCombRepeats free of remainders. The second makes each table gate a
// whole number of units (1512 is 6 × 252), which lets the rounding in layOutGated return the
// table's own gate at 48 kHz.
constexpr bool gateRowsDivideExactly()
{
    for (const auto& row : kGateTable)
        for (int k = 0; k < kGateCombs; ++k)
            if (row[1] % row[k + 2] != 0 || row[1] % gateUnit(row) != 0)
                return false;
    return true;
}
static_assert(gateRowsDivideExactly(), "every comb's length divides its row's gate");

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<NonLinearReverb::kNumParameters>({
        param("DryDelay").named("Dry Delay").type(NonLinearReverb::typeDryDelay()),
        param("PreDelay").named("Pre-Delay").type(Z5Effect::typeSquared()),
        param("RevTime").named("Time").type(NonLinearReverb::typeTime()).byDefault(0.5f),
        param("Diffusion").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreq()).byDefault(0.5f),
        param("HighCut").named("High Cut").type(Z5Effect::typeHighFreq()).byDefault(0.75f),
        param("Width").type(Z5Effect::typePercent()).byDefault(0.5f),
        param("Shape").type(NonLinearReverb::typeShape()),
        param("Mix").type(Z5Effect::typePercent()).byDefault(kDefaultMix),
    });
    return table.data();
}

} // namespace NonLinearReverbHelpers

const vqParameterTypeSquared* NonLinearReverb::typeDryDelay()
{
    static const vqParameterTypeSquared type("ms", "%.0f", 0.0f, NonLinearReverbHelpers::kDryDelayMaxMs);
    return &type;
}

const vqParameterTypeSquared* NonLinearReverb::typeTime()
{
    static const vqParameterTypeSquared type("ms", "%.0f", 0.0f, NonLinearReverbHelpers::kTimeMaxMs);
    return &type;
}

const vqParameterTypeString* NonLinearReverb::typeShape()
{
    static const vqParameterTypeString type("Gated|Reverse", -1);
    return &type;
}

NonLinearReverb::NonLinearReverb(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    addFullyWetMixVariants(descriptors, kMix, NonLinearReverbHelpers::parameterInfoTable()[kMix]);
    declareParameters(NonLinearReverbHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void NonLinearReverb::resetToDefaults()
{
    for (int i = 0; i < numTotal; ++i)
        resetParameterToDefault(i);
}

bool NonLinearReverb::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == fourCharCode("PTCC")) {
        descriptors.select(kMix, kFullyWetVariant);
        setParameter(kMix, 1.0f);
        return true;
    }
    return Z5Effect::setData(id, data, size);
}

std::int32_t NonLinearReverb::delayFrames(float milliseconds) const
{
    return static_cast<std::int32_t>(milliseconds * 0.001f * getRateOrDefault());
}

void NonLinearReverb::setParameter(int index, float value)
{
    using namespace NonLinearReverbHelpers;
    // Read before the base call, which is handed the new value. An index outside the range yields
    // previous == value, so it counts as not moved.
    const float previous = (index >= 0 && index < kNumParameters) ? values[index] : value;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    const bool moved = std::fabs(v - previous) > kChangeThreshold;
    switch (index) {
    case kDryDelay: dryDelayChanged = true; break;
    case kPreDelay:
    case kShape:
        if (moved)
            layoutChanged = true;
        break;
    case kRevTime:
        if (moved) {
            layoutChanged = true;
            // Frames for which process holds the wet goal at zero, counted from the parameter
            // change and not from the relayout: Time 0.5 at 48 kHz gives 0.6 s, or 28800 frames.
            wetHold = static_cast<std::int64_t>(v * kWetHoldSecondsPerTime * rate);
        }
        break;
    case kLowCut: lowCutCoef = onePoleCoefficient(typeLowFreq()->toPlain(v) / rate); break;
    case kHighCut: highCutCoef = v > kNoHighCutAbove ? 1.0f : onePoleCoefficient(typeHighFreq()->toPlain(v) / rate); break;
    case kWidth:
        widthTarget = 0.5f - 0.5f * v;
        // wetTarget depends on the width as well, so Mix is sent again with its stored value to
        // recompute it.
        setParameter(kMix, values[kMix]);
        break;
    case kMix:
        // The two branches of the wet law meet at 0.5, where 2v² and v are both 0.5. With Mix and
        // Width at 0.5 the dry target is 0.75 and the wet target (0.1 - 0.02) × 0.5 = 0.04.
        dryTarget = 1.0f - v * v;
        wetTarget = (kWetBase - kWetWidthCut * values[kWidth]) * (v < 0.5f ? 2.0f * v * v : v);
        break;
    default: break;
    }
}

bool NonLinearReverb::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    networkLength = static_cast<std::int32_t>(NonLinearReverbHelpers::kNetworkSeconds * rate);
    const auto ringSize = static_cast<std::size_t>(networkLength) + 1;
    if (networkLine.size() != ringSize)
        networkLine.assign(ringSize, 0.0f);
    else
        std::fill(networkLine.begin(), networkLine.end(), 0.0f);
    if (inputLine.size() != 2 * ringSize)
        inputLine.assign(2 * ringSize, 0.0f);
    else
        std::fill(inputLine.begin(), inputLine.end(), 0.0f);
    // Has to precede updateLayout, since the reverse layout starts from positions[0].
    positions.fill(0);
    inputWrite = 0;
    setTail(2 * static_cast<std::int64_t>(networkLength) + 1);
    highState1 = highState2 = lowState = 0.0f;
    applyStoredValues(kNumParameters);
    widthMix = widthTarget;
    dryGain = dryTarget;
    wetLevel = wetTarget;
    updateLayout();
    // Comes after updateLayout, whose gated branch asks for a clearing pass; the ring was zeroed
    // above, so none is needed. The hold and the dry-delay flag are reset this late because
    // setParameter can raise them.
    networkFilled = true;
    fillCountdown = 0;
    wetHold = 0;
    dryDelayFrames = delayFrames(typeDryDelay()->toPlain(values[kDryDelay]));
    dryDelayChanged = false;
    prepared = true;
    return true;
}

void NonLinearReverb::updateLayout()
{
    layoutChanged = false;
    preDelayFrames = delayFrames(typeSquared()->toPlain(values[kPreDelay]));
    reverse = values[kShape] >= 0.5f;
    if (reverse)
        layOutReverse();
    else
        layOutGated();
    layoutPositions = positions;
}

void NonLinearReverb::layOutReverse()
{
    using namespace NonLinearReverbHelpers;
    const float t = std::max(kReverseShortestTime, values[kRevTime]);
    // Time 0.5 at 48 kHz gives 2.5 × 0.25 = 0.625, so the first segment is 479 × 0.625 = 299
    // samples. The lower bound on t keeps the scale from reaching zero.
    tapScale = static_cast<float>(getRateOrDefault() * kReverseScale * t * t / kLayoutRate);
    const std::int32_t ring = networkLength + 1;
    // Every segment keeps at least one sample, so the positions stay distinct at low rates.
    for (int k = 1; k < kNumPositions; ++k) {
        const auto length = std::max<std::int32_t>(1, static_cast<std::int32_t>(tapScale * kReverseSegments[k - 1]));
        positions[k] = (positions[k - 1] + length) % ring;
    }
    gateN = 0;
    gateLength = 0;
}

void NonLinearReverb::layOutGated()
{
    using namespace NonLinearReverbHelpers;
    // The table is in samples at 48 kHz: the row follows the time alone, and every length the
    // row gives scales with the rate, so that the gate and its taps last as long at every rate.
    const double scale = getRateOrDefault() / kLayoutRate;
    const double time = values[kRevTime];
    const auto a = static_cast<std::int32_t>(time * time * kGateTimeScale * kLayoutRate);
    // Time 0.3 gives a of about 3093, hence row 2 and n = 1. Time 0.5 gives about 8592, past the
    // table, so row 2 is used again with n = 8592 / 2520 = 3.
    const int* row = a <= kGateTableTop ? kGateTable[a / kGateRowSpan] : kGateTable[kGateLongRow];
    std::int32_t n = a <= kGateTableTop ? row[0] : a / kGateLongRowSpan;
    // The law as it stands wherever the layout fits the ring; at the highest rates a long time
    // would run p11 past L, so n (and the gate with it) comes down until it fits.
    std::int64_t sums[kGatedLastPosition + 1] = {};
    for (;;) {
        tapScale = std::max(kGatedSmallestScale, static_cast<float>(n * kGatedScalePerN * scale));
        const double m = n * scale;
        for (int k = 1; k <= 6; ++k)
            sums[k] = sums[k - 1] + static_cast<std::int64_t>(tapScale * kGatedSegments[k - 1]);
        // The gate nearest row[1] × m that every comb divides, so that each comb's sum ends
        // with the gate at every rate (exactly row[1] × m at 48 kHz and its multiples).
        const int unit = NonLinearReverbHelpers::gateUnit(row);
        // At 44.1 kHz with n = 3 and the 2520 row, m is 2.756, which rounds to 3 units and a gate
        // of 7560 samples. The minimum of one unit keeps the gate from vanishing at low rates.
        const auto units = std::max<std::int64_t>(1, std::llround(row[1] * m / unit));
        gateLength = static_cast<std::int32_t>(units * unit);
        sums[7] = sums[6] + gateLength;
        for (int k = 0; k < kGateCombs; ++k)
            sums[k + 8] = sums[k + 7] + gateLength / NonLinearReverbHelpers::gateCombRepeats(row, k);
        if (sums[kGatedLastPosition] <= networkLength || n <= 1)
            break;
        --n;
    }
    gateN = n;
    const std::int64_t ring = static_cast<std::int64_t>(networkLength) + 1;
    positions.fill(0);
    for (int k = 1; k <= kGatedLastPosition; ++k)
        positions[k] = static_cast<std::int32_t>(sums[k] % ring);
    networkFilled = false;
    // Long enough for the zeros written at p6 to cover the cells that the gate and comb taps go on
    // to read. The combs feed back with a gain of one, so anything left there would keep
    // circulating.
    fillCountdown = static_cast<std::int64_t>(positions[10]) + 2;
}

void NonLinearReverb::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace NonLinearReverbHelpers;
    if (skipsBlock(in, out, numFrames, flags, offset, hasPendingChange()))
        return;
    // While the change is pending the dry goal is zero, so the gain falls block by block and the
    // delay jumps only below 0.01, where the jump is hardly heard.
    if (dryDelayChanged && dryGain < kFadedBelow) {
        dryDelayChanged = false;
        dryDelayFrames = delayFrames(typeDryDelay()->toPlain(values[kDryDelay]));
    }
    // The same rule for the wet path. If the hold is still running, the wet goal stays at zero
    // after the relayout while the new network fills.
    if (layoutChanged && wetLevel < kFadedBelow)
        updateLayout();
    if (wetHold > 0)
        wetHold -= numFrames;

    const std::int32_t ring = networkLength + 1;
    // Writing moves down, so older frames lie above the write index. The dry delay is at most 1500
    // ms and the ring lasts 1.65 s, so a single subtraction wraps it.
    std::int32_t dryRead = inputWrite + dryDelayFrames;
    if (dryRead >= ring)
        dryRead -= ring;
    std::int32_t preRead = inputWrite + preDelayFrames;
    if (preRead >= ring)
        preRead -= ring;

    // Width 1 gives a target of 0 and Width 0 gives 0.5, which makes the gated outputs fully
    // separate or equal. The reverse mapping turns these into 0.33 and 0, the share of the second
    // chain.
    const float widthGoal = reverse ? widthTarget * kReverseWidthScale + kReverseWidthOffset : widthTarget;
    const float widthStep = glideStep(widthMix, widthGoal, rampStep);
    const float dryGoal = dryDelayChanged ? 0.0f : dryTarget;
    const float dryStep = glideStep(dryGain, dryGoal, rampStep);
    const float wetGoal = (layoutChanged || wetHold > 0) ? 0.0f : wetTarget;
    const float wetStep = glideStep(wetLevel, wetGoal, rampStep);

    const float d = values[kDiffusion] * kDiffusionScale + kDiffusionFloor;
    float c[kNumPositions - 1];
    for (int k = 0; k < kNumPositions - 1; ++k)
        c[k] = (reverse ? kReverseCoefficients[k] : (k < 6 ? kGatedCoefficients[k] : 0.0f)) * d;
    const int used = reverse ? kNumPositions : kGatedLastPosition + 1;
    const float inputGain = reverse ? kReverseInputGain : kGatedInputGain;
    float* line = networkLine.data();
    std::int32_t* p = positions.data();

    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        float* frame = &inputLine[2 * static_cast<std::size_t>(inputWrite)];
        frame[0] = inLeft[i];
        frame[1] = inRight[i];
        if (--inputWrite < 0)
            inputWrite = ring - 1;
        const float* pre = &inputLine[2 * static_cast<std::size_t>(preRead)];
        float x = (pre[0] + pre[1]) * inputGain + kInputOffset;
        if (--preRead < 0)
            preRead = ring - 1;

        onePoleStep(highState1, highCutCoef, x);
        onePoleStep(highState2, highCutCoef, highState1);
        onePoleStep(lowState, lowCutCoef, highState2);
        float u = highState2 - lowState + kInputOffset;

        float left = 0.0f, right = 0.0f;
        if (reverse) {
            float u5 = 0.0f;
            for (int k = 1; k <= kGatedLastPosition; ++k) {
                // The sample at p[k] must be read before the next pass, which overwrites that cell
                // as the start of its own segment.
                const float next = line[p[k]] - c[k - 1] * u;
                line[p[k - 1]] = c[k - 1] * next + u;
                u = next;
                if (k == kSecondChainInput)
                    u5 = u;
            }
            const float u11 = u;
            u = u5;
            for (int k = kGatedLastPosition + 1; k < kNumPositions; ++k) {
                const float next = line[p[k]] - c[k - 1] * u;
                line[p[k - 1]] = c[k - 1] * next + u;
                u = next;
            }
            left = u11 - u * widthMix;
            right = kReverseRightGain * (u11 + u * widthMix);
        } else {
            for (int k = 1; k <= 6; ++k) {
                const float next = line[p[k]] - c[k - 1] * u;
                line[p[k - 1]] = c[k - 1] * next + u;
                u = next;
            }
            if (networkFilled) {
                line[p[6]] = u;
                const float a8 = line[p[8]], a9 = line[p[9]], a10 = line[p[10]], a11 = line[p[11]];
                // t is the input minus itself one gate ago, and each comb adds t to its own output
                // one comb length ago. As the gate is a whole number of comb lengths, each echo
                // added is later taken away: a gate of 7560 with a comb of 1512 gives five equal
                // echoes and then nothing.
                const float t = u - line[p[7]];
                line[p[7]] = t + a8;
                line[p[8]] = t + a9;
                line[p[9]] = t + a10;
                line[p[10]] = t + a11;
                const float A = t - a9 + a8 + a11;
                const float B = t - a9 + a8 + a10;
                left = A - (A - B) * widthMix;
                right = B + (A - B) * widthMix;
            } else {
                line[p[6]] = 0.0f;
                if (--fillCountdown <= 0)
                    networkFilled = true;
            }
        }
        for (int k = 0; k < used; ++k)
            if (--p[k] < 0)
                p[k] = networkLength;

        widthMix = glideToward(widthMix, widthStep, widthGoal);
        wetLevel = glideToward(wetLevel, wetStep, wetGoal);
        dryGain = glideToward(dryGain, dryStep, dryGoal);
        // Read after this frame's input was stored, so a dry delay of zero returns the current
        // input.
        const float* dry = &inputLine[2 * static_cast<std::size_t>(dryRead)];
        outLeft[i] = wetLevel * left + dryGain * dry[0];
        outRight[i] = wetLevel * right + dryGain * dry[1];
        if (--dryRead < 0)
            dryRead = ring - 1;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
