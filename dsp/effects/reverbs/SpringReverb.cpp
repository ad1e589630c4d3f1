#include "dsp/effects/reverbs/SpringReverb.h"

#include "dsp/base/FourCharCode.h"
#include "dsp/base/parameters/vqParameterRow.h"
#include "dsp/blocks/smoothing/LinearGlide.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace SpringReverbHelpers {

constexpr float kDefaultMix = 0.5f;
constexpr float kTimeShortest = 1.0f;
constexpr float kTimeLongest = 10.0f;
constexpr double kMainLineSeconds = 0.65;
constexpr double kNetworkSeconds = 0.2;
constexpr double kEchoSeconds = 0.038;
constexpr double kAllpassStartSeconds = 0.29;
constexpr double kMuteHoldSeconds = 0.1;
constexpr float kAllpassShare = 0.275f;
constexpr float kLineRatio = 0.72f;
constexpr float kShortTapShare = 0.05f;
constexpr float kDampingHz = 2500.0f;
constexpr float kSectionHz = 11000.0f; // both anti-alias sections: a crossover at 5.5 kHz
constexpr float kInputOffset = 1e-8f;
constexpr float kHighestDirectRate = 64000.0f;
constexpr float kShortTableTopRate = 46000.0f;
constexpr int kBaseHoldPeriod = 3;
constexpr float kEchoGain = 0.5f;
constexpr float kWetBase = 0.4f;
constexpr float kWetWidthCut = 0.07f;

// Dispersion responses, a stand-in until measured ones arrive, made by this generator: a
// decaying chirp whose frequency rises linearly from 0.055 cycles per tap to f1 over the table,
// with an envelope ((n + 1)/(p + 1))^r up to the peak tap p and exp(−(n − p)/tau) after it,
// phased so that tap p lies on a trough and scaled to the stated peak; the stated opening taps
// replace the chirp's first ones, a slow bias d·exp(−(n − p − 1)/20) after the peak sets the
// stated sum, and every value is rounded to a step of 1/32768. f1, tau and r were searched for
// 108 zero crossings with the peak at tap p: 244 taps f1 0.39, tau 24, r 2 (d 0.0217); 266 taps
// f1 0.354, tau 112, r 1 (d −0.0204).
const std::int16_t kShortTable[SpringReverb::kShortTableTaps] = {
    -1726, -3268, -3663, -1834, 2075, 6993, 11531, 14667, 15984, 15453, 12034, 10456,
    5288, -3340, -14105, -24478, -31143, -27098, -16531, -2873, 10439, 20059, 23612, 20370,
    11494, -250, -11271, -18235, -19112, -13861, -4472, 5682, 13012, 15003, 11157, 3203,
    -5567, -11601, -12542, -8226, -756, 6424, 10086, 8710, 3199, -3566, -8163, -8367,
    -4290, 1694, 6252, 6942, 3582, -1677, -5636, -5986, -2704, 1968, 4983, 4479,
    986, -2974, -4652, -3000, 619, 3473, 3502, 847, -2304, -3471, -1844, 1107,
    2893, 2099, -448, -2456, -2201, -45, 1958, 1987, 136, -1733, -1828, -165,
    1509, 1521, -38, -1463, -1273, 230, 1351, 894, -535, -1275, -530, 750,
    1041, 65, -929, -737, 330, 891, 276, -656, -684, 170, 722, 256,
    -530, -541, 187, 588, 117, -493, -351, 285, 442, -81, -448, -109,
    365, 227, -264, -302, 143, 315, -48, -308, -37, 271, 88, -236,
    -128, 192, 143, -162, -154, 130, 149, -113, -146, 96, 133, -91,
    -123, 85, 107, -88, -93, 88, 74, -92, -56, 92, 33, -93,
    -12, 87, -12, -78, 31, 61, -49, -41, 58, 16, -60, 8,
    51, -30, -34, 43, 10, -45, 13, 34, -31, -15, 36, -8,
    -29, 24, 11, -30, 10, 20, -23, -3, 23, -15, -10, 21,
    -8, -13, 18, -3, -14, 14, 0, -14, 12, 1, -12, 10,
    1, -11, 9, 0, -9, 9, -1, -7, 8, -3, -5, 8,
    -5, -2, 6, -6, 1, 4, -6, 3, 1, -5, 5, -2,
    -2, 4, -4, 1, 2, -4, 3, -1, -2, 3, -3, 1,
    1, -2, 2, -1,
};

const std::int16_t kLongTable[SpringReverb::kLongTableTaps] = {
    -1230, -2735, -3713, -6520, -7635, -7257, -4979, -783, 4872, 11041, 16416, 19561,
    19240, 14779, 6369, -4784, -16539, -26172, -30972, -26614, -16826, -3033, 11563, 23394,
    29411, 27921, 19152, 5339, -9759, -21840, -27295, -24360, -13798, 1174, 15769, 25126,
    25976, 17885, 3590, -11805, -22596, -24620, -16979, -2580, 12823, 22867, 23243, 13673,
    -1750, -16176, -23000, -18965, -5887, 9981, 20826, 21144, 10681, -5196, -18097, -21024,
    -12295, 3279, 16866, 20571, 12146, -3431, -16702, -19431, -9845, 5975, 17763, 17705,
    5789, -9905, -18522, -13978, 524, 14501, 17666, 7628, -8042, -17313, -12945, 1629,
    14736, 15713, 3738, -11189, -16423, -7463, 7895, 16105, 9828, -5251, -15298, -10982,
    3624, 14594, 11346, -2930, -14100, -10990, 3226, 13947, 10055, -4331, -13904, -8387,
    6180, 13751, 5925, -8446, -12995, -2523, 10738, 11187, -1660, -12317, -7856, 6185,
    12353, 2956, -10037, -9991, 2969, 11862, 4984, -8421, -10292, 1847, 11270, 4945,
    -8191, -9558, 2717, 10895, 3131, -9094, -7676, 5176, 10032, -428, -10062, -3978,
    8216, 7284, -5193, -9150, 1736, 9617, 1576, -8941, -4352, 7489, 6421, -5616,
    -7761, 3628, 8467, -1733, -8673, 70, 8538, 1303, -8199, -2367, 7778, 3141,
    -7357, -3649, 7000, 3927, -6740, -3997, 6595, 3878, -6560, -3577, 6619, 3094,
    -6739, -2423, 6873, 1561, -6955, -508, 6911, -710, -6649, 2046, 6083, -3411,
    -5136, 4675, 3767, -5666, -1996, 6186, -67, -6045, 2213, 5114, -4128, -3380,
    5435, 1013, -5773, 1610, 4913, -3928, -2887, 5309, 76, -5246, 2787, 3584,
    -4783, -711, 5114, -2435, -3488, 4615, 409, -4794, 2851, 2725, -4713, 713,
    4096, -3743, -1180, 4574, -2422, -2554, 4435, -1137, -3394, 3984, -96, -3816,
    3465, 631, -3965, 3032, 1051, -3960, 2763, 1196, -3877, 2683, 1094, -3738,
    2779, 761, -3520, 3004, 207, -3162, 3277, -551, -2584, 3471, -1451, -1713,
    3419, -2359,
};

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<SpringReverb::kNumParameters>({
        param("PreDelay").named("Pre Delay").type(Z5Effect::typeSquared()).byDefault(0.1f),
        param("RevTime").named("Time").type(SpringReverb::typeTime()).byDefault(0.6f),
        param("LowCut").named("Low Cut").type(Z5Effect::typeLowFreq()).byDefault(0.5f),
        param("Diffusion").type(Z5Effect::typePercent()).byDefault(1.0f),
        param("Width").type(Z5Effect::typePercent()),
        param("Mix").type(Z5Effect::typePercent()).byDefault(kDefaultMix),
    });
    return table.data();
}

} // namespace SpringReverbHelpers

const vqParameterTypeExp* SpringReverb::typeTime()
{
    using namespace SpringReverbHelpers;
    static const vqParameterTypeExp type("s", "%.1f", kTimeShortest, kTimeLongest);
    return &type;
}

const std::int16_t* SpringReverb::dispersionTable(bool longTable, int& taps)
{
    taps = longTable ? kLongTableTaps : kShortTableTaps;
    return longTable ? SpringReverbHelpers::kLongTable : SpringReverbHelpers::kShortTable;
}

SpringReverb::SpringReverb(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    addFullyWetMixVariants(descriptors, kMix, SpringReverbHelpers::parameterInfoTable()[kMix]);
    declareParameters(SpringReverbHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
    useInstanceDescriptors(descriptors);
}

void SpringReverb::resetToDefaults()
{
    for (int i = 0; i < numTotal; ++i)
        resetParameterToDefault(i);
}

bool SpringReverb::setData(std::uint32_t id, const void* data, std::int64_t size)
{
    if (id == fourCharCode("PTCC")) {
        descriptors.select(kMix, kFullyWetVariant);
        setParameter(kMix, 1.0f);
        return true;
    }
    return Z5Effect::setData(id, data, size);
}

std::int32_t SpringReverb::preDelayFromValue() const
{
    return static_cast<std::int32_t>(typeSquared()->toPlain(values[kPreDelay]) * 0.001f * getRateOrDefault());
}

void SpringReverb::setParameter(int index, float value)
{
    using namespace SpringReverbHelpers;
    const float previous = (index >= 0 && index < kNumParameters) ? values[index] : value;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kPreDelay:
        if (std::fabs(v - previous) > kChangeThreshold) {
            changePending = true;
            muteHold = static_cast<std::int32_t>(kMuteHoldSeconds * rate);
        }
        break;
    case kRevTime:
        // The time shows 1..10 s by its type; the tank's feedback follows its own law.
        feedbackTarget = 0.4f * v + 0.5f;
        setParameter(kDiffusion, values[kDiffusion]);
        break;
    case kLowCut: {
        // Shown as 20..1000 Hz; 0.5 is flat, lower values boost the lows, higher ones cut them.
        const float hz = 1000.0f * v * v + 100.0f;
        shelfCoefTarget = onePoleCoefficient(hz / rate);
        shelfGainTarget = 4.0f * (1.0f - v) * (1.0f - v) - 1.0f;
        break;
    }
    case kDiffusion:
        diffusion1Target = 0.5f * v;
        diffusion2Target = (0.15f * values[kRevTime] + 0.25f) * (v + 1.0f);
        break;
    case kWidth:
        widthTarget = 0.5f - 0.5f * v;
        setParameter(kMix, values[kMix]);
        break;
    case kMix:
        dryTarget = 1.0f - v * v;
        wetTarget = (kWetBase - kWetWidthCut * values[kWidth]) * (v > 0.5f ? 0.5f * v : v * v);
        break;
    default: break;
    }
}

bool SpringReverb::prepare(vqStreamInfo* info)
{
    using namespace SpringReverbHelpers;
    Z5Effect::prepare(info);
    const float rate = getRateOrDefault();
    mainWrite = 0;
    mainWrap = static_cast<std::int32_t>(kMainLineSeconds * rate);
    if (mainLine.size() != static_cast<std::size_t>(mainWrap) + 1)
        mainLine.assign(static_cast<std::size_t>(mainWrap) + 1, 0.0f);
    else
        std::fill(mainLine.begin(), mainLine.end(), 0.0f);
    setTail(mainWrap);
    networkWrite = 0;
    networkWrap = static_cast<std::int32_t>(kNetworkSeconds * rate);
    for (auto& line : networkLines) {
        if (line.size() != static_cast<std::size_t>(networkWrap) + 1)
            line.assign(static_cast<std::size_t>(networkWrap) + 1, 0.0f);
        else
            std::fill(line.begin(), line.end(), 0.0f);
    }
    shelfState = 0.0f;
    std::fill(std::begin(q), std::end(q), 0.0f);
    coef2500 = onePoleCoefficient(kDampingHz / rate);
    for (CrossoverFilter* section : { &outputSection, &inputSection }) {
        *section = CrossoverFilter();
        section->setFrequency(kSectionHz / rate);
    }
    std::fill(std::begin(ring), std::end(ring), 0.0f);
    heldOutput = 0.0f;
    holdCountdown = 1;
    ringPosition = 1;
    float working = rate;
    holdPeriod = kBaseHoldPeriod;
    while (working > kHighestDirectRate) {
        working *= 0.5f;
        holdPeriod *= 2;
    }
    table = dispersionTable(working > kShortTableTopRate, tableTaps);
    applyStoredValues(kNumParameters);
    wet = wetTarget;
    dry = dryTarget;
    width = widthTarget;
    feedback = feedbackTarget;
    diffusion1 = diffusion1Target;
    diffusion2 = diffusion2Target;
    shelfCoef = shelfCoefTarget;
    shelfGain = shelfGainTarget;
    changePending = false;
    preDelay = preDelayFromValue();
    networkBase = networkWrap;
    muteHold = 0;
    prepared = true;
    return true;
}

void SpringReverb::getNetworkDelays(std::int32_t (&delays)[5]) const
{
    using namespace SpringReverbHelpers;
    const auto ln = static_cast<float>(networkBase);
    delays[0] = networkBase;
    delays[1] = static_cast<std::int32_t>(kLineRatio * ln);
    delays[2] = static_cast<std::int32_t>(kLineRatio * kLineRatio * ln);
    delays[3] = static_cast<std::int32_t>(kLineRatio * kLineRatio * kLineRatio * ln);
    delays[4] = static_cast<std::int32_t>(kShortTapShare * kLineRatio * kLineRatio * kLineRatio * ln);
}

void SpringReverb::getAllpassLayout(std::int32_t& start, std::int32_t (&segments)[4]) const
{
    using namespace SpringReverbHelpers;
    const auto ln = static_cast<float>(networkBase);
    start = static_cast<std::int32_t>(kAllpassStartSeconds * getRateOrDefault());
    float share = kAllpassShare;
    for (std::int32_t& segment : segments) {
        segment = static_cast<std::int32_t>(share * ln);
        share *= kLineRatio;
    }
}

void SpringReverb::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    using namespace SpringReverbHelpers;
    if (skipsBlock(in, out, numFrames, flags, offset, changePending))
        return;
    if (changePending && wet < kFadedBelow) {
        changePending = false;
        preDelay = preDelayFromValue();
        networkBase = networkWrap;
    }
    if (muteHold > 0)
        muteHold -= static_cast<std::int32_t>(std::min<std::int64_t>(numFrames, muteHold));

    const std::int32_t mainSize = mainWrap + 1;
    const std::int32_t networkSize = networkWrap + 1;
    const auto wrapMain = [mainSize](std::int64_t p) { return static_cast<std::int32_t>(p % mainSize); };
    const auto wrapNetwork = [networkSize](std::int64_t p) { return static_cast<std::int32_t>(p % networkSize); };
    std::int32_t r0 = wrapMain(static_cast<std::int64_t>(mainWrite) + preDelay);
    std::int32_t r1 = wrapMain(static_cast<std::int64_t>(r0) + static_cast<std::int32_t>(kEchoSeconds * getRateOrDefault()));
    std::int32_t start = 0;
    std::int32_t segments[4] = {};
    getAllpassLayout(start, segments);
    std::int32_t a[5];
    a[0] = wrapMain(static_cast<std::int64_t>(mainWrite) + start);
    for (int k = 0; k < 4; ++k)
        a[k + 1] = wrapMain(static_cast<std::int64_t>(a[k]) + segments[k]);
    std::int32_t delays[5] = {};
    getNetworkDelays(delays);
    std::int32_t t[4];
    for (int k = 0; k < kNumLines; ++k)
        t[k] = wrapNetwork(static_cast<std::int64_t>(networkWrite) + delays[k]);
    std::int32_t shortTap0 = wrapNetwork(static_cast<std::int64_t>(networkWrite) + delays[4]);
    std::int32_t shortTap1 = shortTap0;

    const float wetGoal = (changePending || muteHold > 0) ? 0.0f : wetTarget;
    const float wetStep = glideStep(wet, wetGoal, rampStep);
    const float dryStep = glideStep(dry, dryTarget, rampStep);
    const float widthStep = glideStep(width, widthTarget, rampStep);
    const float feedbackStep = glideStep(feedback, feedbackTarget, rampStep);
    const float diffusion1Step = glideStep(diffusion1, diffusion1Target, rampStep);
    const float diffusion2Step = glideStep(diffusion2, diffusion2Target, rampStep);
    const float shelfCoefStep = glideStep(shelfCoef, shelfCoefTarget, rampStep);
    const float shelfGainStep = glideStep(shelfGain, shelfGainTarget, rampStep);

    const auto down = [](std::int32_t& p, std::int32_t wrap) {
        if (--p < 0)
            p = wrap;
    };
    float* line = mainLine.data();
    float* net[kNumLines] = { networkLines[0].data(), networkLines[1].data(), networkLines[2].data(),
                              networkLines[3].data() };
    const float* inLeft = in[0] + offset;
    const float* inRight = in[1] + offset;
    float* outLeft = out[0] + offset;
    float* outRight = out[1] + offset;
    for (std::int64_t i = 0; i < numFrames; ++i) {
        const float xL = inLeft[i], xR = inRight[i];
        line[mainWrite] = xL + xR + kInputOffset;
        down(mainWrite, mainWrap);
        const float y = line[r0] + kEchoGain * line[r1];
        down(r0, mainWrap);
        down(r1, mainWrap);
        const auto u = static_cast<float>(inputSection.processLowBand(y));
        if (--holdCountdown == 0) {
            holdCountdown = holdPeriod;
            if (--ringPosition < 0)
                ringPosition = kRingSize - 1;
            ring[ringPosition] = u;
            float sum = 0.0f;
            const int first = std::min(tableTaps, kRingSize - ringPosition);
            for (int k = 0; k < first; ++k)
                sum += table[k] * ring[ringPosition + k];
            for (int k = first; k < tableTaps; ++k)
                sum += table[k] * ring[ringPosition + k - kRingSize];
            heldOutput = sum * kTableStep;
        }
        const auto s = static_cast<float>(outputSection.processLowBand(heldOutput));
        onePoleStep(shelfState, shelfCoef, s);
        const float s2 = s + shelfGain * shelfState + kInputOffset;
        shelfCoef = glideToward(shelfCoef, shelfCoefStep, shelfCoefTarget);
        shelfGain = glideToward(shelfGain, shelfGainStep, shelfGainTarget);

        float z = s2;
        for (int k = 0; k < 4; ++k) {
            const float c = k < 2 ? diffusion1 : diffusion2;
            const float next = line[a[k + 1]] - c * z;
            line[a[k]] = z + c * next;
            z = next;
        }
        for (std::int32_t& position : a)
            down(position, mainWrap);
        const float e = z;
        diffusion1 = glideToward(diffusion1, diffusion1Step, diffusion1Target);
        diffusion2 = glideToward(diffusion2, diffusion2Step, diffusion2Target);
        feedback = glideToward(feedback, feedbackStep, feedbackTarget);
        const float g = feedback;

        down(networkWrite, networkWrap);
        const float m = 0.5f * (e + g * (q[0] + q[1] + q[2] + q[3]));
        for (int k = 0; k < kNumLines; ++k)
            net[k][networkWrite] = m - g * q[k];
        for (std::int32_t& position : t)
            down(position, networkWrap);
        down(shortTap0, networkWrap);
        down(shortTap1, networkWrap);
        q[0] = net[0][t[0]];
        const float tap0 = net[0][shortTap0];
        q[1] = net[1][t[1]];
        const float tap1 = net[1][shortTap1];
        onePoleStep(q[2], coef2500, net[2][t[2]]);
        onePoleStep(q[3], coef2500, net[3][t[3]]);

        width = glideToward(width, widthStep, widthTarget);
        wet = glideToward(wet, wetStep, wetGoal);
        dry = glideToward(dry, dryStep, dryTarget);
        const float wetL = s2 + tap0 + width * (tap1 - tap0);
        const float wetR = s2 + tap1 - width * (tap1 - tap0);
        outLeft[i] = dry * xL + wet * wetL;
        outRight[i] = dry * xR + wet * wetR;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
