// The tube stages of the profiled distortion: knees, drive and make-up gains, the eight shaping
// laws and the shared shaping table, and the third stage's oversampling wrapper.
#include "dsp/effects/distortion/ProfiledDistortion.h"

#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <array>
#include <cmath>

namespace Ysk::Z5M {

namespace {

// Turns a tube stage's settings into knee coefficients and target gains, then shapes samples one
// at a time by the stage's law. updateKnee and updateStageGains prepare what processTubeStage
// reads, though it takes the gains from the separate Current copies. Several laws bend the signal
// through one shared table, built on first use. processThirdStageStereo runs the third stage on
// both channels and keeps their memory in stageState and previousInput.
constexpr float kTubeStageDriveCube = 1200.0f;
constexpr float kTubeStageStereoSpread = 1.05f;
constexpr float kTubeStageWrappedDrive = 50.0f;
constexpr float kTubeStageWetBelow = 0.2f;
constexpr float kTubeStageWrapStereo = 1.95f;
constexpr float kTubeStageWrap = 2.0f;
constexpr float kTubeStageUniSlope = 3.9f;
constexpr float kTubeStageUniFloor = 0.1f;
constexpr float kTubeStageIntegrateTop = 200.0f;
constexpr float kTubeStageIntegrateSpan = 198.0f;
constexpr float kTubeStageDifferentiateSpan = 0.999f;
constexpr double kTubeStageTableCentre = 5000.0;
constexpr double kTubeStageTableScale = 2500.0;
constexpr double kTubeStageTableDecimals = 1e6;

using TubeStageTable = std::array<float, ProfiledDistortion::kShapingTableSize>;

// The polynomial is zero at -2, 0 and 2 and gives 1 at x = 1: 1 · (-3) · (-7) / 21. The entries
// run from -2 to just below 2, so the table repeats without a step.
TubeStageTable buildTubeStageTable()
{
    TubeStageTable table {};
    for (int i = 0; i < ProfiledDistortion::kShapingTableSize; ++i) {
        const double x = (static_cast<double>(i) - kTubeStageTableCentre) / kTubeStageTableScale;
        const double x2 = x * x;
        const double f = x * (x2 - 4.0) * (x2 - 8.0) / 21.0;
        table[static_cast<std::size_t>(i)] = static_cast<float>(std::round(f * kTubeStageTableDecimals) / kTubeStageTableDecimals);
    }
    return table;
}

// +1 for v ≥ 0 (−0 included), −1 otherwise.
float tubeStageSign(float v)
{
    return v >= 0.0f ? 1.0f : -1.0f;
}

} // namespace

const float* ProfiledDistortion::shapingTable()
{
    // Built once, by the first call, which pays for all 10000 entries.
    static const TubeStageTable table = buildTubeStageTable();
    return table.data();
}

float ProfiledDistortion::shape(float a)
{
    static const float* const table = shapingTable();
    // One period spans 4 units of a: 0 lands on entry 5000 (value 0), 1 on 7500 (value 1), and 2
    // on 10000, which wraps to entry 0.
    const float p = (a * 0.25f + 0.5f) * static_cast<float>(kShapingTableSize);
    // An infinite or NaN position has no valid integer index, so it yields silence.
    if (!std::isfinite(p))
        return 0.0f;
    const float whole = std::floor(p);
    const float phi = p - whole;
    // The argument is ≥ 0 by contract; fmod keeps any position inside the table.
    const auto i = static_cast<std::int64_t>(std::fmod(whole, static_cast<float>(kShapingTableSize)));
    const std::int64_t index = i < 0 ? 0 : i;
    const std::int64_t next = (index + 1) % kShapingTableSize;
    return (1.0f - phi) * table[index] + phi * table[next];
}

// Fits a parabola that leaves y = a at 1 - s with slope 1 and reaches y = 1 at 1 + s with slope 0.
// For soft = 0.5, s is 0.25 and the coefficients are -1, 2.5 and -0.5625, giving 0.75 at 0.75 and
// 1 at 1.25.
void ProfiledDistortion::updateKnee(TubeStage& stage)
{
    const float s = stage.soft * stage.soft;
    if (!stage.hard && s > 0.0f) {
        stage.kneeA = -0.25f / s;
        stage.kneeB = (1.0f / s + 1.0f) * 0.5f;
        stage.kneeC = (2.0f - s - 1.0f / s) * 0.25f;
        stage.kneeHalfWidth = s;
        stage.inputScale = 1.0f + 2.0f * s;
    } else {
        // The old coefficients may stay: with a zero half width no input falls inside the knee.
        stage.kneeHalfWidth = 0.0f;
        stage.inputScale = 1.0f;
    }
}

void ProfiledDistortion::updateStageGains(TubeStage& stage, float driveShare)
{
    const float d = stage.drive * driveShare;
    if (stage.mode == kWrapped) {
        stage.driveGain = stage.driveGainStereo = 1.0f + kTubeStageWrappedDrive * d;
    } else {
        const float e = kTubeStageStereoSpread * d;
        // The cube keeps low drive gentle: d = 0.1 gives a gain of 2.2, d = 1 gives 1201.
        stage.driveGain = 1.0f + kTubeStageDriveCube * d * d * d;
        stage.driveGainStereo = 1.0f + kTubeStageDriveCube * e * e * e;
    }
    float c = 1.0f / stage.driveGain;
    // Make-up starts as the inverse of the gain; below the threshold its distance, in dB, is
    // divided by the exponent. With threshold 1 and exponent 2, a gain of 100 is made up by 0.1
    // instead of 0.01.
    if (stage.compThreshold > c)
        c = stage.compThreshold * std::pow(c / stage.compThreshold, 1.0f / stage.compExponent);
    stage.makeup = c * stage.outVolume;
}

float ProfiledDistortion::processTubeStage(TubeStage& stage, float* state, int channel, float x)
{
    const float m = driveRamp;
    // Most laws with a dry share fade in over the first fifth of the drive; m = 0.1 gives half
    // wet.
    const float w = m > kTubeStageWetBelow ? 1.0f : m / kTubeStageWetBelow;
    const float dk = stage.drive * m;
    switch (stage.mode) {
    case kSine: {
        const float g = channel == 1 && stereoSine ? stage.driveGainStereoCurrent : stage.driveGainCurrent;
        const float y = shape(std::fabs(g * x));
        // Gains from 1 to 2 crossfade from dry to shaped, so unity gain passes x unchanged.
        const float v = g > 2.0f ? 1.0f : g - 1.0f;
        return (1.0f - v) * x + tubeStageSign(x) * v * y * stage.makeupCurrent;
    }
    case kVinylLaw: {
        const float a = std::fabs(x);
        // Works on the magnitude and drops the sign; soft = 1 leaves a, soft = 0 gives 4a².
        float q = (4.0f * a * a - a) * (1.0f - stage.soft * stage.soft) + a;
        q = q > 1.0f ? 1.0f : (q < -1.0f ? -1.0f : q);
        return (1.0f - dk) * x + dk * stage.outVolume * q;
    }
    case kIntegrate: {
        state[0] = (state[0] + x) * leakFactor;
        const float r = 1.0f - dk;
        // The ceiling on the running sum falls from 200 without drive to 2 at full drive; dk = 0.5
        // gives 14.375.
        const float level = kTubeStageIntegrateTop - kTubeStageIntegrateSpan * (1.0f - r * r * r * r);
        const float a = std::fabs(state[0]) / level;
        float y = 1.0f;
        if (!(a > 1.0f)) {
            const float y1 = shape(a);
            const float y2 = shape(y1 < 0.0f ? 0.0f : y1);
            y = stage.soft * y2 + (1.0f - stage.soft) * y1;
        }
        const float o = level * y * tubeStageSign(state[0]);
        // Differencing the limited sum undoes the integration, so only the limiting colours the
        // signal.
        const float delta = o - state[1];
        state[1] = o;
        const float h = dk > 0.5f ? 2.0f * dk : 1.0f;
        return (1.0f - w) * x + w * h * delta * stage.outVolume;
    }
    case kDifferentiate: {
        onePoleStep(state[3], diffCoef, x);
        const float low = state[3];
        const float hp = x - low;
        const float delta = hp - state[0];
        state[0] = hp;
        const float r = 1.0f - dk;
        // Limits the step between samples, from 1 down to 0.001; that remainder keeps the division
        // below finite at full drive.
        const float level = 1.0f - kTubeStageDifferentiateSpan * (1.0f - r * r);
        const float a = std::fabs(delta) / level;
        const float y = a > 1.0f ? 1.0f : (1.0f - stage.soft) * shape(a) + stage.soft * a;
        // Adding the limited step to the leaky previous result rebuilds the waveform; the lowpass
        // in state[2] then takes out its slow drift.
        const float z = level * y * tubeStageSign(delta) + state[1];
        onePoleStep(state[2], diffCoef, z);
        state[1] = z * leakFactor;
        return (low + z - state[2]) * stage.outVolume;
    }
    case kUniTube: {
        // The floor of 0.1 keeps k above zero for the division by k below.
        const float k = kTubeStageUniSlope * dk * dk + kTubeStageUniFloor;
        const float u = 0.5f * k * x + 0.5f;
        const float y = u > 1.0f ? 1.0f : (u < 0.0f ? u : shape(u));
        const float r = 2.0f * stage.outVolume * y / k - 1.0f;
        return (1.0f - w) * x + w * r;
    }
    case kWrapped: {
        const float a = std::fabs(stage.driveGainCurrent * x);
        // Values past 1 jump to the negative side: 1.5 becomes -0.5, or -0.45 with the stereo
        // modulus. That modulus waits for a > 1, as it would otherwise wrap already at 0.95.
        const float modulus = stereoSine && channel == 1 && a > 1.0f ? kTubeStageWrapStereo : kTubeStageWrap;
        const float r = std::fmod(a + 1.0f, modulus) - 1.0f;
        const float y = r * tubeStageSign(x) * stage.makeupCurrent;
        return (1.0f - w) * x + w * y;
    }
    case kDiodesLaw:
        return x < 0.0f ? -stage.channelEnvelope[channel] : stage.channelEnvelope[channel];
    default: {
        // The bias shifts the signal before the sign is taken, so the two halves clip unequally.
        const float t = (stage.biasSmoothed + x) * stage.biasNorm;
        const float sigma = tubeStageSign(t);
        const float a = std::fabs(t * stage.driveGainCurrent) * stage.inputScale;
        const float s = stage.kneeHalfWidth;
        float y;
        if (a > 1.0f + s)
            y = sigma;
        else if (a > 1.0f - s && !stage.hard)
            y = sigma * ((stage.kneeA * a + stage.kneeB) * a + stage.kneeC);
        else
            y = sigma * a;
        return (1.0f - w) * x + w * y * stage.makeupCurrent;
    }
    }
}

void ProfiledDistortion::processThirdStageStereo(float& left, float& right)
{
    TubeStage& stage = stages[2];
    float* channels[2] = { &left, &right };
    for (int c = 0; c < 2; ++c) {
        const float x = *channels[c];
        float* state = stageState[2][c];
        float y;
        if (oversampling) {
            // The midpoint between the previous and current input goes first, because laws with
            // memory need samples in time order. They advance twice per frame here.
            const float half = processTubeStage(stage, state, c, 0.5f * (x + previousInput[c]));
            y = 0.5f * (half + processTubeStage(stage, state, c, x));
        } else {
            y = processTubeStage(stage, state, c, x);
        }
        // Stored without oversampling too, so switching it on finds a current neighbour.
        previousInput[c] = x;
        *channels[c] = y;
    }
}

} // namespace Ysk::Z5M
