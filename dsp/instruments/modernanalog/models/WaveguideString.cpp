/*
 * Simulates a plucked or driven string as a delay loop: a fractional read from the line, an
 * optional all-pass for dispersion, a low-pass for damping, the excitation, a DC blocker, and the
 * write back. setFrequency turns pitch into a read length and a loop speed, and uses the period
 * factor and filter coefficients left by setDamping, so a damping change reaches the tuning at the
 * next setFrequency. process may run the loop slower than the output rate and interpolates between
 * loop results.
 */
#include "dsp/instruments/modernanalog/models/WaveguideString.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/math/FastMath.h"
#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>

namespace Ysk::Z5M {

namespace {

constexpr float kStringDcHz = 20.0f;
constexpr float kStringAttackHz = 50.0f;
constexpr float kStringReleaseHz = 5.0f;
constexpr float kStringLengthHz = 20.0f;
constexpr float kStringSpreadHz = 160.0f;
constexpr float kStringSpreadMax = 2.1f;
constexpr float kStringDispersionDepth = 0.225f;
constexpr float kStringApDepth = -0.618f;
constexpr float kStringApKnee = 0.15f;
constexpr float kStringWholeStep = 0.9999f;
constexpr float kStringApBase = 0.408f;
constexpr float kStringApSlope = 0.308f;
constexpr float kStringCutoffSpan = 88.0f;
constexpr float kStringCutoffFloor = 24.0f;
constexpr float kStringCutoffTop = 100.0f;
constexpr float kStringHighestCutoff = 0.5f;
constexpr float kStringMixKnee = 0.05f;

// The period factor at cutoff notes 0, 10, …, 100 (given at 0, 9, 20, …, 100; 10 interpolated
// between 9 and 20), read with linear interpolation between the steps.
constexpr int kStringFactorSteps = 11;
constexpr float kStringFactorNotes[kStringFactorSteps] = { 0, 9, 20, 30, 40, 50, 60, 70, 80, 90, 100 };
constexpr float kStringFactors[kStringFactorSteps] = { 0.75f,   0.8292f, 0.9029f, 0.9443f, 0.9685f, 0.9823f,
                                                       0.9901f, 0.9944f, 0.9969f, 0.9982f, 0.9991f };

// The mask works only while kLineSize is a power of two; it also brings negative indices back into
// range.
int stringWrap(int i) { return i & (WaveguideString::kLineSize - 1); }

// The read position keeps room for the cubic's taps on both sides.
constexpr float kStringShortestRead = 2.0f;
constexpr float kStringLongestRead = static_cast<float>(WaveguideString::kLineSize - 3);

} // namespace

float WaveguideString::periodFactorAt(float n)
{
    const float note = std::clamp(n, 0.0f, kStringCutoffTop);
    int i = 0;
    // Stops at the last pair, so i + 1 stays inside the tables even at note 100. Note 25 falls
    // halfway between 20 and 30 and gives about 0.9236.
    while (i + 2 < kStringFactorSteps && note > kStringFactorNotes[i + 1])
        ++i;
    const float t = (note - kStringFactorNotes[i]) / (kStringFactorNotes[i + 1] - kStringFactorNotes[i]);
    return kStringFactors[i] + (kStringFactors[i + 1] - kStringFactors[i]) * t;
}

void WaveguideString::init(float sampleRate)
{
    rate = sampleRate;
    std::fill(std::begin(line), std::end(line), 0.0f);
    std::fill(std::begin(allpass), std::end(allpass), 0.0f);
    writeIndex = 0;
    allpassWrite = 0;
    lengthSmoothed = 100.0f;
    mainLength = 100.0f;
    loopLength = 100.0f;
    readLength = 100.0f;
    filterDelay = 0.0f;
    delayLength = 0.0f;
    delayApCoef = 0.0f;
    delayApBack = -1;
    apLength = 0.0f;
    first = 1;
    spread = 1.0f;
    resampleInc = 1.0f;
    dispersion = 0.0f;
    apCoef = 0.0f;
    loopG = 0.0f;
    loopA = 1.0f;
    loopS1 = 0.0f;
    loopS2 = 0.0f;
    filterMix = 1.0f;
    periodFactor = 1.0f;
    dcState = 0.0f;
    dcCoef = Z5Effect::onePoleCoefficient(kStringDcHz / rate);
    limiterGain = 1.0f;
    attackCoef = Z5Effect::onePoleCoefficient(kStringAttackHz / rate);
    releaseCoef = Z5Effect::onePoleCoefficient(kStringReleaseHz / rate);
    // Uses the control rate, because setFrequency takes one smoothing step per call and is meant
    // to be called once every kControlPeriod samples.
    lengthCoef = Z5Effect::onePoleCoefficient(kStringLengthHz / (rate / kControlPeriod));
    resamplePhase = 1.0f;
    lastOut = 0.0f;
    previousOut = 0.0f;
}

void WaveguideString::setDamping(float d, float x)
{
    // Damping 1 puts the cutoff 24 semitones above x, which is 4x; below a damping of about 0.14
    // the cap of 100 semitones holds.
    const float n = std::min((1.0f - d) * kStringCutoffSpan + kStringCutoffFloor, kStringCutoffTop);
    const float v = std::clamp(std::exp2(n / 12.0f) * x, 0.0f, kStringHighestCutoff);
    loopG = FastMath::tanApprox(v);
    // Solves the filter's feedback for the current sample, so process gets hp without iterating.
    loopA = 1.0f / (loopG * loopG + kLoopK * loopG + 1.0f);
    // Fades the low-pass out for the last bit of damping: 0.02 mixes in 40 % of it, 0 leaves the
    // loop unfiltered.
    filterMix = d < kStringMixKnee ? d / kStringMixKnee : 1.0f;
    periodFactor = periodFactorAt(n);
    delayApBack = -1; // the loop filter changed: its delay is worked out again
}

void WaveguideString::setFrequency(float disp, float f)
{
    const float length = f > 0.0f ? std::clamp(periodFactor / f, kShortest, kLongest) : kLongest;
    mainLength = length;
    spread = std::clamp(kStringSpreadHz / rate * length, 1.0f, kStringSpreadMax);
    dispersion = kStringDispersionDepth * disp * (2.0f - disp);
    apCoef = kStringApDepth * disp / (std::fabs(disp) + kStringApKnee);
    // The loop's steps per output sample. With a period factor of 0.9 and f = 0.01 the length is
    // 90 and the speed 0.9, so one trip still lasts 100 output samples. A zero or negative f gives
    // 0, and the loop stands still.
    resampleInc = std::min(length * std::max(f, 0.0f), 1.0f);
    if (resampleInc >= kStringWholeStep) {
        resampleInc = 1.0f;
        // At full speed the phase must sit at 1, so that process returns the newest loop result
        // with no interpolation.
        resamplePhase = 1.0f;
    }
    // The first call after init takes the length at once; later calls glide towards it.
    if (first) {
        lengthSmoothed = length;
        first = 0;
    } else {
        lengthSmoothed += (length - lengthSmoothed) * lengthCoef;
    }
    apLength = dispersion * lengthSmoothed;
    loopLength = lengthSmoothed - (kStringApBase - kStringApSlope * dispersion) * apLength * spread;
    const bool allpassed = apLength >= kShortest && loopLength >= kShortest;
    const int apBack = allpassed ? std::min(static_cast<int>(apLength), kAllpassSize - 1) : 0;
    // The delay calculation needs complex trigonometry, so it is repeated only when the all-pass
    // tap or coefficient changes, the length has moved by more than the set share, or setDamping
    // has left -1 as the tap.
    if (apBack != delayApBack || apCoef != delayApCoef
        || std::fabs(lengthSmoothed - delayLength) > kDelayRecomputeShare * lengthSmoothed) {
        delayApBack = apBack;
        delayApCoef = apCoef;
        delayLength = lengthSmoothed;
        filterDelay = loopFilterDelay(2.0f * DspMath::kPi / lengthSmoothed, apBack);
    }
    // Taking the filters' delay off the read keeps the whole trip at lengthSmoothed, so damping
    // and dispersion do not pull the pitch.
    readLength = std::clamp(lengthSmoothed - filterDelay, kStringShortestRead, kStringLongestRead);
}

float WaveguideString::loopFilterDelay(float w, int allpassBack) const
{
    using Complex = std::complex<float>;
    const Complex z1 = std::polar(1.0f, -w); // one loop sample's delay
    // The loop low-pass (a topology-preserving state-variable filter) answers as its analogue
    // prototype at the warped frequency; it is mixed with the unfiltered read.
    const float x = std::tan(0.5f * w) / std::max(loopG, 1e-6f);
    const Complex lowpass = 1.0f / Complex(1.0f - x * x, kLoopK * x);
    Complex h = (1.0f - filterMix) + filterMix * lowpass;
    // The DC blocker y − m, m += (y − m) × c: (1 − c)(1 − z⁻¹) / (1 − (1 − c) z⁻¹).
    h *= (1.0f - dcCoef) * (1.0f - z1) / (1.0f - (1.0f - dcCoef) * z1);
    if (allpassBack > 0) {
        const Complex zm = std::polar(1.0f, -w * static_cast<float>(allpassBack));
        // Has to match the all-pass in process, sign of the coefficient included, or the tuning
        // drifts with dispersion.
        h *= (zm - apCoef) / (1.0f - apCoef * zm);
    }
    // The phase delay at w in loop samples. arg lies within ±π, so only delays up to half a period
    // either way can be told.
    return -std::arg(h) / w;
}

float WaveguideString::readLine(float back) const
{
    // With back = 10.25 the result lies a quarter of the way from the sample 10 behind to the one
    // 11 behind. The taps reach from whole - 1 to whole + 2, so back must be at least 2 to stay
    // off the slot at writeIndex.
    const int whole = static_cast<int>(back);
    const float t = back - static_cast<float>(whole);
    const float ym1 = line[stringWrap(writeIndex - whole + 1)];
    const float y0 = line[stringWrap(writeIndex - whole)];
    const float y1 = line[stringWrap(writeIndex - whole - 1)];
    const float y2 = line[stringWrap(writeIndex - whole - 2)];
    // 4-point cubic Hermite (Catmull-Rom) between y0 and y1.
    return y0
           + t * ((y1 - ym1) * 0.5f
                  + t * ((ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2) + t * (1.5f * (y0 - y1) + 0.5f * (y2 - ym1))));
}

float WaveguideString::process(float excite1, float excite2)
{
    // At a speed of 0.9 about nine calls in ten run a loop step; the others only move the
    // interpolation point.
    resamplePhase += resampleInc;
    if (resamplePhase > 1.0f) {
        resamplePhase -= 1.0f;
        if (resamplePhase > 1.0f)
            resamplePhase = 1.0f;
        // The slot about to be written holds the oldest sample; `back` samples behind it is a
        // delay of `back` loop samples.
        writeIndex = stringWrap(writeIndex + 1);
        float read;
        if (apLength >= kShortest && loopLength >= kShortest) {
            const float x = readLine(readLength);
            const int apBack = std::min(static_cast<int>(apLength), kAllpassSize - 1);
            // Read before the write below, so the tap is apBack loop steps old.
            const float delayed = allpass[(allpassWrite - apBack) & (kAllpassSize - 1)];
            const float v = x + apCoef * delayed;
            allpass[allpassWrite] = v;
            allpassWrite = (allpassWrite + 1) & (kAllpassSize - 1);
            read = delayed - apCoef * v;
        } else {
            read = readLine(readLength);
        }
        const float hp = loopA * (read - kLoopK * loopS1 - loopG * loopS1 - loopS2);
        const float bp = loopS1 + loopG * hp;
        loopS1 = bp + loopG * hp;
        const float lp = loopS2 + loopG * bp;
        loopS2 = lp + loopG * bp;
        // The excitation joins after the low-pass, so it is first damped on its next trip round.
        const float y = read * (1.0f - filterMix) + filterMix * lp + excite1 + excite2;
        onePoleStep(dcState, dcCoef, y);
        const float w = y - dcState;
        // The line stores the value before limiting, so the limiter shapes only the output and
        // leaves the string's decay alone.
        line[writeIndex] = w;
        const float level = std::fabs(w);
        if (level > 1.0f) {
            const float target = 1.0f / level;
            // A level of 2 asks for a gain of 0.5. The gain falls at the faster attack rate and
            // recovers at the slower release rate.
            limiterGain += (target - limiterGain) * (target < limiterGain ? attackCoef : releaseCoef);
        } else {
            onePoleStep(limiterGain, releaseCoef, 1.0f);
        }
        previousOut = lastOut;
        lastOut = limiterGain * w;
    }
    return previousOut + (lastOut - previousOut) * resamplePhase;
}

} // namespace Ysk::Z5M
