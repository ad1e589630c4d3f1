/*
 * Runs one equaliser band over up to kChannels channels, gliding between coefficient sets when its
 * settings change. setup designs a set in double precision and either leaves it in targets for a
 * ramp or, with smoothFlag off, installs it at once. A block processed while no ramp runs ends by
 * checking changeCounter, so a new ramp is first heard in the block after. The channels share the
 * coefficients and the ramp, and each has its own pair of state values.
 */
#include "dsp/blocks/EQBand.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <complex>

namespace Ysk::Z5M {

namespace {

constexpr double kEQBandPi = 3.14159265358979323846;

template <typename T>
struct Design {
    T b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    bool active = false;
};

// Coefficients of one band (a1, a2 with the added sign), in the precision T.
template <typename T>
Design<T> eqBandDesign(std::int64_t type, bool enabled, T f, T d, T gainDb)
{
    Design<T> r;
    // The range tests here and at the end rely on the enum order: the pass filters come before
    // kPeaking, the shelves after it, and kNone closes the range.
    if (type < EQBand::kFirstOrderLowpass || type >= EQBand::kNone)
        return r;
    const T pi = static_cast<T>(kEQBandPi);
    // f is a fraction of Nyquist, so 1 means half the sample rate.
    const T w = pi * f;
    const T c = std::cos(w);
    const T s = std::sin(w);
    const T one = 1;
    switch (type) {
    case EQBand::kFirstOrderLowpass:
    case EQBand::kFirstOrderHighpass: {
        const T ch = std::cos(w / 2);
        const T sh = std::sin(w / 2);
        // Uses sine and cosine instead of a tangent, so it stays finite at f = 1. At f = 0.5 p is
        // 0 and the lowpass averages two samples.
        const T p = (ch - sh) / (ch + sh);
        r.a1 = p;
        if (type == EQBand::kFirstOrderLowpass) {
            r.b0 = r.b1 = (one - p) / 2;
        } else {
            r.b0 = (one + p) / 2;
            r.b1 = -(one + p) / 2;
        }
        break;
    }
    case EQBand::kLowpass:
    case EQBand::kHighpass: {
        // d acts as 1 / Q. With f = 0.5 and d = 2, s is 1 and c is 0, so k and a1 are 0 and the
        // lowpass numerator is 0.25, 0.5, 0.25.
        const T k = (d * s - 2) / (d * s + 2);
        r.a2 = k;
        r.a1 = c * (one - k);
        if (type == EQBand::kLowpass) {
            r.b0 = r.b2 = (one - r.a1 - k) / 4;
            r.b1 = 2 * r.b0;
        } else {
            r.b0 = r.b2 = (one + r.a1 - k) / 4;
            r.b1 = -2 * r.b0;
        }
        break;
    }
    case EQBand::kPeaking: {
        const T A = std::pow(T(10), gainDb / 20);
        const T t = d * std::sin(w / 2);
        // The cut uses A in place of 1 so that it is the exact inverse of the boost by the same
        // number of dB, and the two cancel in series.
        const T k = A > one ? (t - one) / (t + one) : (t - A) / (t + A);
        r.a2 = k;
        r.a1 = c * (one - k);
        const T h = (A - one) * (one + k) / 2;
        r.b0 = one + h;
        r.b1 = -r.a1;
        r.b2 = -(h + k);
        break;
    }
    default: { // the two shelves
        // Half the dB go into A because the shelf's plateau is A squared: 12 dB gives A near 2 and
        // a plateau near 4.
        const T A = std::pow(T(10), gainDb / 40);
        const T q = std::sqrt(A) * d * s;
        if (type == EQBand::kLowShelf) {
            const T D = (A + one) + (A - one) * c + q;
            r.a1 = 2 * ((A - one) + (A + one) * c) / D;
            r.a2 = -((A + one) + (A - one) * c - q) / D;
            r.b0 = A * ((A + one) - (A - one) * c + q) / D;
            r.b1 = 2 * A * ((A - one) - (A + one) * c) / D;
            r.b2 = A * ((A + one) - (A - one) * c - q) / D;
        } else {
            const T D = (A + one) - (A - one) * c + q;
            r.a1 = -2 * ((A - one) - (A + one) * c) / D;
            r.a2 = -((A + one) - (A - one) * c - q) / D;
            r.b0 = A * ((A + one) + (A - one) * c + q) / D;
            r.b1 = -2 * A * ((A - one) + (A + one) * c) / D;
            r.b2 = A * ((A + one) + (A - one) * c - q) / D;
        }
        break;
    }
    }
    const bool needsGain = type >= EQBand::kPeaking;
    if (!enabled || (needsGain && gainDb == 0)) {
        // Copying the poles into the numerator makes the response flat while a1 and a2 stay as
        // designed. Switching the band on or off with its other settings unchanged therefore moves
        // only the b terms.
        r.b0 = 1;
        r.b1 = -r.a1;
        r.b2 = -r.a2;
        return r;
    }
    r.active = true;
    return r;
}

float clampGainDb(float g)
{
    g = std::clamp(g, -EQBand::kMaxGainDb, EQBand::kMaxGainDb);
    // Tiny gains become exactly 0, which the design's gainDb == 0 test needs to mark the band
    // inactive.
    return std::fabs(g) < EQBand::kZeroGainDb ? 0.0f : g;
}

} // namespace

void EQBand::prepare(float rate)
{
    sampleRate = std::max(rate, kMinSampleRate);
    std::fill(std::begin(state), std::end(state), 0.0);
    for (float* set : {coefficients, rampStart, targets}) {
        std::fill(set, set + 5, 0.0f);
        set[0] = 1.0f;
    }
    std::fill(std::begin(rampDelta), std::end(rampDelta), 0.0f);
    active = activeAtRampStart = activeTarget = ramping = 0;
    changeCounter = lastSeenCounter = 0;
    rampAmount = 0.0f;
    rampCoefficient = kRampRate / sampleRate;
    rampFloor = kRampFloor;
    frequency = 0.5f;
    damping = 1.0f;
    gainDb = 0.0f;
    type = kNone;
    smoothFlag = 1;
    holdFlag = 0;
}

void EQBand::setup(int newType, bool enabled, float f, float d, float newGainDb)
{
    type = newType;
    frequency = std::clamp(f, kMinFrequency, kMaxFrequency);
    damping = std::clamp(d, kMinDamping, kMaxDamping);
    gainDb = clampGainDb(newGainDb);
    const Design<double> dd = eqBandDesign<double>(type, enabled, frequency, damping, gainDb);
    const float next[5] = {static_cast<float>(dd.b0), static_cast<float>(dd.b1), static_cast<float>(dd.b2),
                           static_cast<float>(dd.a1), static_cast<float>(dd.a2)};
    const std::uint8_t nextActive = dd.active ? 1 : 0;
    if (smoothFlag != 0) {
        // Only the targets change, so a ramp already running carries on to its old destination;
        // the new one is picked up in a later block.
        std::copy(next, next + 5, targets);
        holdFlag = 0;
        ++changeCounter;
    } else {
        std::fill(std::begin(rampDelta), std::end(rampDelta), 0.0f);
        std::copy(next, next + 5, coefficients);
        std::copy(next, next + 5, rampStart);
        std::copy(next, next + 5, targets);
        active = activeAtRampStart = nextActive;
    }
    activeTarget = nextActive;
}

// Evaluates the band's latest settings, whatever a running ramp has reached. Writes n + 1 points,
// so both arrays need that many; an inactive band leaves magnitudeOut untouched.
void EQBand::getMagnitudeResponse(const float* x, float* magnitudeOut, int n) const
{
    if (activeTarget == 0 || n < 0)
        return;
    const float scale = sampleRate <= kHalvingRateLimit ? 0.5f : 1.0f;
    const Design<float> c = eqBandDesign<float>(type, true, frequency * scale, damping, gainDb);
    const float pi = static_cast<float>(kEQBandPi);
    for (int i = 0; i <= n; ++i) {
        const float phi = pi * x[i] * scale;
        const std::complex<float> z1 = std::polar(1.0f, -phi);
        const std::complex<float> z2 = z1 * z1;
        const std::complex<float> num = c.b0 + c.b1 * z1 + c.b2 * z2;
        const std::complex<float> den = 1.0f - c.a1 * z1 - c.a2 * z2;
        magnitudeOut[i] = std::abs(num / den);
    }
}

void EQBand::startRampIfChanged()
{
    // While held, the counters stay different, so the change is not lost.
    if (changeCounter == lastSeenCounter || holdFlag != 0)
        return;
    lastSeenCounter = changeCounter;
    rampAmount = 1.0f;
    for (int i = 0; i < 5; ++i) {
        // rampStart holds the destination: rampAmount falls from 1 to 0, so the delta is old minus
        // new. From 0.2 to 0.5 the delta is -0.3, giving 0.35 halfway.
        rampStart[i] = targets[i];
        rampDelta[i] = coefficients[i] - targets[i];
    }
    activeAtRampStart = activeTarget;
    ramping = 1;
}

void EQBand::finishRamp()
{
    std::copy(std::begin(rampStart), std::end(rampStart), coefficients);
    // For a smoothed change active switches only now, so a band being turned off keeps filtering
    // until its ramp ends.
    active = activeAtRampStart;
    ramping = 0;
}

void EQBand::flushState()
{
    for (double& s : state)
        if (std::fabs(s) < kStateFlush)
            s = 0.0;
}

namespace {

inline float runSection(const float* c, double* s, float x)
{
    const double in = x;
    const double y = c[0] * in + s[0];
    // Transposed direct form II: s[0] takes the old s[1], so s[1] must be written second.
    s[0] = c[3] * y + c[1] * in + s[1];
    s[1] = c[4] * y + c[2] * in;
    return static_cast<float>(y);
}

} // namespace

template <int NumChannels>
void EQBand::processChannels(float* const* channels, int numFrames)
{
    static_assert(NumChannels >= 1 && NumChannels <= kChannels, "one state pair per channel");
    if (ramping != 0) {
        for (int i = 0; i < numFrames; ++i) {
            if (ramping != 0) {
                // Exponential approach to rampFloor, cut off at 0. With a floor of -0.1 and a
                // coefficient of 0.5 it would go 1, 0.45, 0.175, 0.0375, 0; the ramp ends because
                // such a floor lies below 0.
                rampAmount = std::max(0.0f, rampAmount + (rampFloor - rampAmount) * rampCoefficient);
                for (int k = 0; k < 5; ++k)
                    coefficients[k] = rampStart[k] + rampAmount * rampDelta[k];
                for (int c = 0; c < NumChannels; ++c)
                    channels[c][i] = runSection(coefficients, state + 2 * c, channels[c][i]);
                if (rampAmount <= 0.0f)
                    finishRamp();
            } else if (active != 0) {
                for (int c = 0; c < NumChannels; ++c)
                    channels[c][i] = runSection(coefficients, state + 2 * c, channels[c][i]);
            }
        }
    } else {
        if (active != 0 && numFrames > 0) {
            // Coefficients and states in locals (the buffers cannot alias them), channels
            // interleaved per frame so that their independent recursions overlap.
            const double b0 = coefficients[0], b1 = coefficients[1], b2 = coefficients[2];
            const double a1 = coefficients[3], a2 = coefficients[4];
            double s[2 * NumChannels];
            float* buffers[NumChannels];
            for (int c = 0; c < NumChannels; ++c) {
                s[2 * c] = state[2 * c];
                s[2 * c + 1] = state[2 * c + 1];
                buffers[c] = channels[c];
            }
            for (int i = 0; i < numFrames; ++i) {
                for (int c = 0; c < NumChannels; ++c) {
                    const double in = buffers[c][i];
                    const double y = b0 * in + s[2 * c];
                    s[2 * c] = a1 * y + b1 * in + s[2 * c + 1];
                    s[2 * c + 1] = a2 * y + b2 * in;
                    buffers[c][i] = static_cast<float>(y);
                }
            }
            for (int c = 0; c < 2 * NumChannels; ++c)
                state[c] = s[c];
        }
        startRampIfChanged();
    }
    flushState();
}

// Shares the ramp and the first two state pairs with processFiveChannels, so each block belongs to
// one of them.
void EQBand::processStereo(float* left, float* right, int numFrames)
{
    float* const channels[2] = {left, right};
    processChannels<2>(channels, numFrames);
}

void EQBand::processFiveChannels(float* const* channels, int numFrames)
{
    processChannels<kChannels>(channels, numFrames);
}

} // namespace Ysk::Z5M
