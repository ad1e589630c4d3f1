/*
 * Runs the oscillator kernels sample by sample and checks the rules that choose them.
 * WaveSelection turns a normalised setting into a function pointer plus the coefficients it needs,
 * and the tests compare that pointer with the expected WaveKernels function, then call it. Wave
 * kernels take a WaveKernelState, a parameter, the phase and its increment and return a sample;
 * quantiser and drive stages change their argument in place. A state carries a ring from one
 * sample to the next, so each run starts from a reset state and must feed the phase in order.
 */
#include "dsp/instruments/modernanalog/models/WaveKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Ysk::Z5M;

namespace {

// `count` outputs of a kernel driven by a phase that starts at 0 and advances by u.
std::vector<float> kernelRun(WaveKernel kernel, WaveKernelState& state, const float* parameter, float u, int count,
                             float& phase)
{
    // The kernel sees the phase before it advances, so from 0 sample i gets i × u, wrapped. A
    // single subtraction does the wrapping, so u must stay below 1. `phase` is the caller's
    // variable, which lets a test go on from where the run stopped.
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(kernel(state, parameter, phase, u));
        phase += u;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    return out;
}

WaveKernelState kernelFresh()
{
    WaveKernelState s;
    s.reset();
    return s;
}

} // namespace

TEST(WaveKernels, ShapeOneSelectsThePlainKernels)
{
    using namespace WaveKernels;
    struct Case {
        int wave;
        WaveKernel atOne;
        WaveKernel below;
    };
    const Case cases[] = { { WaveType::kSaw, plainSaw, shapedSaw },
                           { WaveType::kSquare, plainSquare, shapedSquare },
                           { WaveType::kTriangle, plainTriangle, shapedTriangle },
                           { WaveType::kSine, plainSine, shapedSine } };
    for (const Case& c : cases) {
        EXPECT_EQ(WaveSelection::selectKernel(c.wave, 1.0f).main, c.atOne) << c.wave;
        EXPECT_EQ(WaveSelection::selectKernel(c.wave, 0.5f).main, c.below) << c.wave;
        // Below shape 1 the selection also names the plain kernel as `second`, beside the shaped
        // one in `main`.
        EXPECT_EQ(WaveSelection::selectKernel(c.wave, 0.5f).second, c.atOne) << c.wave;
    }
    // The shaped saw at shape 0.99 already differs slightly from the plain one.
    const KernelSelection nearly = WaveSelection::selectKernel(WaveType::kSaw, 0.99f);
    ASSERT_EQ(nearly.main, shapedSaw);
    EXPECT_NEAR(nearly.parameter[0], 1.0001f, 1e-5f);
    WaveKernelState a = kernelFresh();
    WaveKernelState b = kernelFresh();
    float pa = 0.0f;
    float pb = 0.0f;
    // Separate states and phases keep the two runs independent; 400 samples at 0.01 cover four
    // cycles.
    const std::vector<float> plain = kernelRun(plainSaw, a, nearly.parameter, 0.01f, 400, pa);
    const std::vector<float> shaped = kernelRun(shapedSaw, b, nearly.parameter, 0.01f, 400, pb);
    double most = 0.0;
    for (int i = 0; i < 400; ++i)
        most = std::max(most, static_cast<double>(std::fabs(plain[i] - shaped[i])));
    // Above 0 proves that the shaped kernel really differs this close to shape 1; below 0.1 proves
    // that the change from one kernel to the other makes no large jump.
    EXPECT_GT(most, 0.0);
    EXPECT_LT(most, 0.1);

    struct Other {
        int wave;
        float gain;
        float threshold;
        float ratio;
    };
    const Other others[] = { { WaveType::kSquare, 1.0f, 0.25f, 0.0f }, { WaveType::kSawTimesPulse3, 2.0f, 0.5f, 3.0f },
                             { WaveType::kPulse, 1.0f, 0.5f, 0.0f },    { 12, 2.0f, 0.5f, 0.0f } };
    for (const Other& o : others) {
        const KernelSelection k = WaveSelection::selectKernel(o.wave, 0.7f);
        EXPECT_EQ(k.gain, o.gain) << o.wave;
        EXPECT_EQ(k.subThreshold, o.threshold) << o.wave;
        EXPECT_EQ(k.pulseRatio, o.ratio) << o.wave;
    }
    // Wave 12 has a gain and a threshold but no main kernel, so `main` has to be tested for null
    // before it is called.
    EXPECT_EQ(WaveSelection::selectKernel(12, 0.7f).main, nullptr);
}

TEST(WaveKernels, APulseOfNoWidthHasNoEdges)
{
    // Widths up to and including 0.001 must give exact zeros over 13 cycles, with no residue from
    // two edges that nearly cancel.
    for (float w : { 0.0f, 0.0005f, 0.001f }) {
        WaveKernelState s = kernelFresh();
        float phase = 0.0f;
        for (float v : kernelRun(WaveKernels::pulse, s, &w, 0.013f, 1000, phase))
            ASSERT_EQ(v, 0.0f) << w;
    }
    // Just above the limit the pulse moves.
    float w = 0.3f;
    WaveKernelState s = kernelFresh();
    float phase = 0.0f;
    const std::vector<float> out = kernelRun(WaveKernels::pulse, s, &w, 0.013f, 1000, phase);
    // Both start at 0, the value of a silent pulse, so a kernel that never moved would fail the
    // two checks below.
    float lowest = 0.0f;
    float highest = 0.0f;
    for (float v : out) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, -0.9f);
    EXPECT_GT(highest, 0.9f);
}

TEST(WaveKernels, SawPlusPulseAtItsDefaultIsASawFromMinusOneToZero)
{
    const KernelSelection k = WaveSelection::selectKernel(WaveType::kSawPlusPulse, 1.0f);
    WaveKernelState s = kernelFresh();
    const float u = 1.0f / 400.0f;
    float phase = 0.0f;
    // Ten cycles of 400 samples; the checks start at 820, once the first two cycles and any
    // start-up effect are past.
    const std::vector<float> out = kernelRun(k.main, s, k.parameter, u, 4000, phase);
    // Away from the wraps the output is (2x − 2) / 2 of the phase eight samples before.
    for (int i = 820; i < 4000; ++i) {
        // Position in the cycle eight samples earlier, the kernel's delay. Sample 1008 gives p =
        // 200 and an expected value of 200 / 400 - 1 = -0.5.
        const int p = (i - 8) % 400;
        // Around the wrap the jump is spread over several samples and does not follow the ramp, so
        // these are left to the wider bounds of the next loop.
        if (p < 12 || p > 388)
            continue;
        ASSERT_NEAR(out[i], static_cast<float>(p) * u - 1.0f, 0.02f) << i;
    }
    for (int i = 820; i < 4000; ++i) {
        ASSERT_GE(out[i], -1.1f);
        ASSERT_LE(out[i], 0.1f);
    }
}

TEST(WaveKernels, AConstantPhaseDrainsTheRingWithinSixteenSamples)
{
    using namespace WaveKernels;
    const float w = 0.3f;
    const float k = 3.0f;
    struct Case {
        WaveKernel kernel;
        float parameter;
    };
    const Case cases[] = { { plainSaw, 0.0f }, { shapedSaw, k }, { plainSquare, 0.0f }, { shapedSquare, w },
                           { pulse, w },       { sawPlusPulse, w }, { plainTriangle, 0.0f }, { shapedTriangle, k },
                           { plainSine, 0.0f } };
    for (const Case& c : cases) {
        WaveKernelState s = kernelFresh();
        // Set by hand because the kernels are called here directly, without a KernelSelection to
        // supply the ratio.
        s.pulseRatio = 2.0f;
        float phase = 0.0f;
        kernelRun(c.kernel, s, &c.parameter, 0.0137f, 500, phase);
        // The phase stops moving while the increment passed in stays 0.0137, so no new edge occurs
        // and only what is already in the ring can still change the output.
        const float held = phase;
        std::vector<float> tail;
        for (int i = 0; i < 40; ++i)
            tail.push_back(c.kernel(s, &c.parameter, held, 0.0137f));
        // tail[15] is the sixteenth held sample. From there on the output must be exactly
        // constant, not merely close.
        for (int i = 16; i < 40; ++i)
            ASSERT_EQ(tail[i], tail[15]) << i;
        // Absolute values are summed, so leftovers of opposite sign cannot cancel and hide each
        // other.
        float ringSum = 0.0f;
        for (float v : s.ring)
            ringSum += std::fabs(v);
        EXPECT_EQ(ringSum, 0.0f);
    }
}

TEST(WaveKernels, FullCrushLeavesOneLevel)
{
    const QuantiserSelection q = WaveSelection::selectQuantiser(1.0f);
    ASSERT_EQ(q.stage, WaveKernels::quantise);
    EXPECT_EQ(q.coefficients.levelCount, 1);
    struct Case {
        float in;
        float out;
    };
    // With one level the outputs are 0 and 1: 0.5 rounds up, 0.49 rounds down, and negative inputs
    // as low as -1 end at 0.
    const Case cases[] = { { 1.0f, 1.0f }, { 0.5f, 1.0f }, { 0.49f, 0.0f }, { 0.0f, 0.0f }, { -0.6f, 0.0f }, { -1.0f, 0.0f } };
    for (const Case& c : cases) {
        float x = c.in;
        q.stage(x, q.coefficients);
        EXPECT_EQ(x, c.out) << c.in;
    }
    // No crush still selects a callable stage rather than null.
    EXPECT_EQ(WaveSelection::selectQuantiser(0.0f).stage, WaveKernels::noQuantiser);
    const QuantiserSelection half = WaveSelection::selectQuantiser(0.5f);
    EXPECT_FLOAT_EQ(half.coefficients.levels, 7.0f);
    EXPECT_EQ(half.coefficients.levelCount, 7);
}

TEST(WaveKernels, ShaperDriveFmAndSweepFollowTheirRules)
{
    EXPECT_EQ(WaveSelection::selectShaper(0.5f).shaper, WaveKernels::identityShaper);
    // 0.52 counts as the middle too: the identity covers a small zone around 0.5, not just that
    // one value.
    EXPECT_EQ(WaveSelection::selectShaper(0.52f).shaper, WaveKernels::identityShaper);
    for (float v : { 0.1f, 0.3f, 0.7f, 1.0f }) {
        // Either skew keeps 0 and 1 in place and bends only what lies between: skewA lifts the
        // midpoint and skewB lowers it.
        const ShaperSelection s = WaveSelection::selectShaper(v);
        EXPECT_EQ(s.shaper, v < 0.5f ? WaveKernels::skewA : WaveKernels::skewB) << v;
        EXPECT_NEAR(s.shaper(0.0f, s.coefficients), 0.0f, 1e-5f) << v;
        EXPECT_NEAR(s.shaper(1.0f, s.coefficients), 1.0f, 1e-5f) << v;
        const float mid = s.shaper(0.5f, s.coefficients);
        EXPECT_TRUE(v < 0.5f ? mid > 0.5f : mid < 0.5f) << v;
    }

    // A drive as small as 0.005 is bypassed even with the knee fully open.
    EXPECT_EQ(WaveSelection::selectDrive(0.005f, 1.0f).stage, WaveKernels::noDrive);
    for (float d : { 0.1f, 0.5f, 0.9f }) {
        for (float knee : { 0.0f, 1.0f }) {
            const DriveSelection s = WaveSelection::selectDrive(d, knee);
            EXPECT_EQ(s.stage, knee < 0.01f ? WaveKernels::hardClipDrive : WaveKernels::softKneeDrive);
            float low = -1.0f;
            float high = 1.0f;
            // The stage rewrites its argument, so the ends are held in variables; both must come
            // back unchanged at any of these drives, so drive adds no level at full scale.
            s.stage(low, s.coefficients);
            s.stage(high, s.coefficients);
            EXPECT_NEAR(low, -1.0f, 1e-5f) << d << " " << knee;
            EXPECT_NEAR(high, 1.0f, 1e-5f) << d << " " << knee;
            // The upper half is compressed: a value just below the top rises toward it.
            float x = 0.5f;
            s.stage(x, s.coefficients);
            EXPECT_GT(x, 0.5f) << d;
            EXPECT_LE(x, 1.0f + 1e-6f) << d;
        }
    }

    const FmDepths fm = WaveSelection::setFmDepth(0.5f);
    EXPECT_FLOAT_EQ(fm.exponential, 2.0f);
    EXPECT_FLOAT_EQ(fm.linear, 3.75f);
    struct Sweep {
        float r;
        float a;
        float ratio;
        float amount;
    };
    // The ratios fit 1 + 31r²: r = 0.1 gives 1.31 and r = 0.5 gives 8.75. The amount is 0 when r
    // is 0, even with a at 1, and when a is 0.
    const Sweep sweeps[] = { { 0.0f, 1.0f, 1.0f, 0.0f }, { 0.1f, 1.0f, 1.31f, 1.0f }, { 1.0f, 0.5f, 32.0f, 1.0f },
                             { 0.5f, 0.0f, 8.75f, 0.0f } };
    for (const Sweep& s : sweeps) {
        const SweepSettings got = WaveSelection::setSweep(s.r, s.a);
        EXPECT_NEAR(got.ratio, s.ratio, 1e-5f);
        EXPECT_NEAR(got.amount, s.amount, 1e-5f);
    }
}
