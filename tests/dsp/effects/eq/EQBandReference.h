/*
 * Renders one equaliser band as a second-order section that glides to a new setting instead of
 * jumping. setup() turns type, frequency, damping and gain into five coefficients; with smoothing
 * on it parks them as targets and counts the change. processChannels() renders a block, and a call
 * that begins without a ramp arms a pending one at its end, so the glide is heard from the
 * following call on. prepare() clears the filter memory and returns the band to neutral, so it has
 * to come before setup().
 */
#pragma once
// The equaliser section as it was before its runs were chained, kept word for word as the
// reference the chained sections must render bit for bit. Used by the equaliser tests only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace Felu::Test {

class LegacyEQBand {
public:
    enum Type : std::int64_t {
        kFirstOrderLowpass = 0,
        kFirstOrderHighpass = 1,
        kLowpass = 2,
        kHighpass = 3,
        kPeaking = 4,
        kLowShelf = 5,
        kHighShelf = 6,
        kNone = 7,
    };

    static constexpr float kMinSampleRate = 32000.0f;
    static constexpr float kDefaultSampleRate = 44100.0f;
    // Ramp speed × sample rate: r runs from 1 towards kRampFloor and stops at 0 after ln 6 / 89.37601 s.
    static constexpr float kRampRate = 89.37601f;
    static constexpr float kRampFloor = -0.2f;
    // Frequencies are fractions of Nyquist, since the design uses the angle pi × f. The limits
    // keep f off 0 and 1, where sin(w), and with it the damping term, would vanish.
    static constexpr float kMinFrequency = 0.0001f;
    static constexpr float kMaxFrequency = 0.999f;
    static constexpr float kMinDamping = 0.0004f;
    static constexpr float kMaxDamping = 5.0f;
    static constexpr float kMaxGainDb = 48.0f;
    static constexpr float kZeroGainDb = 0.1f;
    // The response query halves the frequencies at or below this rate.
    static constexpr float kHalvingRateLimit = 96000.0f;
    static constexpr double kStateFlush = 1e-15;
    static constexpr int kChannels = 5;

    LegacyEQBand() { prepare(kDefaultSampleRate); }

    void prepare(float sampleRate);
    void setup(int type, bool enabled, float f, float d, float gainDb);
    // The band loop of one block over a stereo pair (channels 0 and 1), in place.
    void processStereo(float* left, float* right, int numFrames);

    void setSmooth(bool smooth) { smoothFlag = smooth ? 1 : 0; }
    // Hold keeps a pending change from arming its ramp. A smoothed setup() clears it, so it has to
    // be set after the setup() it is meant to delay.
    void setHold(bool hold) { holdFlag = hold ? 1 : 0; }

    bool isActive() const { return active != 0; }
    bool isActiveTarget() const { return activeTarget != 0; }
    bool isRamping() const { return ramping != 0; }
    // A set-up whose glide the next call starts.
    bool hasPendingChange() const { return changeCounter != lastSeenCounter; }
    float getSampleRate() const { return sampleRate; }
    float getFrequency() const { return frequency; }
    float getDamping() const { return damping; }
    float getGainDb() const { return gainDb; }
    // The five coefficients in use: b0, b1, b2, a1, a2 (a1, a2 with the added sign).
    const float* getCoefficients() const { return coefficients; }
    const double* getState() const { return state; }

private:
    void startRampIfChanged();
    void finishRamp();
    void flushState();
    template <int NumChannels>
    void processChannels(float* const* channels, int numFrames);

    // Channel c owns the pair at 2c and 2c + 1. The pairs are double although samples and
    // coefficients are float.
    double state[2 * kChannels] = {};
    float coefficients[5] = {};
    // Holds the values a ramp ends on, despite the name: the coefficients are rampStart +
    // rampAmount × rampDelta, and rampAmount falls from 1 to 0.
    float rampStart[5] = {};
    float rampDelta[5] = {};
    // Written by setup() and copied into rampStart when a ramp is armed, so a smoothed setup()
    // during a ramp does not bend the one under way.
    float targets[5] = {};
    // One flag in three stages: activeTarget belongs to the latest setup(), activeAtRampStart to
    // the armed ramp, and active decides whether a settled band runs at all.
    std::uint8_t active = 0;
    std::uint8_t activeAtRampStart = 0;
    std::uint8_t activeTarget = 0;
    std::uint8_t ramping = 0;
    // The two counters differ while a smoothed change waits. Several changes before a ramp is
    // armed merge into one glide to the latest targets.
    std::uint64_t changeCounter = 0;
    std::uint64_t lastSeenCounter = 0;
    float rampAmount = 0.0f;
    float rampCoefficient = 0.0f;
    float rampFloor = kRampFloor;
    std::uint8_t holdFlag = 0;
    std::uint8_t smoothFlag = 1;
    float sampleRate = kDefaultSampleRate;
    float frequency = 0.5f;
    float damping = 1.0f;
    float gainDb = 0.0f;
    std::int64_t type = kNone;
};


namespace LegacyEQBandDetail {

constexpr double kEQBandPi = 3.14159265358979323846;

template <typename T>
struct Design {
    // The defaults are the identity, output equal to input, which is also what a type outside the
    // designs gets.
    T b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    bool active = false;
};

// Coefficients of one band (a1, a2 with the added sign), in the precision T.
template <typename T>
Design<T> eqBandDesign(std::int64_t type, bool enabled, T f, T d, T gainDb)
{
    Design<T> r;
    if (type < LegacyEQBand::kFirstOrderLowpass || type >= LegacyEQBand::kNone)
        return r;
    const T pi = static_cast<T>(kEQBandPi);
    const T w = pi * f;
    const T c = std::cos(w);
    const T s = std::sin(w);
    const T one = 1;
    switch (type) {
    case LegacyEQBand::kFirstOrderLowpass:
    case LegacyEQBand::kFirstOrderHighpass: {
        const T ch = std::cos(w / 2);
        const T sh = std::sin(w / 2);
        // At f = 0.5 the half angle is pi / 4, so ch equals sh and p is 0: the lowpass is then the
        // mean of two neighbouring samples, b0 = b1 = 0.5.
        const T p = (ch - sh) / (ch + sh);
        r.a1 = p;
        if (type == LegacyEQBand::kFirstOrderLowpass) {
            r.b0 = r.b1 = (one - p) / 2;
        } else {
            r.b0 = (one + p) / 2;
            r.b1 = -(one + p) / 2;
        }
        break;
    }
    case LegacyEQBand::kLowpass:
    case LegacyEQBand::kHighpass: {
        // With f = 0.5 and d = 1, s is 1 and c is 0, giving k = -1/3, a1 = 0 and lowpass b0 = 1/3,
        // b1 = 2/3. The gain at zero frequency is (4/3) / (1 - a1 - a2) = 1.
        const T k = (d * s - 2) / (d * s + 2);
        r.a2 = k;
        r.a1 = c * (one - k);
        if (type == LegacyEQBand::kLowpass) {
            r.b0 = r.b2 = (one - r.a1 - k) / 4;
            r.b1 = 2 * r.b0;
        } else {
            r.b0 = r.b2 = (one + r.a1 - k) / 4;
            r.b1 = -2 * r.b0;
        }
        break;
    }
    case LegacyEQBand::kPeaking: {
        const T A = std::pow(T(10), gainDb / 20);
        const T t = d * std::sin(w / 2);
        // The two forms make a cut the exact inverse of the boost of the same size: poles and
        // zeros change places, so +6 dB followed by -6 dB cancels.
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
        // Dividing by 40 makes A the square root of the shelf's gain, which comes out as A × A: at
        // 12 dB, A is about 1.995 and the shelf about 3.98.
        const T A = std::pow(T(10), gainDb / 40);
        const T q = std::sqrt(A) * d * s;
        if (type == LegacyEQBand::kLowShelf) {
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
    const bool needsGain = type >= LegacyEQBand::kPeaking;
    // A band without effect keeps its poles and gets zeros that cancel them. A glide can thus end
    // on an exact pass-through, after which the section may be skipped.
    if (!enabled || (needsGain && gainDb == 0)) {
        r.b0 = 1;
        r.b1 = -r.a1;
        r.b2 = -r.a2;
        return r;
    }
    r.active = true;
    return r;
}

// Limits the gain to ±48 dB and turns anything under 0.1 dB into exactly 0, which the design
// compares against to switch a gain band off: 0.05 becomes 0, -60 becomes -48.
inline float clampGainDb(float g)
{
    g = std::clamp(g, -LegacyEQBand::kMaxGainDb, LegacyEQBand::kMaxGainDb);
    return std::fabs(g) < LegacyEQBand::kZeroGainDb ? 0.0f : g;
}

} // namespace LegacyEQBandDetail

inline void LegacyEQBand::prepare(float rate)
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
    // The step per sample shrinks as the rate grows, so a glide lasts about 20 ms at any rate. The
    // floor on the rate above also keeps this divisor from being zero.
    rampCoefficient = kRampRate / sampleRate;
    rampFloor = kRampFloor;
    frequency = 0.5f;
    damping = 1.0f;
    gainDb = 0.0f;
    type = kNone;
    smoothFlag = 1;
    holdFlag = 0;
}

inline void LegacyEQBand::setup(int newType, bool enabled, float f, float d, float newGainDb)
{
    type = newType;
    frequency = std::clamp(f, kMinFrequency, kMaxFrequency);
    damping = std::clamp(d, kMinDamping, kMaxDamping);
    gainDb = LegacyEQBandDetail::clampGainDb(newGainDb);
    // Designed in double and rounded to float once at the end, so intermediate rounding does not
    // reach the coefficients.
    const LegacyEQBandDetail::Design<double> dd = LegacyEQBandDetail::eqBandDesign<double>(type, enabled, frequency, damping, gainDb);
    const float next[5] = {static_cast<float>(dd.b0), static_cast<float>(dd.b1), static_cast<float>(dd.b2),
                           static_cast<float>(dd.a1), static_cast<float>(dd.a2)};
    const std::uint8_t nextActive = dd.active ? 1 : 0;
    // The smoothed path leaves the coefficients in use alone; processChannels() picks the targets
    // up later.
    if (smoothFlag != 0) {
        std::copy(next, next + 5, targets);
        holdFlag = 0;
        ++changeCounter;
    } else {
        // Zero deltas matter if a ramp is still running: its remaining steps then all give the new
        // coefficients instead of pulling back to the old ones.
        std::fill(std::begin(rampDelta), std::end(rampDelta), 0.0f);
        std::copy(next, next + 5, coefficients);
        std::copy(next, next + 5, rampStart);
        std::copy(next, next + 5, targets);
        active = activeAtRampStart = nextActive;
    }
    activeTarget = nextActive;
}

inline void LegacyEQBand::startRampIfChanged()
{
    // A held change stays pending because lastSeenCounter is not moved. A change made during a
    // ramp waits too, as this is reached only from calls that began without one.
    if (changeCounter == lastSeenCounter || holdFlag != 0)
        return;
    lastSeenCounter = changeCounter;
    rampAmount = 1.0f;
    for (int i = 0; i < 5; ++i) {
        rampStart[i] = targets[i];
        // Measured from the coefficients in use, so that rampAmount = 1 reproduces them and the
        // glide begins without a step.
        rampDelta[i] = coefficients[i] - targets[i];
    }
    activeAtRampStart = activeTarget;
    ramping = 1;
}

inline void LegacyEQBand::finishRamp()
{
    // Copies the end values and only now takes over the active flag, so a band being switched off
    // keeps running until its glide is complete.
    std::copy(std::begin(rampStart), std::end(rampStart), coefficients);
    active = activeAtRampStart;
    ramping = 0;
}

inline void LegacyEQBand::flushState()
{
    // Clears tiny leftovers of a decayed tail, which would otherwise shrink into slow denormal
    // numbers. It covers all channel pairs, also those the call did not render.
    for (double& s : state)
        if (std::fabs(s) < kStateFlush)
            s = 0.0;
}

namespace LegacyEQBandDetail {

// Transposed direct form II. The feedback uses y in double, before rounding to the float output,
// and s[0] has to take the old s[1] before that is overwritten.
inline float runSection(const float* c, double* s, float x)
{
    const double in = x;
    const double y = c[0] * in + s[0];
    s[0] = c[3] * y + c[1] * in + s[1];
    s[1] = c[4] * y + c[2] * in;
    return static_cast<float>(y);
}

} // namespace LegacyEQBandDetail

template <int NumChannels>
void LegacyEQBand::processChannels(float* const* channels, int numFrames)
{
    static_assert(NumChannels >= 1 && NumChannels <= kChannels, "one state pair per channel");
    if (ramping != 0) {
        for (int i = 0; i < numFrames; ++i) {
            if (ramping != 0) {
                // The target of -0.2 lies below zero so that the exponential reaches 0 in finite
                // time. At 44100 Hz the coefficient is about 0.00203, so the first step goes from
                // 1 to about 0.9976.
                rampAmount = std::max(0.0f, rampAmount + (rampFloor - rampAmount) * rampCoefficient);
                for (int k = 0; k < 5; ++k)
                    coefficients[k] = rampStart[k] + rampAmount * rampDelta[k];
                for (int c = 0; c < NumChannels; ++c)
                    channels[c][i] = LegacyEQBandDetail::runSection(coefficients, state + 2 * c, channels[c][i]);
                // The frame just rendered already used the end values. The rest of the block runs
                // at fixed coefficients, or passes untouched if the band is now inactive.
                if (rampAmount <= 0.0f)
                    finishRamp();
            } else if (active != 0) {
                for (int c = 0; c < NumChannels; ++c)
                    channels[c][i] = LegacyEQBandDetail::runSection(coefficients, state + 2 * c, channels[c][i]);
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
                    // Same terms in the same order as runSection(), which the settled frames after
                    // a ramp use, so both paths round alike.
                    const double y = b0 * in + s[2 * c];
                    s[2 * c] = a1 * y + b1 * in + s[2 * c + 1];
                    s[2 * c + 1] = a2 * y + b2 * in;
                    buffers[c][i] = static_cast<float>(y);
                }
            }
            for (int c = 0; c < 2 * NumChannels; ++c)
                state[c] = s[c];
        }
        // Armed after rendering, so this block still sounds with the old coefficients. It also
        // happens for an inactive band and for a call of zero frames.
        startRampIfChanged();
    }
    flushState();
}

inline void LegacyEQBand::processStereo(float* left, float* right, int numFrames)
{
    float* const channels[2] = {left, right};
    processChannels<2>(channels, numFrames);
}



} // namespace Felu::Test
