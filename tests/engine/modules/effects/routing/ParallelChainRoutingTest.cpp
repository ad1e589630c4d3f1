/*
 * These tests run the routing code on its own, with fake child effects that merely multiply, so
 * each expected output can be worked out by hand. A test builds a Children list and a Span of
 * sample buffers, then calls Span::run, which clears the accumulation pair and hands everything to
 * ParallelChainRouting::run. The result is read from the accumulation pair, from the returned flag
 * and from what the children recorded. FeedbackState belongs to the test and carries over from one
 * run to the next, so a test that needs an empty feedback history uses a new one.
 */
#include "engine/modules/effects/routing/ParallelChainRouting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

using namespace ParallelChainRouting;

constexpr int kLength = 16;

// A child effect that scales its input; it records the first input sample it saw last.
struct GainChild {
    float gain = 1.0f;
    bool bypassed = false;
    bool analysis = false;
    // Counts render calls, not samples: one call may cover a whole span, while the feedback
    // routings call once per sample.
    int renders = 0;
    float lastInput = 0.0f;
};

// The routing code reaches the effects through these four methods, by index, so a plain vector can
// stand in for real effect voices.
struct Children {
    std::vector<GainChild> list;

    std::size_t size() const { return list.size(); }
    bool isBypassed(std::size_t i) const { return list[i].bypassed; }
    bool isAnalysis(std::size_t i) const { return list[i].analysis; }
    void render(std::size_t i, float** inputs, float** outputs, int length)
    {
        GainChild& child = list[i];
        ++child.renders;
        // Stored before the outputs are written, so the value stays right even if a caller passes
        // the same buffers as input and output.
        child.lastInput = inputs[0][0];
        for (int c = 0; c < kNumChannels; ++c)
            for (int n = 0; n < length; ++n)
                outputs[c][n] = inputs[c][n] * child.gain;
    }
};

// Stereo input, work and accumulation pairs for one span.
struct Span {
    float in[kNumChannels][kLength] {};
    float work[kNumChannels][kLength] {};
    float acc[kNumChannels][kLength] {};
    // These tables point into the object's own arrays. A copied Span would still point at the
    // buffers of the first one, so the tests build each Span in place and never copy it.
    float* inPointers[kNumChannels] = { in[0], in[1] };
    float* workPointers[kNumChannels] = { work[0], work[1] };
    float* accPointers[kNumChannels] = { acc[0], acc[1] };

    // The two channels differ in size and sign by default, so a swapped or shared channel shows
    // up. The impulse tests pass zeros and then set a single sample.
    explicit Span(float left = 0.5f, float right = -0.25f)
    {
        for (int n = 0; n < kLength; ++n) {
            in[0][n] = left;
            in[1][n] = right;
        }
    }

    bool run(int routing, Children& children, const FeedbackParameters& p, FeedbackState& state, int length = kLength)
    {
        // Clearing first lets one Span be run several times without the earlier result adding to
        // the next. Only the given length is cleared, and the feedback state is left as it was.
        clearPair(accPointers, length);
        return ParallelChainRouting::run(routing, children, inPointers, workPointers, accPointers, length, p, state);
    }
};

Children chainOf(std::vector<GainChild> list) { return Children { std::move(list) }; }

GainChild gain(float g) { return GainChild { g }; }

GainChild analysisChild(float g)
{
    GainChild child { g };
    child.analysis = true;
    return child;
}

GainChild bypassedChild(float g)
{
    // The gain is still set although it should never be heard: if the effect were rendered by
    // mistake, its factor would show in the output.
    GainChild child { g };
    child.bypassed = true;
    return child;
}

// "Feedback" 0.5 means no feedback (gain 2 × 0.5 − 1 = 0).
FeedbackParameters noFeedback(float fxMix)
{
    // The arguments are Feedback1, its mix, Feedback2, its mix and FX Mix. With both feedback
    // gains at 0 the two feedback mixes have no influence, so just the FX Mix matters.
    return FeedbackParameters::fromValues(0.5f, 0.0f, 0.5f, 1.0f, fxMix);
}

TEST(ParallelChainRouting, ModeValuesSelectTheFourRoutings)
{
    struct Case {
        float mode;
        int routing;
    };
    // The table fits rounding three times the mode to the nearest whole number: 0.16 gives 0.48
    // and stays parallel, 0.17 gives 0.51 and becomes dual feedback. Values outside 0 to 1 take
    // the nearest end, and NaN falls back to parallel.
    const Case cases[] = { { 0.0f, kParallel }, { 0.33f, kDualFeedback }, { 0.67f, kSerialFeedback },
                           { 1.0f, kSerial }, { 0.16f, kParallel }, { 0.17f, kDualFeedback },
                           { 2.0f, kSerial }, { -1.0f, kParallel }, { std::nanf(""), kParallel } };
    for (const auto& c : cases)
        EXPECT_EQ(routingFor(c.mode), c.routing) << c.mode;
}

TEST(ParallelChainRouting, ParallelSumsTheOutputsOfTheActiveEffects)
{
    Span span;
    FeedbackState state;
    Children children = chainOf({ gain(1.0f), gain(1.0f) });
    EXPECT_TRUE(span.run(kParallel, children, noFeedback(0.5f), state));
    for (int n = 0; n < kLength; ++n) {
        // Both effects receive the same input and their outputs are added, so left is 0.5 + 0.5 =
        // 1.0 and right is -0.25 - 0.25 = -0.5.
        EXPECT_FLOAT_EQ(span.acc[0][n], 2.0f * span.in[0][n]);
        EXPECT_FLOAT_EQ(span.acc[1][n], 2.0f * span.in[1][n]);
    }

    Children withBypassed = chainOf({ gain(3.0f), bypassedChild(5.0f) });
    // The same Span is used again, so a result of 3 times the input also shows that the sum of the
    // first run is gone.
    EXPECT_TRUE(span.run(kParallel, withBypassed, noFeedback(0.5f), state));
    EXPECT_FLOAT_EQ(span.acc[0][0], 3.0f * span.in[0][0]);
    EXPECT_EQ(withBypassed.list[1].renders, 0);
}

TEST(ParallelChainRouting, ParallelWithOneEffectRunsAsSerial)
{
    Span parallel;
    Span serial;
    FeedbackState state;
    Children one = chainOf({ gain(0.25f) });
    Children same = chainOf({ gain(0.25f) });
    EXPECT_TRUE(parallel.run(kParallel, one, noFeedback(0.5f), state));
    EXPECT_TRUE(serial.run(kSerial, same, noFeedback(0.5f), state));
    for (int n = 0; n < kLength; ++n)
        EXPECT_FLOAT_EQ(parallel.acc[0][n], serial.acc[0][n]);
    // A fixed number beside the comparison, 0.5 × 0.25, so the test can't pass by both routings
    // being wrong in the same way.
    EXPECT_FLOAT_EQ(parallel.acc[0][0], 0.125f);
}

TEST(ParallelChainRouting, SerialRunsTheEffectsOneAfterAnother)
{
    Span span;
    FeedbackState state;
    // The bypassed effect in the middle is stepped over: its neighbour receives 2 times the input,
    // so the end result is 2 × 3 = 6, neither silent nor scaled by 100.
    Children children = chainOf({ gain(2.0f), bypassedChild(100.0f), gain(3.0f) });
    EXPECT_TRUE(span.run(kSerial, children, noFeedback(0.5f), state));
    EXPECT_FLOAT_EQ(span.acc[0][3], 6.0f * span.in[0][3]);
    EXPECT_FLOAT_EQ(span.acc[1][3], 6.0f * span.in[1][3]);

    Children allBypassed = chainOf({ bypassedChild(2.0f), bypassedChild(3.0f) });
    // False means that no effect produced a wet signal, which a caller must tell apart from a wet
    // signal that happens to be silent.
    EXPECT_FALSE(span.run(kSerial, allBypassed, noFeedback(0.5f), state));
}

TEST(ParallelChainRouting, AnAnalysisEffectPassesNothingOn)
{
    FeedbackState state;
    {
        Span span;
        // The analysis effect is rendered on the output of the first effect, but its own output,
        // 20 times the input, is dropped before the third effect runs.
        Children children = chainOf({ gain(2.0f), analysisChild(10.0f), gain(3.0f) });
        EXPECT_TRUE(span.run(kSerial, children, noFeedback(0.5f), state));
        EXPECT_FLOAT_EQ(children.list[1].lastInput, 2.0f * span.in[0][0]);
        EXPECT_FLOAT_EQ(children.list[2].lastInput, 2.0f * span.in[0][0]) << "the next effect's input is unchanged";
        EXPECT_FLOAT_EQ(span.acc[0][0], 6.0f * span.in[0][0]);
    }
    {
        Span span;
        Children onlyAnalysis = chainOf({ analysisChild(10.0f) });
        EXPECT_FALSE(span.run(kSerial, onlyAnalysis, noFeedback(0.5f), state)) << "no wet signal of its own";
        EXPECT_EQ(onlyAnalysis.list[0].renders, 1);
    }
    {
        Span span;
        Children parallel = chainOf({ gain(1.0f), analysisChild(10.0f) });
        EXPECT_TRUE(span.run(kParallel, parallel, noFeedback(0.5f), state));
        EXPECT_FLOAT_EQ(span.acc[0][0], span.in[0][0]) << "adds nothing to the sum";
        EXPECT_EQ(parallel.list[1].renders, 1);
    }
}

TEST(ParallelChainRouting, FeedbackRoutingsNeedExactlyTwoEffects)
{
    for (int routing : { kDualFeedback, kSerialFeedback }) {
        Span span;
        FeedbackState state;
        Children three = chainOf({ gain(1.0f), gain(1.0f), gain(1.0f) });
        // The result is true although nothing was rendered: the wet signal counts as present but
        // silent. A mix on top of it therefore fades the dry signal down instead of passing it
        // unchanged.
        EXPECT_TRUE(span.run(routing, three, noFeedback(0.5f), state)) << routing;
        for (int n = 0; n < kLength; ++n)
            EXPECT_EQ(span.acc[0][n], 0.0f);
        for (const GainChild& child : three.list)
            EXPECT_EQ(child.renders, 0);
    }
}

TEST(ParallelChainRouting, FeedbackRoutingsCrossfadeTheTwoEffects)
{
    struct Case {
        int routing;
        float fxMix;
        float expected; // times the input
    };
    // A scales by 2 and B by 3; in routing 2 B processes A's output.
    const Case cases[] = { { kSerialFeedback, 0.0f, 2.0f }, { kSerialFeedback, 1.0f, 6.0f },
                           { kSerialFeedback, 0.5f, 4.0f }, { kDualFeedback, 0.0f, 2.0f },
                           { kDualFeedback, 1.0f, 3.0f }, { kDualFeedback, 0.5f, 2.5f } };
    for (const auto& c : cases) {
        Span span;
        FeedbackState state;
        Children children = chainOf({ gain(2.0f), gain(3.0f) });
        EXPECT_TRUE(span.run(c.routing, children, noFeedback(c.fxMix), state));
        for (int n = 0; n < kLength; ++n)
            EXPECT_NEAR(span.acc[0][n], c.expected * span.in[0][n], 1e-6f) << c.routing << " " << c.fxMix;
        // A whole span can't be rendered in one call here, because each sample's input depends on
        // the output of the sample before it.
        EXPECT_EQ(children.list[0].renders, kLength) << "once per sample";
    }
}

TEST(ParallelChainRouting, FeedbackIsDelayedByOneSample)
{
    // A halves its input and feeds itself back at full gain: an impulse decays 0.5, 0.25, 0.125 …
    Span span(0.0f, 0.0f);
    span.in[0][0] = 1.0f;
    FeedbackState state;
    Children children = chainOf({ gain(0.5f), gain(0.0f) });
    // Feedback1 at 1 gives a gain of 2 × 1 − 1 = 1, and its mix of 0 takes A's own output. FX Mix
    // 0 makes A alone audible. The second sample is then (0 + 0.5) × 0.5 = 0.25.
    const FeedbackParameters p = FeedbackParameters::fromValues(1.0f, 0.0f, 0.5f, 1.0f, 0.0f);
    span.run(kDualFeedback, children, p, state, 4);
    EXPECT_FLOAT_EQ(span.acc[0][0], 0.5f);
    EXPECT_FLOAT_EQ(span.acc[0][1], 0.25f);
    EXPECT_FLOAT_EQ(span.acc[0][2], 0.125f);
    EXPECT_FLOAT_EQ(span.acc[0][3], 0.0625f);
    // The impulse was on the left only, so a silent right channel shows that feedback is kept per
    // channel.
    EXPECT_EQ(span.acc[1][0], 0.0f);
}

TEST(ParallelChainRouting, FeedbackOfEachEffectTakesItsShareOfTheOther)
{
    // Feedback1 Mix 1: A's feedback is B's previous output; B passes its input on at gain 1.
    Span span(0.0f, 0.0f);
    span.in[0][0] = 0.5f;
    FeedbackState state;
    Children children = chainOf({ gain(1.0f), gain(1.0f) });
    // Feedback2 at 0.5 has gain 0, so B sees nothing but A's output, and FX Mix 0 lets A alone be
    // heard.
    const FeedbackParameters p = FeedbackParameters::fromValues(1.0f, 1.0f, 0.5f, 1.0f, 0.0f);
    span.run(kSerialFeedback, children, p, state, 3);
    // n0: a = 0.5, b = 0.5; n1: a = 0 + b' = 0.5; n2 the same.
    EXPECT_FLOAT_EQ(span.acc[0][0], 0.5f);
    EXPECT_FLOAT_EQ(span.acc[0][1], 0.5f);
    EXPECT_FLOAT_EQ(span.acc[0][2], 0.5f);
}

TEST(ParallelChainRouting, ABypassedFeedbackEffectOutputsSilence)
{
    Span span;
    FeedbackState state;
    Children children = chainOf({ bypassedChild(2.0f), gain(3.0f) });
    // FX Mix 1 makes B the only audible effect. Unlike in the plain serial routing, a bypassed A
    // isn't stepped over but hands silence to B.
    span.run(kSerialFeedback, children, noFeedback(1.0f), state);
    EXPECT_EQ(children.list[0].renders, 0);
    for (int n = 0; n < kLength; ++n)
        EXPECT_EQ(span.acc[0][n], 0.0f) << "B processes A's silent output";

    Span dual;
    FeedbackState fresh;
    Children again = chainOf({ bypassedChild(2.0f), gain(3.0f) });
    dual.run(kDualFeedback, again, noFeedback(1.0f), fresh);
    // In dual feedback B reads the input directly, so a silent A doesn't affect it: 3 × 0.5 = 1.5.
    EXPECT_FLOAT_EQ(dual.acc[0][0], 3.0f * dual.in[0][0]);
}

TEST(ParallelChainRouting, StoredFeedbackStaysWithinUnityAtFullGain)
{
    for (int routing : { kDualFeedback, kSerialFeedback }) {
        Span span(0.9f, -0.9f);
        FeedbackState state;
        // The gain alone takes 0.9 to 1.35, so the stored values must be limited from the first
        // sample on, and feedback would otherwise grow without end.
        Children children = chainOf({ gain(1.5f), gain(1.5f) });
        const FeedbackParameters p = FeedbackParameters::fromValues(1.0f, 0.3f, 1.0f, 0.7f, 0.5f);
        for (int n = 0; n < 200; ++n) {
            // One sample per call makes the state visible after each step. The state is kept
            // between calls, so 200 calls act as one continuous signal.
            span.run(routing, children, p, state, 1);
            for (int c = 0; c < kNumChannels; ++c) {
                ASSERT_LE(std::fabs(state.a[c]), 1.0f) << routing << " sample " << n;
                ASSERT_LE(std::fabs(state.b[c]), 1.0f) << routing << " sample " << n;
            }
        }
        EXPECT_FLOAT_EQ(state.a[0], 1.0f);
        EXPECT_FLOAT_EQ(state.a[1], -1.0f);
    }
}

TEST(ParallelChainRouting, ANonFiniteEffectOutputDoesNotStayInTheFeedback)
{
    Span span;
    FeedbackState state;
    Children children = chainOf({ gain(std::nanf("")), gain(1.0f) });
    span.run(kDualFeedback, children, FeedbackParameters::fromValues(1.0f, 0.0f, 1.0f, 0.0f, 0.5f), state, 1);
    // NaN has to become 0 before it is stored. A limit made of comparisons lets NaN through, and
    // one stored NaN would spoil each later sample of that channel.
    EXPECT_EQ(state.a[0], 0.0f);
    EXPECT_TRUE(std::isfinite(state.b[0]));
}

} // namespace
