/*
 * Turns an impulse file into the prepared channels that the convolver's voices use. Samples are
 * read, trimmed, optionally pitch shifted, resampled to the processing rate times the stretch and
 * shaped by the envelope. Normalisation is stored as one gain per channel and not multiplied into
 * the samples; ConvolverPair copies these gains and applies them after convolving. The envelope is
 * a small state machine: trigger() starts it, next() yields one factor per sample, and release()
 * has to be called from outside because the sustain stage has no length of its own.
 */
#include "engine/modules/effects/convolver/ConvolverImpulse.h"

#include "dsp/convolution/PhaseVocoderPitchShifter.h"
#include "engine/modules/sampler/SamplerLog.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace Vor {

namespace {
namespace ConvolverImpulseHelpers {
constexpr float kPercent = 0.01f;
} // namespace ConvolverImpulseHelpers
constexpr float kGainPerDb = 0.115129255f; // ln(10) / 20
// RMS law: level = −20 log10(Σx² / kRmsReference); a gain only for kLowestLevel < level < kHighestLevel.
constexpr float kRmsReference = 6.0f;
constexpr float kLowestLevel = -90.0f;
constexpr float kHighestLevel = 48.0f;
constexpr float kDbPerDecade = 20.0f;
constexpr float kLevelToExponent = 0.05f;
constexpr float kInterpolationScale = 0.041666668f; // 1 / 24
constexpr int kStereo = 2;

// 1 − (1 − u)³, evaluated as u³ − 3u² + 3u.
float easeOut(float u) { return u * u * u - 3.0f * u * u + 3.0f * u; }

// Null means the allocation failed, since a count of zero still asks for one sample. The trailing
// () zeroes the array, so frames a source does not fill are silent.
std::unique_ptr<float[]> allocateSamples(std::uint64_t n)
{
    return std::unique_ptr<float[]>(new (std::nothrow) float[std::max<std::uint64_t>(n, 1)]());
}

// Works in place; when the shifter cannot be initialised the samples stay as they were.
void shiftPitch(float* samples, std::uint64_t n, float sampleRate, float shift)
{
    auto shifter = std::make_unique<fftconvolver::PhaseVocoderPitchShifter>();
    shifter->setSampleRate(sampleRate);
    if (!shifter->init(ConvolverImpulse::kPitchFrameSize, ConvolverImpulse::kPitchOversampling))
        return;
    shifter->process(static_cast<std::int64_t>(n), samples, samples, shift);
}

} // namespace

// With maxStretch 200 the base is 2: the exponential law gives 0.5, 1 and 2 for values 0, 0.5 and
// 1, while the linear one gives 1, 1.5 and 2. A result that is not finite and positive becomes 1,
// which means no stretch.
float ConvolverImpulse::stretchFactor(float value, std::int64_t maxStretch, bool linear)
{
    const std::int64_t percent = maxStretch < 1 ? kDefaultMaxStretch : maxStretch;
    const float base = static_cast<float>(percent) * ConvolverImpulseHelpers::kPercent;
    const float factor = linear ? (base - 1.0f) * value + 1.0f : std::pow(base, 2.0f * value - 1.0f);
    return std::isfinite(factor) && factor > 0.0f ? factor : 1.0f;
}

// Returns the factor to apply, leaving the samples untouched. Silence yields 0 in both modes,
// which ConvolverPair::isActive treats as a channel that needs no engine.
float ConvolverImpulse::normalizationGain(const float* samples, std::uint64_t n, bool rms)
{
    if (!rms) {
        float peak = 0.0f;
        for (std::uint64_t i = 0; i < n; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        return peak > 0.0f ? 1.0f / peak : 0.0f;
    }
    float sum = 0.0f;
    for (std::uint64_t i = 0; i < n; ++i)
        sum += samples[i] * samples[i];
    // The negated test also catches a NaN sum.
    if (!(sum > 0.0f) || !std::isfinite(sum))
        return 0.0f;
    // The gain works out as kRmsReference / sum: a sum of 0.06 gives level 40 and gain 100. Level
    // 48 corresponds to a sum of about 0.024, and at or below that sum the gain is 0.
    const float level = -kDbPerDecade * std::log10(sum / kRmsReference);
    if (level >= kHighestLevel)
        return 0.0f;
    // Long or loud impulses keep the law's value instead of falling silent.
    if (level <= kLowestLevel)
        return kRmsReference / sum;
    return std::pow(10.0f, level * kLevelToExponent);
}

// Stretches n samples of x over m samples of y with a six-point, fifth-order polynomial. Output j
// reads position j * n / m: with n = 100 and m = 200, output 3 reads position 1.5, so i = 1 and t
// = 0.5. At t = 0 the result is exactly x[i].
void ConvolverImpulse::resampleImpulse(const float* x, float* y, std::uint64_t n, std::uint64_t m)
{
    if (m == 0)
        return;
    if (n == m) {
        std::copy(x, x + m, y);
        return;
    }
    // Neighbours outside 0..n-1 count as zero. As prepare() passes the trimmed length as n,
    // samples beyond the cut do not leak into the end.
    const auto at = [&](std::int64_t i) {
        return i >= 0 && static_cast<std::uint64_t>(i) < n ? x[i] : 0.0f;
    };
    for (std::uint64_t j = 0; j < m; ++j) {
        const float p = static_cast<float>(j * n) / static_cast<float>(m);
        const auto i = static_cast<std::int64_t>(p);
        const float t = p - static_cast<float>(i);
        const float a = at(i - 2);
        const float b = at(i - 1);
        const float c = at(i);
        const float d = at(i + 1);
        const float e = at(i + 2);
        const float f = at(i + 3);
        const float k1 = 2.0f * (a - e) + 16.0f * (d - b);
        const float k2 = 16.0f * (b + d) - 30.0f * c - a - e;
        const float k3 = 66.0f * d - 70.0f * c - 33.0f * e + 39.0f * b + 7.0f * f - 9.0f * a;
        const float k4 = 126.0f * c - 124.0f * d + 61.0f * e - 64.0f * b - 12.0f * f + 13.0f * a;
        const float k5 = 50.0f * (d - c) + 25.0f * (b - e) + 5.0f * (f - a);
        y[j] = c + (t * kInterpolationScale) * (k1 + t * (k2 + t * (k3 + t * (k4 + t * k5))));
    }
}

// Blends a straight line (c = 0) with easeOut applied twice (c = 1); 0 and 1 map to themselves for
// every c. For x = 0.5 the result is 0.5 at c = 0 and about 0.998 at c = 1.
float ConvolverImpulse::variableShaper(float x, float c)
{
    const float s = easeOut(x);
    return (1.0f - c) * x + c * easeOut(s);
}

// In seconds: each time value is a fraction of its own maximum.
float ConvolverImpulse::envelopeDuration(const ImpulseShaping& s)
{
    return s.attackTime * s.attackMaxTime + s.holdTime * s.holdMaxTime + s.decayTime * s.decayMaxTime +
           s.sustainTime * s.sustainMaxTime + s.releaseTime * s.releaseMaxTime;
}

// Scales the five maxima by one factor so that the whole envelope spans `length` samples and its
// proportions stay. A 2 s envelope at 48000 Hz over 48000 samples gives k = 0.5. An envelope
// without duration is left alone, as there is nothing to divide by.
void ConvolverImpulse::autofitEnvelope(ImpulseShaping& s, std::uint64_t length)
{
    const float span = s.sampleRate * envelopeDuration(s);
    if (!(span > 0.0f))
        return;
    const float k = static_cast<float>(length) / span;
    s.holdMaxTime *= k;
    s.attackMaxTime *= k;
    s.decayMaxTime *= k;
    s.sustainMaxTime *= k;
    s.releaseMaxTime *= k;
}

// Leaves path and opened as they are; prepare() manages those itself.
void ConvolverImpulse::clear()
{
    leftData.reset();
    rightData.reset();
    left = nullptr;
    right = nullptr;
    leftGain = 0.0f;
    rightGain = 0.0f;
    length = 0;
}

// False means only that the path is unchanged and nothing was done, even if `shaping` differs, so
// new shaping needs another object. True does not promise sound: a refused file also returns true
// and leaves length 0. `shaping` may come back with maxima rescaled by autofitEnvelope().
bool ConvolverImpulse::prepare(const std::string& newPath, ImpulseSampleSource* source, ImpulseShaping& shaping)
{
    if (newPath == path)
        return false;
    clear();
    path = newPath;
    opened = false;
    if (path.empty() || source == nullptr || !source->open(path))
        return true;
    // Set before the checks below, so a file that opens but is refused still counts as opened,
    // unlike a missing one.
    opened = true;

    const std::uint64_t fileFrames = source->getNumFrames();
    const std::uint32_t channels = source->getNumChannels();
    const float fileRate = source->getSampleRate();
    // Written as a negated range so that a NaN rate is refused too.
    if (!(fileRate >= kMinFileRate && fileRate <= kMaxFileRate)) {
        logSampleProblem("impulse %s refused: sample rate %g outside %g..%g Hz", path.c_str(),
                         static_cast<double>(fileRate), static_cast<double>(kMinFileRate),
                         static_cast<double>(kMaxFileRate));
        return true;
    }
    if (channels == 0) {
        logSampleProblem("impulse %s refused: no channels", path.c_str());
        return true;
    }
    // Any channel count other than two takes the mono path, with a null right buffer handed to
    // read().
    const bool stereo = channels == kStereo;
    const std::uint64_t frames = std::min(fileFrames, kMaxFrames);
    if (frames < fileFrames)
        logSampleProblem("impulse %s: only the first %llu frames are used", path.c_str(),
                         static_cast<unsigned long long>(frames));

    std::unique_ptr<float[]> inL = allocateSamples(frames);
    std::unique_ptr<float[]> inR = stereo ? allocateSamples(frames) : nullptr;
    if (!inL || (stereo && !inR)) {
        logSampleProblem("impulse %s refused: no memory for %llu frames", path.c_str(),
                         static_cast<unsigned long long>(frames));
        return true;
    }
    // A short read shortens the impulse instead of refusing it.
    const std::uint64_t n = std::min(source->read(inL.get(), inR.get(), frames), frames);

    // Trim the quiet tail: cut at the last sample that reaches the threshold, that sample excluded.
    std::uint64_t m = n;
    // A trim value of 0 or above turns trimming off. At -60 dB the threshold is 0.001; if the last
    // sample reaching it has index 3, samples 0 to 2 remain. If none reaches it, m stays 0 and the
    // impulse ends up empty.
    if (shaping.trimValueDB < 0.0f) {
        const float threshold = std::exp(shaping.trimValueDB * kGainPerDb);
        m = 0;
        for (std::uint64_t i = n; i-- > 0;) {
            // One loud channel is enough, so both are cut at the same frame.
            if (std::fabs(inL[i]) >= threshold || (stereo && std::fabs(inR[i]) >= threshold)) {
                m = i;
                break;
            }
        }
    }

    const float fs = shaping.sampleRate;
    const float stretch = stretchFactor(shaping.stretchValue, shaping.maxStretch, shaping.linearStretch);
    // Output frames per source frame: 48000 Hz material processed at 96000 Hz with stretch 1.5
    // gives 3.
    const float ratio = fs / fileRate * stretch;
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) {
        logSampleProblem("impulse %s refused: processing rate %g", path.c_str(), static_cast<double>(fs));
        return true;
    }
    const float target = ratio * static_cast<float>(m);
    // Compared before the cast, because converting a float too large for the integer type is
    // undefined.
    std::uint64_t lt = target >= static_cast<float>(kMaxFrames) ? kMaxFrames : static_cast<std::uint64_t>(target);
    if (!(target < static_cast<float>(kMaxFrames))) {
        // Keep the stretch ratio: read only as much of the source as fills the longest impulse.
        m = std::min<std::uint64_t>(m, static_cast<std::uint64_t>(static_cast<float>(kMaxFrames) / ratio));
        logSampleProblem("impulse %s: prepared length capped at %llu frames", path.c_str(),
                         static_cast<unsigned long long>(kMaxFrames));
    }

    // Has to run once lt is known and before the stage lengths are derived from the maxima.
    if (shaping.useEnvelope && shaping.autofitEnvelope)
        autofitEnvelope(shaping, lt);

    ConvolverEnvelope envelope;
    envelope.attackLength = static_cast<std::int32_t>(shaping.attackTime * shaping.attackMaxTime * fs);
    envelope.holdLength = static_cast<std::int32_t>(shaping.holdTime * shaping.holdMaxTime * fs);
    envelope.decayLength = static_cast<std::int32_t>(shaping.decayTime * shaping.decayMaxTime * fs);
    envelope.sustainLevel = shaping.sustainLevel;
    envelope.releaseLength = static_cast<std::int32_t>(shaping.releaseTime * shaping.releaseMaxTime * fs);
    envelope.attackCurve = shaping.attackCurve;
    envelope.decayReleaseCurve = shaping.decayReleaseCurve;
    // Index of the first release sample, summed in 64 bits because the stage lengths together may
    // exceed 32. If it lies at or past lt, the release never starts and the impulse simply ends.
    const std::int64_t releaseStart = static_cast<std::int64_t>(envelope.holdLength) + envelope.attackLength +
                                      envelope.decayLength +
                                      static_cast<std::int32_t>(fs * (shaping.sustainTime * shaping.sustainMaxTime));

    leftData = allocateSamples(lt);
    if (stereo)
        rightData = allocateSamples(lt);
    // Either channel may have failed alone; clear() then frees the other, so no half-prepared
    // impulse remains.
    if (!leftData || (stereo && !rightData)) {
        logSampleProblem("impulse %s refused: no memory for %llu frames", path.c_str(),
                         static_cast<unsigned long long>(lt));
        clear();
        path = newPath;
        return true;
    }
    left = leftData.get();
    right = stereo ? rightData.get() : nullptr;
    leftGain = 1.0f;
    rightGain = stereo ? 1.0f : 0.0f;

    // Has to precede resampling, which changes pitch along with length; the shift gets the same
    // factor as the stretch.
    if (shaping.pitchPreservingStretch) {
        shiftPitch(inL.get(), n, fs, stretch);
        if (stereo)
            shiftPitch(inR.get(), n, fs, stretch);
    }

    resampleImpulse(inL.get(), left, m, lt);
    if (stereo)
        resampleImpulse(inR.get(), right, m, lt);
    // Published only here, so each earlier refusal leaves length 0 and ConvolverPair builds no
    // engine from it.
    length = lt;

    const bool rms = shaping.rmsNormalization;
    if (shaping.useEnvelope) {
        // Mode 1 measures before the envelope, so the envelope still lowers the final level; mode
        // 2 measures the shaped samples further down. Stereo channels are measured separately.
        if (shaping.normalizeMode == 1) {
            leftGain *= normalizationGain(left, lt, rms);
            if (stereo)
                rightGain *= normalizationGain(right, lt, rms);
        }
        envelope.trigger();
        for (std::uint64_t i = 0; i < lt; ++i) {
            // Released before next() is called, so this sample already belongs to the release.
            if (static_cast<std::int64_t>(i) == releaseStart)
                envelope.release();
            const float e = envelope.next();
            left[i] *= e;
            if (stereo)
                right[i] *= e;
        }
    }
    // Aliased only after the envelope has run. ConvolverPair::build compares the two pointers and
    // prepares a mono impulse once for both engines.
    if (!stereo)
        right = left;
    // Without an envelope the gain is measured here whatever the mode.
    if (!shaping.useEnvelope || shaping.normalizeMode == 2) {
        leftGain *= normalizationGain(left, lt, rms);
        if (stereo)
            rightGain *= normalizationGain(right, lt, rms);
    }
    // The mono right gain started at 0, which would leave the right engine inactive.
    if (!stereo)
        rightGain = leftGain;
    return true;
}

// ---- Envelope

void ConvolverEnvelope::trigger()
{
    stage = kAttack;
    value = 0.0f;
    position = 0.0f;
    segmentStart = 0.0f;
    segmentEnd = 1.0f;
    segmentCurve = attackCurve;
    remaining = attackLength;
    // An empty attack starts at full level, and the first next() moves straight on to the
    // following stage.
    if (attackLength > 0) {
        step = 1.0f / static_cast<float>(attackLength);
    } else {
        step = 0.0f;
        remaining = 0;
        value = segmentEnd;
    }
}

float ConvolverEnvelope::next()
{
    if (stage == kOff)
        return 0.0f;
    if (stage == kSustain)
        return sustainLevel;
    if (remaining <= 0)
        return advance();
    --remaining;
    // Derived from the remaining count, not accumulated, so the last step lands exactly on 1: a
    // length of 4 gives 0.25, 0.5, 0.75 and 1.
    position = 1.0f - static_cast<float>(remaining) * step;
    value = segmentStart + (segmentEnd - segmentStart) * ConvolverImpulse::variableShaper(position, segmentCurve);
    if (remaining > 0)
        return value;
    // The last sample of a stage returns the level reached while advance() sets up the next stage.
    return advance();
}

// Relies on the stage constants following playing order, with kOff last. Empty hold and decay
// stages are passed within one call and take up no sample.
float ConvolverEnvelope::advance()
{
    ++stage;
    if (stage >= kOff) {
        stage = kOff;
        return 0.0f;
    }
    if (stage == kHold) {
        if (holdLength > 0) {
            segmentStart = value;
            segmentEnd = 1.0f;
            position = 0.0f;
            segmentCurve = 0.0f;
            step = 1.0f / static_cast<float>(holdLength);
            remaining = holdLength;
            return value;
        }
        stage = kDecay;
    }
    if (stage == kDecay) {
        if (decayLength > 0) {
            segmentStart = value;
            segmentEnd = sustainLevel;
            position = 0.0f;
            segmentCurve = decayReleaseCurve;
            step = 1.0f / static_cast<float>(decayLength);
            remaining = decayLength;
            return value;
        }
        // With no decay the level jumps directly to the sustain level.
        value = segmentEnd = sustainLevel;
        step = 0.0f;
        remaining = 0;
        stage = kSustain;
    }
    return value;
}

// Starts from the current value and not from sustainLevel, so releasing in the middle of a stage
// causes no jump. With no release length the output is zero from the next sample on.
void ConvolverEnvelope::release()
{
    if (releaseLength <= 0) {
        stage = kOff;
        return;
    }
    remaining = releaseLength;
    segmentStart = value;
    segmentEnd = 0.0f;
    position = 0.0f;
    step = 1.0f / static_cast<float>(releaseLength);
    segmentCurve = decayReleaseCurve;
    stage = kRelease;
}

} // namespace Vor
