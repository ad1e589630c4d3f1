/*
 * Tests a mono-in, stereo-out chorus at two levels: the module with its parameters, and the bare
 * core that holds the delay line, filters and sweep. Several tests run both on the same input and
 * ask for bit-identical output, so the core has to be called with the same block lengths, from the
 * same starting state and with the same random draws as the module. Hiss comes from a generator
 * seeded per thread, and each run that must repeat it seeds again just before. Other tests check
 * the mode table, the fade to dry, the splitting of long calls and the field order of the core.
 */
#include "dsp/effects/modulation/JunoChorus.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/vqDSP.h"
#include "tests/dsp/effects/modulation/ModulationRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// The value itself does not matter. Runs that are compared must start from the same one.
constexpr std::uint32_t kJunoSeed = 1234567;

// A chorus with `modeOne`/`modeTwo` switched, the mix and the hiss set, prepared on `rig`.
void setUpJuno(JunoChorus& chorus, ModulationRig& rig, bool modeOne, bool modeTwo, float mix, bool hiss = false)
{
    chorus.setParameter(JunoChorus::kModeOne, modeOne ? 1.0f : 0.0f);
    chorus.setParameter(JunoChorus::kModeTwo, modeTwo ? 1.0f : 0.0f);
    chorus.setParameter(JunoChorus::kNoise, hiss ? 1.0f : 0.0f);
    chorus.setParameter(JunoChorus::kMix, mix);
    chorus.prepare(&rig.info);
}

// A bare core in `mode` at `mix`, prepared at `rate`.
JunoChorusCore bareJunoCore(int mode, float mix, float rate)
{
    JunoChorusCore core;
    // The rates are stored before setMode, so that a mode set-up that uses them sees this rate and
    // not the default of 44100.
    core.sampleRate = rate;
    core.inverseSampleRate = 1.0f / rate;
    core.setMode(mode);
    // The target goes in before prepare so that the core starts on it. A fresh mix of 0.5, moving
    // by 100 / rate per frame, would otherwise need about 220 frames at 44.1 kHz to reach 1.
    core.mixTarget = mix;
    core.prepare(rate, 1.0f / rate);
    return core;
}

} // namespace

TEST(JunoChorus, EachModeSetsItsRateDepthAndDelayRangeAtAnyRate)
{
    struct JunoModeCase {
        bool one;
        bool two;
        float hz;
        float depth;
        float minMs;
        float maxMs;
    };
    // The first two modes share depth and delay range and differ in speed. Both switches together
    // make a third mode of its own, much faster and a quarter as deep, not a sum of the two.
    const JunoModeCase cases[] = {
        { true, false, 0.513f, 1.0f, 1.66f, 5.35f },
        { false, true, 0.863f, 1.0f, 1.66f, 5.35f },
        { true, true, 9.75f, 0.25f, 0.83f, 3.643f },
    };
    for (const float rate : { 44100.0f, 96000.0f }) {
        for (const JunoModeCase& c : cases) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, mode " << c.one << c.two);
            ModulationRig rig(rate);
            JunoChorus chorus(nullptr, nullptr);
            setUpJuno(chorus, rig, c.one, c.two, 0.5f);
            const JunoChorusCore& core = chorus.getCore();
            // The switches act as bits: one adds 1, two adds 2, so both give mode 3.
            EXPECT_EQ(core.mode, (c.one ? 1 : 0) + (c.two ? 2 : 0));
            // A factor of two appears because one sweep cycle covers a phase span of 2; at 0.513
            // Hz and 44.1 kHz the step is about 2.33e-5.
            EXPECT_FLOAT_EQ(core.increment, 2.0f * c.hz / rate);
            EXPECT_FLOAT_EQ(core.depth, c.depth);
            // The core keeps delays in frames, so they are converted back here: 73.2 frames at
            // 44.1 kHz are 1.66 ms.
            EXPECT_NEAR(core.minDelay * 1000.0f / rate, c.minMs, 1e-3f);
            EXPECT_NEAR(core.maxDelay * 1000.0f / rate, c.maxMs, 1e-3f);
            // The line is sized for the longest delay of all modes plus 16 frames, even in the
            // mode that reaches just 3.643 ms, so the size does not depend on the mode. At 44.1
            // kHz 235.9 + 16 is cut to 251, and at 96 kHz the result is 529.
            EXPECT_EQ(core.lineSize(), static_cast<int>(rate * 0.00535f + 16.0f));
            EXPECT_FLOAT_EQ(core.active, 1.0f);
        }
    }
    ModulationRig rig;
    JunoChorus chorus(nullptr, nullptr);
    setUpJuno(chorus, rig, true, true, 0.5f);
    EXPECT_EQ(chorus.getCore().lineSize(), 251);
}

TEST(JunoChorus, FullWetIsTheFilteredTapsWithMakeUpGainAndNoWetIsTheDryMonoSum)
{
    // The noise-only routine answers the filtered taps without make-up gain: the same signal
    // fed as noise through the make-up path at mix 1 comes out 1.75 times as loud.
    ModulationRig rig;
    const ModulationSignal signal = rig.monoNoise(0.3f, 0.2);
    const auto n = static_cast<long>(signal.size());
    // Two cores prepared alike start with the same sweep phase and empty filters, so their taps
    // can be compared frame by frame.
    JunoChorusCore wet = bareJunoCore(1, 1.0f, rig.rate());
    JunoChorusCore taps = bareJunoCore(1, 1.0f, rig.rate());
    const std::vector<float> silence(signal.size(), 0.0f);
    std::vector<float> wetL(signal.size()), wetR(signal.size()), tapsL(signal.size()), tapsR(signal.size());
    // The direct input is silent and the test signal enters as noise at level 1, which sends the
    // same samples into both routines.
    wet.processWithNoise(silence.data(), wetL.data(), wetR.data(), n, &signal.left, 1.0f);
    taps.processNoiseOnly(tapsL.data(), tapsR.data(), n, &signal.left, 1.0f);
    double loudest = 0.0;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        ASSERT_NEAR(wetL[i], 1.75f * tapsL[i], 1e-6f) << i;
        ASSERT_NEAR(wetR[i], 1.75f * tapsR[i], 1e-6f) << i;
        loudest = std::max(loudest, static_cast<double>(std::fabs(tapsL[i])));
    }
    // Two silent outputs would also pass the ratio check, so the taps must be heard.
    EXPECT_GT(loudest, 0.05);

    // Mix 0 with a mode on: both outputs carry the mono sum at unity gain.
    JunoChorus chorus(nullptr, nullptr);
    setUpJuno(chorus, rig, true, false, 0.0f);
    const ModulationSignal input = rig.noise(0.5f, 0.1);
    const ModulationSignal out = rig.render(chorus, input);
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Left 0.4 and right 0.2 must give 0.3 on both sides.
        const float mono = 0.5f * (input.left[i] + input.right[i]);
        ASSERT_NEAR(out.left[i], mono, 1e-6f) << i;
        ASSERT_NEAR(out.right[i], mono, 1e-6f) << i;
    }
}

TEST(JunoChorus, TheModuleAndABareCoreFedTheSameMonoInputGiveTheSameTaps)
{
    ModulationRig rig;
    // Both channels are the same, and 0.5 × (x + x) is exactly x, so the module's mono sum equals
    // the left channel that the core gets. Without that the exact comparison would fail.
    const ModulationSignal input = rig.monoNoise(0.4f, 0.5);
    for (const int mode : { 1, 2, 3 }) {
        SCOPED_TRACE(mode);
        JunoChorus chorus(nullptr, nullptr);
        setUpJuno(chorus, rig, (mode & 1) != 0, (mode & 2) != 0, 0.7f);
        const ModulationSignal out = rig.render(chorus, input);
        JunoChorusCore core = bareJunoCore(mode, 0.7f, rig.rate());
        std::vector<float> left(input.size()), right(input.size());
        // The core is called in the rig's own span lengths, the last one shorter if need be, so
        // that anything updated once per call steps alike on both sides.
        for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(rig.span)) {
            const auto n = static_cast<long>(std::min<std::size_t>(static_cast<std::size_t>(rig.span), input.size() - start));
            core.process(input.left.data() + start, left.data() + start, right.data() + start, n);
        }
        EXPECT_EQ(out.left, left);
        EXPECT_EQ(out.right, right);
        EXPECT_GT(out.channelDifference(), 0.01f) << "the two taps do not differ";
    }
}

TEST(JunoChorus, BothModesOffPassesTheInputOnceTheMixSettlesWhileTheLineKeepsFilling)
{
    ModulationRig rig;
    JunoChorus chorus(nullptr, nullptr);
    setUpJuno(chorus, rig, true, false, 0.8f);
    const ModulationSignal input = rig.noise(0.5f, 0.6);
    // This first run fills the line and lets the chorus sound before the mode is switched off.
    rig.render(chorus, input);
    chorus.setParameter(JunoChorus::kModeOne, 0.0f);
    EXPECT_FLOAT_EQ(chorus.getCore().active, 0.0f);
    // The wet share fades out (100 / rate per frame) and then the module leaves the input as it is.
    const ModulationSignal fading = rig.render(chorus, input);
    // From 0.8 the fade lasts 0.008 seconds, about 353 frames, so this run starts wet and ends
    // dry. That is why it differs from the input although the mix has reached exactly zero by its
    // end.
    EXPECT_NE(fading.left, input.left);
    EXPECT_EQ(chorus.getCore().mix, 0.0f);
    const ModulationSignal settled = rig.render(chorus, input);
    EXPECT_EQ(settled.left, input.left);
    EXPECT_EQ(settled.right, input.right);
    const std::vector<float>& line = chorus.getCore().line;
    EXPECT_TRUE(std::any_of(line.begin(), line.end(), [](float x) { return std::fabs(x) > 0.01f; }))
        << "the line stopped filling";
}

TEST(JunoChorus, HissOnlyWhileAModeIsOnAndWithSilentInputTheChorusedHissHasNoMakeUpGain)
{
    ModulationRig rig;
    JunoChorus chorus(nullptr, nullptr);
    // The hiss switch is on but both modes are off, and the level must stay at zero. The steps
    // below switch one thing at a time, and the level has to follow without a new prepare.
    setUpJuno(chorus, rig, false, false, 1.0f, true);
    EXPECT_EQ(chorus.getNoiseLevel(), 0.0f);
    chorus.setParameter(JunoChorus::kModeTwo, 1.0f);
    EXPECT_EQ(chorus.getNoiseLevel(), JunoChorus::kNoiseLevel);
    chorus.setParameter(JunoChorus::kModeTwo, 0.0f);
    EXPECT_EQ(chorus.getNoiseLevel(), 0.0f);
    chorus.setParameter(JunoChorus::kModeOne, 1.0f);
    EXPECT_EQ(chorus.getNoiseLevel(), JunoChorus::kNoiseLevel);
    chorus.setParameter(JunoChorus::kNoise, 0.0f);
    EXPECT_EQ(chorus.getNoiseLevel(), 0.0f);
    chorus.setParameter(JunoChorus::kNoise, 1.0f);

    // A sounding block keeps the tail alive; then silent blocks carry the hiss alone, exactly what
    // a bare core makes of the same draws without make-up gain.
    rig.render(chorus, rig.noise(0.5f, 0.05));
    // The copy is taken after the sounding block and before the silent one, so it carries the same
    // line, filters and phase and can continue in step with the module.
    JunoChorusCore reference = chorus.getCore();
    const ModulationSignal silence = rig.constant(0.0f, 0.05);
    // Seeded here and again before the reference loop, so both draw the same noise. A draw in
    // between on either side would shift the sequence and break the equality.
    RandomTesting::seedThisThread(kJunoSeed);
    const ModulationSignal hiss = rig.render(chorus, silence, ProcessFlags::kInputSilent);
    // The input is marked silent but hiss is still sounding, so the output must not be marked
    // silent.
    EXPECT_EQ(rig.lastFlags & ProcessFlags::kOutputSilent, 0u);
    RandomTesting::seedThisThread(kJunoSeed);
    std::vector<float> noise(static_cast<std::size_t>(rig.span));
    std::vector<float> left(silence.size()), right(silence.size());
    for (std::size_t start = 0; start < silence.size(); start += noise.size()) {
        const auto n = static_cast<long>(std::min(noise.size(), silence.size() - start));
        // One draw of n values per span, in order, has to match how the module fills its own hiss.
        fillRandomBipolar(noise.data(), n);
        reference.processNoiseOnly(left.data() + start, right.data() + start, n, &noise, JunoChorus::kNoiseLevel);
    }
    EXPECT_EQ(hiss.left, left);
    EXPECT_EQ(hiss.right, right);
    // Past the sound the line still held, only the hiss is left.
    const double level = rmsLinear(hiss.left, rig.frames(0.02), hiss.size());
    EXPECT_GT(level, 0.05 * JunoChorus::kNoiseLevel);
    EXPECT_LT(level, JunoChorus::kNoiseLevel);
}

TEST(JunoChorus, SpansAtAnOffsetAndCallsLongerThanThePreparedBlockMatchOneSteadyRun)
{
    // Prepared for blocks of 32; the same hiss draws (seeded alike) in every run.
    ModulationRig reference(44100.0f, 32);
    ModulationRig longCall(44100.0f, 4096);
    // The block size in info is what prepare sees, while the rig still renders in its own spans. A
    // call of 4096 frames must therefore be split into 128 pieces of 32.
    longCall.info.blockSize = 32;
    // Spans of 77 frames begin at positions that are mostly not multiples of the prepared size.
    ModulationRig oddSpans(44100.0f, 77);
    oddSpans.info.blockSize = 128;
    const ModulationSignal input = reference.noise(0.5f, 0.4);
    std::vector<ModulationSignal> outs;
    for (ModulationRig* rig : { &reference, &longCall, &oddSpans }) {
        // A new chorus for each rig, so that line contents and phase from one run cannot reach the
        // next.
        JunoChorus chorus(nullptr, nullptr);
        setUpJuno(chorus, *rig, true, true, 0.6f, true);
        EXPECT_EQ(chorus.getNoiseCapacity(), static_cast<std::size_t>(rig->info.blockSize));
        RandomTesting::seedThisThread(kJunoSeed);
        outs.push_back(rig->render(chorus, input));
        // The capacity is the same after the render as before it, so a long call must not enlarge
        // the hiss buffer.
        EXPECT_EQ(chorus.getNoiseCapacity(), static_cast<std::size_t>(rig->info.blockSize));
    }
    // Calls longer than the hiss buffer run in pieces of its size: the same draws, the same output.
    EXPECT_EQ(outs[1].left, outs[0].left);
    EXPECT_EQ(outs[1].right, outs[0].right);
    // Spans at an offset land where they belong (without hiss the draws' order does not matter).
    std::vector<ModulationSignal> plain;
    for (ModulationRig* rig : { &reference, &oddSpans }) {
        JunoChorus chorus(nullptr, nullptr);
        setUpJuno(chorus, *rig, true, false, 0.6f);
        plain.push_back(rig->render(chorus, input));
    }
    EXPECT_EQ(plain[1].left, plain[0].left);
    EXPECT_EQ(plain[1].right, plain[0].right);
    // Guards against two equally silent outputs, measured once the start of the run is past.
    EXPECT_GT(rmsLinear(plain[0].left, 4000, input.size()), 0.1);
}

TEST(JunoChorusCore, TheRecordKeepsItsFieldsInOrder)
{
#define FELU_JUNO_OFFSET(field) offsetof(JunoChorusCore, field)
    const std::size_t offsets[] = {
        FELU_JUNO_OFFSET(mode),           FELU_JUNO_OFFSET(phase),          FELU_JUNO_OFFSET(increment),
        FELU_JUNO_OFFSET(depth),          FELU_JUNO_OFFSET(depthTarget),    FELU_JUNO_OFFSET(inverseSampleRate),
        FELU_JUNO_OFFSET(sampleRate),     FELU_JUNO_OFFSET(inputFilter1),   FELU_JUNO_OFFSET(inputFilter2),
        FELU_JUNO_OFFSET(outputFilter1),  FELU_JUNO_OFFSET(outputFilter2),  FELU_JUNO_OFFSET(line),
        FELU_JUNO_OFFSET(writeIndex),     FELU_JUNO_OFFSET(mix),            FELU_JUNO_OFFSET(mixTarget),
        FELU_JUNO_OFFSET(active),         FELU_JUNO_OFFSET(minDelay),       FELU_JUNO_OFFSET(maxDelay),
        FELU_JUNO_OFFSET(minDelayTarget), FELU_JUNO_OFFSET(maxDelayTarget),
    };
#undef FELU_JUNO_OFFSET
    // Sorting alone would accept equal neighbours: 0, 4, 4 counts as sorted. The search for
    // adjacent equals rules that out, so together the two checks demand strictly rising offsets.
    EXPECT_TRUE(std::is_sorted(std::begin(offsets), std::end(offsets)));
    EXPECT_EQ(std::adjacent_find(std::begin(offsets), std::end(offsets)), std::end(offsets));
    // Two and three floats with no padding or extra members, so an added field shows up here.
    EXPECT_EQ(sizeof(JunoChorusCore::OnePole), 2 * sizeof(float));
    EXPECT_EQ(sizeof(JunoChorusCore::StereoOnePole), 3 * sizeof(float));
    // A core straight from its constructor, with neither setMode nor prepare called. It is active
    // although its mode is 0, and its line has no storage until later set-up sizes it.
    const JunoChorusCore fresh;
    EXPECT_EQ(fresh.mode, 0);
    EXPECT_EQ(fresh.depth, 1.0f);
    EXPECT_EQ(fresh.sampleRate, 44100.0f);
    EXPECT_EQ(fresh.mix, 0.5f);
    EXPECT_EQ(fresh.active, 1.0f);
    EXPECT_TRUE(fresh.line.empty());
}
