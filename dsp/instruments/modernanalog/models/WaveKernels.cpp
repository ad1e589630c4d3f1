/*
 * Computes one sample of a band-limited wave per call and chooses which functions and coefficients
 * an oscillator runs. A kernel compares the phase with the last one, puts smooth motion into the
 * ring with difference and steps with jump, and ends by taking one slot out and adding it to the
 * running sum. All ring writes must therefore come before output, which advances the index. The
 * selection functions keep no state: they turn control values into function pointers and the
 * matching coefficients, which belong together and should be replaced together.
 */
#include "dsp/instruments/modernanalog/models/WaveKernels.h"

#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"

#include <algorithm>
#include <cmath>

namespace Ysk::Z5M {

namespace {

constexpr float kKernelSkewDepth = 100.0f;
constexpr float kKernelStraightBelow = 1.01f;
constexpr float kKernelSineBend = 399.0f;
constexpr float kKernelDriveOff = 0.01f;
constexpr float kKernelDriveReach = 1.95f;
constexpr float kKernelCrushLevels = 24.0f;
constexpr float kKernelExpFmDepth = 8.0f;
constexpr float kKernelLinearFmDepth = 15.0f;
constexpr float kKernelSweepRatios = 31.0f;
constexpr float kKernelSweepFadeBelow = 0.2f;
constexpr float kKernelSawFall = 2.0f;

// The fraction of a sample since a jump, held to 0..1.
float kernelFraction(float since, float u)
{
    // A zero increment gives infinity or NaN here; both fail the first comparison and come out as
    // 1.
    const float f = since / u;
    return f < 1.0f ? (f > 0.0f ? f : 0.0f) : 1.0f;
}

// After reset lastPhase is 1, so a first phase below 1 counts as a wrap. A phase that moves
// backwards counts as one too; an unchanged phase does not.
bool kernelWrapped(const WaveKernelState& s, float x) { return s.lastPhase > x; }

float kernelFinish(WaveKernelState& s, float x)
{
    s.lastPhase = x;
    return s.output();
}

float kernelFrac(float v) { return v - std::floor(v); }

// A saw's wrap: the ramp runs on through it (the new cycle's value v, lifted by the fall) and
// only the fall of 2 enters as a band-limited jump, x / u samples ago.
void kernelSawWrap(WaveKernelState& s, float v, float u, float x)
{
    // Example with u = 0.1: the phase goes from 0.95 to 0.05 and the level is 0.9. The new value
    // is -0.9, lifted to 1.1, so the ramp adds its usual 0.2, and the fall of 2 enters half a
    // sample back.
    s.difference(v + kKernelSawFall);
    s.jump(-kKernelSawFall, kernelFraction(x, u));
}

} // namespace

float BlepRing::addJump(float* ring, std::int32_t writeIndex, float a, float fraction)
{
    const float* b = ModernAnalogTables::get().impulse;
    const float f = fraction < 1.0f ? (fraction > 0.0f ? fraction : 0.0f) : 1.0f;
    const float q = f * static_cast<float>(ModernAnalogTables::kImpulseOffsets);
    // At f = 1 the index stays on the last interval and r becomes 1, so the read ends on b[e + 1].
    // The table therefore needs one entry beyond kImpulseOffsets × kSlots.
    const int j = std::min(static_cast<int>(q), ModernAnalogTables::kImpulseOffsets - 1);
    const float r = q - static_cast<float>(j);
    float added = 0.0f;
    for (int k = 0; k < kSlots; ++k) {
        const int e = ModernAnalogTables::kImpulseOffsets * k + j;
        const float v = a * (b[e] + (b[e + 1] - b[e]) * r);
        ring[(writeIndex + k) & kMask] += v;
        added += v;
    }
    // WaveKernelState::jump adds this sum to the level, so the level tracks what really went into
    // the ring, not the size asked for.
    return added;
}

void WaveKernelState::reset()
{
    *this = WaveKernelState {};
    lastPhase = 1.0f;
    level = 0.0f;
    sum = 0.0f;
    pulsePhase = 1.0f;
    // Differs from the member's default of 2. At 0 sawTimesPulse has a fast phase stuck at 0 and
    // stays silent, so the ratio from selectKernel has to be stored after a reset.
    pulseRatio = 0.0f;
}

namespace WaveKernels {

float plainSaw(WaveKernelState& s, const float*, float x, float u)
{
    if (kernelWrapped(s, x)) {
        kernelSawWrap(s, 2.0f * x - 1.0f, u, x);
    } else {
        s.difference(2.0f * x - 1.0f);
    }
    return kernelFinish(s, x);
}

float shapedSaw(WaveKernelState& s, const float* p, float x, float u)
{
    // The bend steepens both ends of the ramp and leaves a flat stretch at 0 between them. With k
    // = 2, x = 0.1 gives -0.6, x from 0.25 to 0.75 gives 0, and x = 0.9 gives 0.6.
    const float k = p[0];
    if (kernelWrapped(s, x)) {
        kernelSawWrap(s, k * x < 0.5f ? 2.0f * k * x - 1.0f : 0.0f, u, x);
        return kernelFinish(s, x);
    }
    float v;
    if (x < 0.5f) {
        v = k * x < 0.5f ? 2.0f * k * x - 1.0f : 0.0f;
    } else {
        const float w = 1.0f - (1.0f - x) * k;
        v = w >= 0.5f ? 2.0f * w - 1.0f : 0.0f;
    }
    s.difference(v);
    return kernelFinish(s, x);
}

float plainSquare(WaveKernelState& s, const float*, float x, float u)
{
    // Each edge needs the last phase on the other side of it, so it fires once per crossing. The
    // level is then set to the exact value, so the next jump is measured from a full -1 or 1.
    if (x < 0.5f && s.lastPhase >= 0.5f) {
        s.jump(-1.0f - s.level, kernelFraction(x, u));
        s.level = -1.0f;
    } else if (x >= 0.5f && s.lastPhase < 0.5f) {
        s.jump(1.0f - s.level, kernelFraction(x - 0.5f, u));
        s.level = 1.0f;
    }
    return kernelFinish(s, x);
}

float shapedSquare(WaveKernelState& s, const float* p, float x, float u)
{
    // Four steps per cycle: -1 for a width of w, 0 up to the middle, 1 for a width of w, then 0
    // again. start is where the current step began and gives the jump its sub-sample place.
    const float w = p[0];
    float start;
    float target;
    if (x < w) {
        start = 0.0f;
        target = -1.0f;
    } else if (x < 0.5f) {
        start = w;
        target = 0.0f;
    } else if (x < 0.5f + w) {
        start = 0.5f;
        target = 1.0f;
    } else {
        start = 0.5f + w;
        target = 0.0f;
    }
    if (s.level != target) {
        s.jump(target - s.level, kernelFraction(x - start, u));
        // Must be the exact target: the comparison above tests for equality and would otherwise
        // fire on later samples of the same step.
        s.level = target;
    }
    return kernelFinish(s, x);
}

float pulse(WaveKernelState& s, const float* p, float x, float u)
{
    const float w = p[0];
    if (w > 0.001f) {
        // Two separate tests, because one sample can pass both edges: with w = 0.02 and a wrap
        // landing on x = 0.05, the level falls to -1 and rises to 1 in the same call.
        if (kernelWrapped(s, x))
            s.jump(-1.0f - s.level, kernelFraction(x, u));
        if (x > w && s.level < 1.0f)
            s.jump(1.0f - s.level, kernelFraction(x - w, u));
    }
    return kernelFinish(s, x);
}

float sawPlusPulse(WaveKernelState& s, const float* p, float x, float u)
{
    const float w = p[0];
    if (kernelWrapped(s, x)) {
        // -2 is the saw's -1 plus the pulse's -1. The little the ramp has already climbed since
        // the wrap comes in with the next sample's difference.
        s.jump(-2.0f - s.level, kernelFraction(x, u));
        s.pulseLevel = -1.0f;
    } else if (s.pulseLevel < 0.0f && x > w) {
        s.jump(2.0f * x - s.level, kernelFraction(x - w, u));
        s.pulseLevel = 1.0f;
    } else {
        // Worked out afresh so that a width moved past the current phase also takes effect, as a
        // plain difference.
        s.pulseLevel = x > w ? 1.0f : -1.0f;
        s.difference(2.0f * x - 1.0f + s.pulseLevel);
    }
    s.lastPhase = x;
    // Saw and pulse together span -2 to 2, so the output is halved.
    return 0.5f * s.output();
}

float sawTimesPulse(WaveKernelState& s, const float* p, float x, float u)
{
    const float w = p[0];
    const float m = s.pulseRatio;
    // The gate runs m times per cycle: with m = 3, x = 0.4 gives a fast phase of 0.2. Its
    // increment is m × u, which is why the jumps at gate edges divide by that.
    const float fast = kernelFrac(m * x);
    if (kernelWrapped(s, x)) {
        s.jump(-s.level, kernelFraction(x, u));
        s.pulseLevel = 0.0f;
    } else if (fast < s.pulsePhase) {
        s.jump(-s.level, kernelFraction(fast, m * u));
        s.pulseLevel = 0.0f;
    } else if (s.pulseLevel <= 0.0f && fast > w) {
        s.jump(2.0f * x - 1.0f - s.level, kernelFraction(fast - w, m * u));
        s.pulseLevel = 1.0f;
    } else {
        s.pulseLevel = fast > w ? 1.0f : 0.0f;
        s.difference((2.0f * x - 1.0f) * s.pulseLevel);
    }
    s.pulsePhase = fast;
    return kernelFinish(s, x);
}

float plainTriangle(WaveKernelState& s, const float*, float x, float)
{
    // The triangle has corners but no steps, so differences alone are enough and the increment is
    // not used.
    s.difference(x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x);
    return kernelFinish(s, x);
}

float shapedTriangle(WaveKernelState& s, const float* p, float x, float)
{
    // The slopes are k times steeper and are held at 0 once they reach it. With k = 2, x = 0.1
    // gives -0.2, x = 0.2 gives 0 and x = 0.4 gives 0.2.
    const float k = p[0];
    float v;
    if (x < 0.25f)
        v = std::min(4.0f * k * x - 1.0f, 0.0f);
    else if (x < 0.5f)
        v = std::max(1.0f - 4.0f * k * (0.5f - x), 0.0f);
    else if (x < 0.75f)
        v = std::max(1.0f - 4.0f * k * (x - 0.5f), 0.0f);
    else
        v = std::min(4.0f * k * (1.0f - x) - 1.0f, 0.0f);
    s.difference(v);
    return kernelFinish(s, x);
}

float plainSine(WaveKernelState& s, const float*, float x, float)
{
    s.difference(ModernAnalogTables::sineAt(ModernAnalogTables::get(), x));
    return kernelFinish(s, x);
}

float shapedSine(WaveKernelState& s, const float* p, float x, float)
{
    const float t = ModernAnalogTables::sineAt(ModernAnalogTables::get(), x);
    // This is skewB applied to the sine's magnitude, with p holding c0 to c3; the sign is put back
    // below. For a bend of 2 a magnitude of 0.5 becomes 0.25, while 0 and 1 stay put.
    const float magnitude = 1.0f - (p[2] / (-2.0f * p[3] * (1.0f - std::fabs(t)) - p[1]) + p[0]);
    s.difference(t < 0.0f ? -magnitude : (t > 0.0f ? magnitude : 0.0f));
    return kernelFinish(s, x);
}

float identityShaper(float x, const ShaperCoefficients&) { return x; }

float skewA(float x, const ShaperCoefficients& c) { return c.c2 / (-2.0f * c.c3 * x - c.c1) + c.c0; }

float skewB(float x, const ShaperCoefficients& c) { return 1.0f - skewA(1.0f - x, c); }

void noDrive(float&, const DriveCoefficients&) {}

void softKneeDrive(float& x, const DriveCoefficients& c)
{
    // Works on 0..1 in units of the ceiling 1 / d: straight below 1 - e, a parabola up to 1 + e,
    // flat above. The parabola meets both neighbours in value, and the last line stretches the
    // result back to -1..1.
    const float xp = (x + 1.0f) * 0.5f;
    const float t = c.d * xp;
    float y;
    if (t <= 1.0f - c.e)
        y = xp;
    else if (t <= 1.0f + c.e)
        y = ((c.a * t + c.b) * t + c.c) / c.d;
    else
        y = 1.0f / c.d;
    x = ((y - 0.5f) * 2.0f + c.offset) * c.scale;
}

void hardClipDrive(float& x, const DriveCoefficients& c) { x = (std::min(c.f, x) + c.offset) * c.scale; }

void noQuantiser(float&, const QuantiserCoefficients&) {}

void quantise(float& x, const QuantiserCoefficients& c)
{
    // With crush 0.5 there are 7 levels, so 0.4 becomes 3 / 7. levelCount is rounded just as a
    // full-scale input is, so an input of 1 still gives exactly 1.
    x = std::trunc(c.levels * x + 0.5f) / static_cast<float>(c.levelCount);
}

} // namespace WaveKernels

namespace WaveSelection {

ShaperCoefficients skewCoefficients(float k)
{
    // The curve passes through 0 and 1 for k above 1. With k = 2 the coefficients are c0 = 1.5, c1
    // = 0.5, c2 = 0.75 and c3 = 0.5, and skewA takes 0.5 to 0.75. At k = 1 the division for c0 is
    // by zero, so such coefficients must not reach a skew; plainSine ignores them.
    ShaperCoefficients c;
    c.c1 = 1.0f / k;
    c.c3 = 1.0f - 1.0f / k;
    c.c0 = 1.0f / (c.c1 / (-2.0f * c.c3 - c.c1) + 1.0f);
    c.c2 = c.c0 * c.c1;
    return c;
}

KernelSelection selectKernel(int wave, float s)
{
    using namespace WaveKernels;
    KernelSelection k;
    // Straight at s = 1, 13.5 at s = 0.5 and 101 at s = 0.
    const float bend = kKernelSkewDepth * (1.0f - s) * (1.0f - s) * (1.0f - s) + 1.0f;
    switch (wave) {
    case WaveType::kSaw:
        k.main = s >= 1.0f ? plainSaw : shapedSaw;
        k.second = plainSaw;
        k.parameter[0] = bend;
        break;
    case WaveType::kSquare:
        k.main = s < 1.0f ? shapedSquare : plainSquare;
        k.second = plainSquare;
        k.parameter[0] = s * 0.5f;
        k.subThreshold = 0.25f;
        break;
    case WaveType::kPulse:
        k.main = pulse;
        k.second = pulse;
        k.parameter[0] = s;
        break;
    case WaveType::kSawPlusPulse:
        k.main = sawPlusPulse;
        k.second = sawPlusPulse;
        k.parameter[0] = s;
        break;
    case WaveType::kSawTimesPulse2:
    case WaveType::kSawTimesPulse3:
    case WaveType::kSawTimesPulse4:
        k.main = sawTimesPulse;
        k.second = sawTimesPulse;
        k.parameter[0] = s;
        k.pulseRatio = static_cast<float>(wave - WaveType::kSawTimesPulse2 + 2);
        k.gain = 2.0f;
        break;
    case WaveType::kTriangle:
        k.main = s >= 1.0f ? plainTriangle : shapedTriangle;
        k.second = plainTriangle;
        k.parameter[0] = bend;
        break;
    case WaveType::kSine: {
        const float curve = 1.0f - (1.0f - s) * (1.0f - s) * (1.0f - s);
        const float sineBend = curve * -kKernelSineBend + kKernelSineBend + 1.0f;
        k.main = sineBend > kKernelStraightBelow ? shapedSine : plainSine;
        k.second = plainSine;
        const ShaperCoefficients c = skewCoefficients(sineBend);
        k.parameter[0] = c.c0;
        k.parameter[1] = c.c1;
        k.parameter[2] = c.c2;
        k.parameter[3] = c.c3;
        break;
    }
    default:
        // Model types leave both kernel pointers null, so a caller has to tell them apart before
        // calling a kernel.
        k.gain = 2.0f;
        break;
    }
    return k;
}

ShaperSelection selectShaper(float v)
{
    ShaperSelection s;
    const float d = std::fabs(2.0f * v - 1.0f);
    // The fourth power leaves a flat middle: v from about 0.45 to 0.55 stays on the identity, and
    // v = 0.25 gives a bend of 7.25.
    const float k = kKernelSkewDepth * d * d * d * d + 1.0f;
    if (k <= kKernelStraightBelow) {
        s.shaper = WaveKernels::identityShaper;
        return s;
    }
    s.coefficients = skewCoefficients(k);
    s.shaper = v < 0.5f ? WaveKernels::skewA : WaveKernels::skewB;
    return s;
}

DriveSelection selectDrive(float drive, float knee)
{
    DriveSelection s;
    if (drive < kKernelDriveOff) {
        s.stage = WaveKernels::noDrive;
        return s;
    }
    DriveCoefficients& c = s.coefficients;
    // f is the clipping ceiling; offset and scale map f back to 1 and leave -1 where it is. Drive
    // 0.5 gives f = 0.025, offset 0.4875 and scale of about 1.95.
    c.f = 1.0f - kKernelDriveReach * drive;
    c.scale = 2.0f / (c.f + 1.0f);
    c.offset = (1.0f - c.f) * 0.5f;
    if (knee < kKernelDriveOff) {
        s.stage = WaveKernels::hardClipDrive;
        return s;
    }
    // Cannot be zero here, since drive and knee have both passed the 0.01 test; the divisions
    // below rely on it.
    c.e = knee * drive;
    c.a = -0.25f / c.e;
    c.b = 0.5f * (1.0f / c.e + 1.0f);
    c.c = 0.25f * (2.0f - c.e - 1.0f / c.e);
    c.d = 2.0f / (2.0f - kKernelDriveReach * drive);
    s.stage = WaveKernels::softKneeDrive;
    return s;
}

QuantiserSelection selectQuantiser(float crush)
{
    QuantiserSelection s;
    if (crush <= 0.0f) {
        s.stage = WaveKernels::noQuantiser;
        return s;
    }
    s.coefficients.levels = kKernelCrushLevels * (1.0f - crush) * (1.0f - crush) + 1.0f;
    s.coefficients.levelCount = static_cast<std::int32_t>(s.coefficients.levels + 0.5f);
    s.stage = WaveKernels::quantise;
    return s;
}

FmDepths setFmDepth(float v)
{
    return { kKernelExpFmDepth * v * v, kKernelLinearFmDepth * v * v };
}

SweepSettings setSweep(float ratio, float amount)
{
    SweepSettings s;
    // Ratios run from 1 to 32. Below 0.2 the amount fades with the control, so a ratio control of
    // 0.1 halves it and 0 switches the sweep off.
    s.ratio = kKernelSweepRatios * ratio * ratio + 1.0f;
    s.amount = 2.0f * amount;
    if (ratio < kKernelSweepFadeBelow)
        s.amount *= 5.0f * ratio;
    return s;
}

} // namespace WaveSelection

} // namespace Ysk::Z5M
