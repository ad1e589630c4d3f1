/*
 * Designs the biquad coefficients of an equaliser band and filters stereo or five-channel blocks
 * with them in place. With smoothing on, setup only stores a target; unless held, the glide to it
 * begins at the end of the next block that did not start out ramping, so it is heard from the
 * block after. A ramping block recomputes the coefficients per frame, others run on fixed ones.
 * processStereoChain gathers neighbouring steady bands into one SSE2 pass that must match the
 * scalar loop, so a change to one recursion belongs in the other too. prepare discards earlier
 * settings and therefore comes before setup.
 */
#include "dsp/filters/sections/EQBand.h"

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <complex>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define EQBAND_CHAIN_SSE2 1
#endif

namespace Ysk::Z5M {

namespace {


// The defaults are the identity y = x, which is what an unknown type or kNone gets.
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
    if (type < EQBand::kFirstOrderLowpass || type >= EQBand::kNone)
        return r;
    const T pi = static_cast<T>(DspMath::kPiDouble);
    // f is a fraction of Nyquist, so f = 0.5 gives w = pi / 2, a quarter of the sample rate.
    const T w = pi * f;
    const T c = std::cos(w);
    const T s = std::sin(w);
    const T one = 1;
    switch (type) {
    case EQBand::kFirstOrderLowpass:
    case EQBand::kFirstOrderHighpass: {
        const T ch = std::cos(w / 2);
        const T sh = std::sin(w / 2);
        // Equals (1 - tan(w/2)) / (1 + tan(w/2)) without the tangent, which grows without bound
        // near Nyquist. At f = 0.5 the pole p is 0 and the low-pass becomes b0 = b1 = 0.5, the
        // mean of two samples.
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
        // For f = 0.5 and d = 1, s = 1 and c = 0 give k = -1/3, a1 = 0 and low-pass b = 1/3, 2/3,
        // 1/3. Their sum 4/3 over 1 - a1 - a2 = 4/3 is unity gain at DC.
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
        // Boost and cut use different poles so that, for equal f and d, a cut is the exact inverse
        // of the boost by the same number of decibels.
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
        // Dividing by 40 makes A the square root of the linear gain; the shelf itself reaches A *
        // A, so +40 dB gives A = 10 and a shelf gain of 100.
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
    // The zeros are placed on the poles, so they cancel to unity gain. Keeping a1 and a2 of the
    // requested shape lets a glide to or from this set leave the poles alone if the other
    // parameters stay the same.
    if (!enabled || (needsGain && gainDb == 0)) {
        r.b0 = 1;
        r.b1 = -r.a1;
        r.b2 = -r.a2;
        return r;
    }
    r.active = true;
    return r;
}

// Gains within 0.1 dB of zero become exactly 0, which the equality test in eqBandDesign relies on:
// 0.05 gives 0 and 60 gives 48.
float clampGainDb(float g)
{
    g = std::clamp(g, -EQBand::kMaxGainDb, EQBand::kMaxGainDb);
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
    // Per-frame fraction of the distance to rampFloor; at 44100 Hz it is about 0.00203 and a glide
    // takes about 884 frames.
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
    // Several smooth set-ups before a ramp starts collapse into one glide to the last of them.
    // Each clears the hold, so setHold(true) has to follow setup to delay the glide.
    if (smoothFlag != 0) {
        std::copy(next, next + 5, targets);
        holdFlag = 0;
        ++changeCounter;
    } else {
        // With the difference zeroed and every set equal, a ramp already under way runs out on
        // constant coefficients. The filter state is kept.
        std::fill(std::begin(rampDelta), std::end(rampDelta), 0.0f);
        std::copy(next, next + 5, coefficients);
        std::copy(next, next + 5, rampStart);
        std::copy(next, next + 5, targets);
        active = activeAtRampStart = nextActive;
    }
    activeTarget = nextActive;
}

// Evaluates the requested setting, not the coefficients in use, so the curve shows the end of a
// glide at once. Both arrays need n + 1 elements.
void EQBand::getMagnitudes(const float* x, float* magnitudeOut, int n) const
{
    if (activeTarget == 0 || n < 0)
        return;
    // The band and the query points are scaled alike: at 44100 Hz, f = 0.5 is designed at 0.25 and
    // x = 0.5 is read at 0.25, so the curve's centre stays in place.
    const float scale = sampleRate <= kHalvingRateLimit ? 0.5f : 1.0f;
    const Design<float> c = eqBandDesign<float>(type, true, frequency * scale, damping, gainDb);
    const float pi = static_cast<float>(DspMath::kPiDouble);
    for (int i = 0; i <= n; ++i) {
        const float phi = pi * x[i] * scale;
        const std::complex<float> z1 = std::polar(1.0f, -phi);
        const std::complex<float> z2 = z1 * z1;
        const std::complex<float> num = c.b0 + c.b1 * z1 + c.b2 * z2;
        const std::complex<float> den = 1.0f - c.a1 * z1 - c.a2 * z2;
        magnitudeOut[i] = std::abs(num / den);
    }
}

// Latches the target for one glide. While held it leaves lastSeenCounter behind, so the change
// stays pending for a later block.
void EQBand::startRampIfChanged()
{
    if (changeCounter == lastSeenCounter || holdFlag != 0)
        return;
    lastSeenCounter = changeCounter;
    rampAmount = 1.0f;
    for (int i = 0; i < 5; ++i) {
        rampStart[i] = targets[i];
        // Old minus new, with rampStart holding the new value: from 0.2 to 0.6 the difference is
        // -0.4, so an amount of 1 gives 0.2, 0.5 gives 0.4 and 0 gives 0.6.
        rampDelta[i] = coefficients[i] - targets[i];
    }
    activeAtRampStart = activeTarget;
    ramping = 1;
}

// Copies the end values exactly, without rounding left from the ramp. active changes only here, so
// a band being switched off keeps filtering until its glide ends.
void EQBand::finishRamp()
{
    std::copy(std::begin(rampStart), std::end(rampStart), coefficients);
    active = activeAtRampStart;
    ramping = 0;
}

// Cuts a decaying tail to exact zero long before it reaches the denormal range, where arithmetic
// can be slow.
void EQBand::flushState()
{
    for (double& s : state)
        if (std::fabs(s) < kStateFlush)
            s = 0.0;
}

namespace {

// Transposed direct form II. s[0] must be updated before s[1], since it needs the previous s[1],
// and the feedback uses the unrounded double y.
inline float runSection(const float* c, double* s, float x)
{
    const double in = x;
    const double y = c[0] * in + s[0];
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
                // The negative floor makes the exponential cross zero in finite time; with a floor
                // of 0 it would only creep towards it. The clamp turns the crossing frame into
                // exactly 0.
                rampAmount = std::max(0.0f, rampAmount + (rampFloor - rampAmount) * rampCoefficient);
                for (int k = 0; k < 5; ++k)
                    coefficients[k] = rampStart[k] + rampAmount * rampDelta[k];
                for (int c = 0; c < NumChannels; ++c)
                    channels[c][i] = runSection(coefficients, state + 2 * c, channels[c][i]);
                if (rampAmount <= 0.0f)
                    finishRamp();
            } else if (active != 0) {
                // Reached when the glide ended earlier in this block; if it ended inactive, the
                // remaining frames stay as they are.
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
        // Runs for inactive bands and empty blocks too, which is how a band that is off begins to
        // fade in. A change made during a ramp waits for the first block that starts without one.
        startRampIfChanged();
    }
    flushState();
}

// Uses state words 0 to 3, the same as the first two channels of processFiveChannels, so switching
// between the two calls continues those histories.
void EQBand::processStereo(float* left, float* right, int numFrames)
{
    float* const channels[2] = {left, right};
    processChannels<2>(channels, numFrames);
}

void EQBand::processFiveChannels(float* const* channels, int numFrames)
{
    processChannels<kChannels>(channels, numFrames);
}

#ifdef EQBAND_CHAIN_SSE2

// A run of steady sections over the block, both channels of a section in one register pair,
// with the same operations in the same order as the steady loop of processChannels. Each
// chunk of the block is interleaved into a stereo scratch; section b works on frame t - b at
// step t, so a section takes the frame its predecessor finished one step before and the steps'
// recursions are independent of each other.
template <int Count>
void EQBand::runSteadyStereo(EQBand* const* bands, float* left, float* right, int numFrames)
{
    // Each band in a run must be a different object: states are loaded once here and written back
    // at the end, so a repeated band would not see its own earlier output.
    __m128d b0[Count], b1[Count], b2[Count], a1[Count], a2[Count], s0[Count], s1[Count];
    for (int b = 0; b < Count; ++b) {
        const float* c = bands[b]->coefficients;
        const double* st = bands[b]->state;
        b0[b] = _mm_set1_pd(c[0]);
        b1[b] = _mm_set1_pd(c[1]);
        b2[b] = _mm_set1_pd(c[2]);
        a1[b] = _mm_set1_pd(c[3]);
        a2[b] = _mm_set1_pd(c[4]);
        // Lane 0 the left channel (state words 0 and 1), lane 1 the right (2 and 3).
        s0[b] = _mm_set_pd(st[2], st[0]);
        s1[b] = _mm_set_pd(st[3], st[1]);
    }
    alignas(16) float frames[2 * kChainFrames];
    const auto step = [&](int b, float* frame) {
        const __m128d in = _mm_cvtps_pd(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(frame)));
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0[b], in), s0[b]);
        // The additions are grouped as in the scalar loop, because another grouping could round
        // differently and break the bit-for-bit match.
        s0[b] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(a1[b], y), _mm_mul_pd(b1[b], in)), s1[b]);
        s1[b] = _mm_add_pd(_mm_mul_pd(a2[b], y), _mm_mul_pd(b2[b], in));
        _mm_storel_pi(reinterpret_cast<__m64*>(frame), _mm_cvtpd_ps(y));
    };
    // Every section finishes a chunk before the next begins, and the state registers carry over.
    // 300 frames run as 128, 128 and 44.
    for (int done = 0; done < numFrames; done += kChainFrames) {
        const int m = std::min(kChainFrames, numFrames - done);
        float* l = left + done;
        float* r = right + done;
        for (int i = 0; i < m; ++i) {
            frames[2 * i] = l[i];
            frames[2 * i + 1] = r[i];
        }
        // Steps whose wavefront reaches past either end of the chunk skip those sections.
        const auto partialStep = [&](int t) {
            for (int b = 0; b < Count; ++b)
                if (t - b >= 0 && t - b < m)
                    step(b, frames + 2 * (t - b));
        };
        // With Count = 3 and m = 128, steps 0 and 1 fill the pipeline, 2 to 127 run all sections,
        // and 128 and 129 drain it. If m is below Count - 1 the middle loop is skipped and the
        // partial steps do all the work.
        const int fullFrom = Count - 1;
        const int fullTo = m; // steps [fullFrom, fullTo) reach every section
        int t = 0;
        for (; t < std::min(fullFrom, m + Count - 1); ++t)
            partialStep(t);
        for (; t < fullTo; ++t)
#pragma GCC unroll 8
            for (int b = 0; b < Count; ++b)
                step(b, frames + 2 * (t - b));
        for (; t < m + Count - 1; ++t)
            partialStep(t);
        for (int i = 0; i < m; ++i) {
            l[i] = frames[2 * i];
            r[i] = frames[2 * i + 1];
        }
    }
    for (int b = 0; b < Count; ++b) {
        double* st = bands[b]->state;
        _mm_storel_pd(st + 0, s0[b]);
        _mm_storeh_pd(st + 2, s0[b]);
        _mm_storel_pd(st + 1, s1[b]);
        _mm_storeh_pd(st + 3, s1[b]);
    }
}

void EQBand::processStereoChain(EQBand* const* bands, int count, float* left, float* right, int numFrames)
{
    int b = 0;
    while (b < count) {
        int end = b;
        // The run stops at the first band that is not steady, since a later band must receive that
        // band's output. Ten steady bands split into runs of 8 and 2.
        while (end < count && end - b < kMaxChainRun && bands[end]->isSteady())
            ++end;
        if (end - b < 2 || numFrames <= 0) {
            // A gliding, inactive or lone section runs its own loop.
            bands[b]->processStereo(left, right, numFrames);
            ++b;
            continue;
        }
        switch (end - b) {
        case 2: runSteadyStereo<2>(bands + b, left, right, numFrames); break;
        case 3: runSteadyStereo<3>(bands + b, left, right, numFrames); break;
        case 4: runSteadyStereo<4>(bands + b, left, right, numFrames); break;
        case 5: runSteadyStereo<5>(bands + b, left, right, numFrames); break;
        case 6: runSteadyStereo<6>(bands + b, left, right, numFrames); break;
        case 7: runSteadyStereo<7>(bands + b, left, right, numFrames); break;
        // Runs here hold 2 to kMaxChainRun bands, so only a run of 8 gets this far.
        default: runSteadyStereo<kMaxChainRun>(bands + b, left, right, numFrames); break;
        }
        // Starts pending glides only after the run has written its states back, in the order the
        // scalar path uses.
        for (; b < end; ++b)
            bands[b]->endSteadyBlock();
    }
}

#else

void EQBand::processStereoChain(EQBand* const* bands, int count, float* left, float* right, int numFrames)
{
    for (int b = 0; b < count; ++b)
        bands[b]->processStereo(left, right, numFrames);
}

#endif

} // namespace Ysk::Z5M
