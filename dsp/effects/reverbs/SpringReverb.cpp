/*
 * Sums both inputs into one delay line, smears them with a chirp filter and lets the result ring
 * in a feedback network of four lines. process reads the main line at the pre-delay and again 38
 * ms later, runs the chirp at a reduced rate, shapes the lows, and passes four allpasses kept in
 * the far part of the same line before it feeds the network. setParameter sets targets that
 * process approaches frame by frame, while a new pre-delay waits until the wet signal has faded.
 * prepare sizes and clears the buffers and has to run before process.
 */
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
// Lets the recursive parts settle at a tiny steady value in silence instead of sinking into slow
// denormal numbers.
constexpr float kInputOffset = 1e-8f;
constexpr float kHighestDirectRate = 64000.0f;
constexpr float kShortTableTopRate = 46000.0f;
constexpr int kBaseHoldPeriod = 3;
constexpr float kEchoGain = 0.5f;
constexpr float kWetBase = 0.4f;
constexpr float kWetWidthCut = 0.07f;

// Dispersion responses: one decaying chirp, its zero crossings drawing closer along it, in steps
// of 1/32768. The short table holds it sampled at 14700 Hz (working rates up to 46000 Hz, held
// for 3 frames at 44.1 kHz): a chirp whose frequency rises linearly from 0.055 cycles per tap to
// 0.39 over the table, with an envelope ((n + 1)/17)^2 up to the peak tap 16 and exp(−(n − 16)/24)
// after it, phased so that tap 16 lies on a trough and scaled to −0.9504 there; ten fixed
// opening taps replace the chirp's first ones, and a slow bias 0.0217·exp(−(n − 17)/20) after the
// peak brings its sum to 0.1265. The long table is the same chirp sampled at 16000 Hz (48 kHz held
// for 3 frames), made from the short one by tools/SpringTableGenerator.h (felu-spring-table): its
// band-limited interpolation at 44100/48000 short taps a tap, not rescaled, so its passband gain
// is 48000/44100 (+0.74 dB) above the short table's.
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
    -1230, -2845, -3728, -3015, -418, 3776, 8212, 12285, 14833, 16005, 15624, 12417,
    10897, 7393, 295, -8931, -18922, -27785, -31146, -25203, -14984, -2241, 9998, 19173,
    23486, 21895, 15255, 5057, -5768, -14673, -19190, -18412, -12638, -3758, 5565, 12528,
    15088, 12642, 6159, -2032, -9119, -12678, -11611, -6487, 625, 6957, 10101, 8960,
    4191, -2077, -7134, -8861, -6652, -1673, 3677, 6893, 6554, 2997, -1868, -5528,
    -6165, -3593, 666, 4228, 5167, 3091, -662, -3826, -4558, -2543, 849, 3442,
    3642, 1446, -1584, -3394, -2828, -397, 2111, 2922, 1548, -891, -2535, -2192,
    -231, 1746, 2192, 836, -1125, -2055, -1238, 541, 1714, 1303, -243, -1485,
    -1324, 14, 1229, 1191, 11, -1114, -1094, -13, 990, 909, -107, -955,
    -757, 216, 877, 530, -385, -820, -316, 501, 675, 45, -602, -498,
    187, 590, 234, -393, -491, 32, 470, 264, -277, -421, 0, 385,
    216, -242, -337, 41, 329, 124, -249, -238, 117, 270, 6, -251,
    -112, 186, 171, -113, -202, 33, 195, 28, -175, -78, 139, 106,
    -105, -124, 68, 127, -42, -127, 17, 118, -1, -111, -12, 100,
    17, -94, -22, 85, 20, -80, -20, 73, 14, -69, -10, 64,
    2, -60, 4, 54, -13, -49, 20, 41, -28, -32, 33, 21,
    -37, -10, 36, -2, -33, 11, 27, -21, -17, 26, 5, -26,
    5, 21, -15, -13, 20, 1, -19, 9, 13, -15, -4, 16,
    -6, -12, 13, 2, -13, 6, 8, -11, 0, 10, -8, -4,
    10, -4, -6, 8, -1, -7, 7, 1, -7, 5, 1, -6,
    4, 2, -6, 3, 2, -6, 3, 2, -5, 3, 1, -4,
    3, 0, -4, 3, -1, -3, 3, -1, -2, 3, -2, 0,
    2, -1,
};

// Built at the first call and kept, so the pointer stays valid. The rows have to follow the
// parameter indices, because the constructor picks the Mix row by kMix.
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
    // Mix at 1 makes dryTarget 0, so only the reverb is heard.
    if (id == fourCharCode("PTCC")) {
        descriptors.select(kMix, kFullyWetVariant);
        setParameter(kMix, 1.0f);
        return true;
    }
    return Z5Effect::setData(id, data, size);
}

std::int32_t SpringReverb::preDelayFromValue() const
{
    // Truncates to whole samples: 2.55 ms at 44100 Hz is 112.455, so 112.
    return static_cast<std::int32_t>(typeSquared()->toPlain(values[kPreDelay]) * 0.001f * getRateOrDefault());
}

void SpringReverb::setParameter(int index, float value)
{
    using namespace SpringReverbHelpers;
    // Taken before the base call, since afterwards the old setting is gone and the change could
    // not be measured.
    const float previous = (index >= 0 && index < kNumParameters) ? values[index] : value;
    Z5Effect::setParameter(index, value);
    const float v = value;
    const float rate = getRateOrDefault();
    switch (index) {
    case kPreDelay:
        if (std::fabs(v - previous) > kChangeThreshold) {
            // The read position must not jump while it can be heard, so the request is only noted
            // here and process carries it out. Each further change starts the hold again.
            changePending = true;
            muteHold = static_cast<std::int32_t>(kMuteHoldSeconds * rate);
        }
        break;
    case kRevTime:
        // The time shows 1..10 s by its type; the tank's feedback follows its own law.
        feedbackTarget = 0.4f * v + 0.5f;
        // diffusion2Target depends on this setting too, so it is worked out again. The feedback
        // target runs from 0.5 to 0.9; it has to stay below 1 for the network to die away.
        setParameter(kDiffusion, values[kDiffusion]);
        break;
    case kLowCut: {
        // Shown as 20..1000 Hz; 0.5 is flat, lower values boost the lows, higher ones cut them.
        const float hz = 1000.0f * v * v + 100.0f;
        shelfCoefTarget = onePoleCoefficient(hz / rate);
        // The shelf adds this multiple of the low-passed signal, so the lows get a gain of 4 (1 −
        // v)²: 4 at v = 0, 1 at 0.5, and 0 at 1, where they cancel. The corner moves from 100 to
        // 1100 Hz.
        shelfGainTarget = 4.0f * (1.0f - v) * (1.0f - v) - 1.0f;
        break;
    }
    case kDiffusion:
        diffusion1Target = 0.5f * v;
        // Lies between 0.25 and 0.8; Time 0.6 and Diffusion 1 give 0.34 × 2 = 0.68. An allpass
        // gain of 1 or more would keep the allpass from decaying.
        diffusion2Target = (0.15f * values[kRevTime] + 0.25f) * (v + 1.0f);
        break;
    case kWidth:
        // Runs backwards: this is the share of the other side's tap, 0.5 (both sides alike) at v =
        // 0 and 0 (fully apart) at v = 1. The wet level depends on Width as well, hence the call
        // for Mix.
        widthTarget = 0.5f - 0.5f * v;
        setParameter(kMix, values[kMix]);
        break;
    case kMix:
        dryTarget = 1.0f - v * v;
        // The two branches meet at v = 0.5, where both give 0.25. With Width at 0, that Mix yields
        // dry 0.75 and wet 0.1, and full Mix yields 0 and 0.2.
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
    // mainWrap is the highest index, hence the extra element. A line that already has the right
    // size is only cleared, not allocated again.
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
    // Keeps the chirp near its table's rate: 96000 Hz is halved once to 48000 Hz and held for 6
    // frames, so the filter runs at 16000 Hz with the long table.
    while (working > kHighestDirectRate) {
        working *= 0.5f;
        holdPeriod *= 2;
    }
    table = dispersionTable(working > kShortTableTopRate, tableTaps);
    // The targets are worked out for the new rate first and then copied to the live values, so the
    // first block starts on its settings instead of gliding there. With the lines empty, the
    // pre-delay can be set without a fade.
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

// Four line lengths, each 0.72 of the one before, and a short output tap used in the first two
// lines. At 44100 Hz they are 8820, 6350, 4572, 3292 and 164 samples. The longest equals
// networkWrap, the most that a ring of networkWrap + 1 samples can delay.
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

// The segments add up to about 0.718 of networkBase, so the chain ends near 0.434 s, inside the
// 0.65 s line. From start onwards the line holds allpass state instead of input, so pre-delay plus
// echo has to stay below 0.29 s.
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
    // Counted in whole blocks: at 48000 Hz the hold is 4800 frames, of which nine blocks of 512
    // leave 192, and the tenth brings it to zero. The minimum keeps it from going negative.
    if (muteHold > 0)
        muteHold -= static_cast<std::int32_t>(std::min<std::int64_t>(numFrames, muteHold));

    const std::int32_t mainSize = mainWrap + 1;
    const std::int32_t networkSize = networkWrap + 1;
    const auto wrapMain = [mainSize](std::int64_t p) { return static_cast<std::int32_t>(p % mainSize); };
    const auto wrapNetwork = [networkSize](std::int64_t p) { return static_cast<std::int32_t>(p % networkSize); };
    // Write positions move downwards, so adding a delay leads to older samples.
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

    // Only the wet signal is muted for a pre-delay change; the dry signal keeps its own target and
    // plays on.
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
        // Both inputs are read before either output is written, so a frame can be processed in
        // place.
        const float xL = inLeft[i], xR = inRight[i];
        line[mainWrite] = xL + xR + kInputOffset;
        down(mainWrite, mainWrap);
        const float y = line[r0] + kEchoGain * line[r1];
        down(r0, mainWrap);
        down(r1, mainWrap);
        const auto u = static_cast<float>(inputSection.processLowBand(y));
        // The low-pass before this step removes what the lower rate cannot carry, and the one
        // after it smooths the steps of the held value.
        if (--holdCountdown == 0) {
            holdCountdown = holdPeriod;
            if (--ringPosition < 0)
                ringPosition = kRingSize - 1;
            ring[ringPosition] = u;
            float sum = 0.0f;
            // The newest sample sits at ringPosition with older ones above it, so the sum is split
            // where the ring ends instead of wrapping each index. This needs kRingSize to be at
            // least tableTaps.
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
        // The stretch from a[k] to a[k + 1] is the delay of allpass k. Its end is read before the
        // next pass overwrites that cell with its own state, so the order of the steps matters.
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
        // Each line gets half of e plus g times half the sum of the outputs, less g times its own.
        // This mixing preserves energy, so g and the damping set the decay: q = (1, 0, 0, 0), g =
        // 0.8 and e = 0 give −0.4, 0.4, 0.4 and 0.4.
        const float m = 0.5f * (e + g * (q[0] + q[1] + q[2] + q[3]));
        for (int k = 0; k < kNumLines; ++k)
            net[k][networkWrite] = m - g * q[k];
        for (std::int32_t& position : t)
            down(position, networkWrap);
        down(shortTap0, networkWrap);
        down(shortTap1, networkWrap);
        // Read after the write and used in the next frame's m, so each loop is one frame longer
        // than its delay. The two shortest lines are low-passed at 2500 Hz, which makes their
        // highs die away sooner.
        q[0] = net[0][t[0]];
        const float tap0 = net[0][shortTap0];
        q[1] = net[1][t[1]];
        const float tap1 = net[1][shortTap1];
        onePoleStep(q[2], coef2500, net[2][t[2]]);
        onePoleStep(q[3], coef2500, net[3][t[3]]);

        width = glideToward(width, widthStep, widthTarget);
        wet = glideToward(wet, wetStep, wetGoal);
        dry = glideToward(dry, dryStep, dryTarget);
        // At width = 0.5 both sides get the mean of the two taps; at 0 the left has tap0 and the
        // right tap1. The chirp signal s2 is the same on both sides.
        const float wetL = s2 + tap0 + width * (tap1 - tap0);
        const float wetR = s2 + tap1 - width * (tap1 - tap0);
        outLeft[i] = dry * xL + wet * wetL;
        outRight[i] = dry * xR + wet * wetR;
    }
    keepTailWhileRinging(flags, out, numFrames, offset);
}

} // namespace Ysk::Z5M
