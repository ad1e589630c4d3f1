/*
 * Runs a ProDelay module in blocks and compares echo positions, levels, texts and internal
 * counters with numbers worked out at 44100 Hz. A typical test builds a ProDelayRig, applies
 * settings with proDelaySet, renders a signal in place and then measures the buffers or queries
 * the module. Layout values such as the tap targets can be read right after proDelaySet, while
 * requests made later through setParameter, tempoChanged or a clear take effect with the next
 * rendered block or prepare. Rigs are rarely shared between cases, because the lines, meters and
 * peak trackers carry state from one render to the next. Some getters change state too: reading a
 * meter or the trigger cell uses up part of what it holds, so the order of such reads matters.
 */
#include "dsp/effects/delays/ProDelay.h"

#include "dsp/effects/dynamics/DynamicsMeters.h"
#include "tests/support/BlockTestSignals.h"
#include "tests/dsp/effects/delays/ProDelayTestKit.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// The literal sample counts below hold at this rate: 4 s is 176400 samples, 100 ms is 4410 and 20
// ms is 882. Another rate would mean reworking them.
constexpr float kProRate = 44100.0f;

// The text comes from the parameter info of this one instance, so the same value can read as a
// time, a division or a dash depending on the instance's Sync and Tap Mode.
std::string proText(ProDelay& delay, int index, float v)
{
    return delayKitText(*delay.getParameterInfo(index)->type, v);
}

std::string proUnit(ProDelay& delay, int index, float v)
{
    return delayKitUnit(*delay.getParameterInfo(index)->type, v);
}

// The delay of a free time in samples at the rig's rate, as the layout truncates it.
std::int32_t proSamples(float v, float rate = kProRate)
{
    // 100 ms gives 100 * 0.001 * 44100 = 4410. The cast drops the fraction, so a float product
    // just under a whole number lands one sample lower; the position checks therefore allow a
    // sample of tolerance.
    return static_cast<std::int32_t>(ProDelay::typeTime()->toPlain(v) * 0.001f * rate);
}

// The phase is computed in double from the sample index instead of being accumulated, so long
// signals do not drift. Each call starts at phase zero, so two calls in a row do not join up into
// one continuous tone.
std::vector<float> proSine(double hz, float amplitude, std::size_t frames, float rate = kProRate)
{
    std::vector<float> s(frames);
    for (std::size_t i = 0; i < frames; ++i)
        s[i] = amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * static_cast<double>(i) / rate));
    return s;
}

// Copies size samples starting at from. The caller must keep from + size within s, since the
// iterators are not checked.
std::vector<float> proSlice(const std::vector<float>& s, std::size_t from, std::size_t size)
{
    return std::vector<float>(s.begin() + static_cast<std::ptrdiff_t>(from),
                              s.begin() + static_cast<std::ptrdiff_t>(from + size));
}

} // namespace

TEST(ProDelay, SizesTheLinesDiffusersAndLfoStepFromTheRate)
{
    ProDelayRig rig(kProRate);
    ProDelay& d = *rig.module;
    EXPECT_EQ(d.getNumParameters(0), 42);
    EXPECT_EQ(d.getNumParameters(1), 42);
    // Four seconds at 44100 Hz, the longest free time. The tail has the same length, and the
    // silence test further down counts on that.
    EXPECT_EQ(d.getLineLength(), 176400);
    EXPECT_EQ(d.getAlignLength(), 12733);
    EXPECT_EQ(d.getDiffuser(0).getLength(), 4851);
    EXPECT_EQ(d.getDiffuser(1).getLength(), 4851);
    EXPECT_EQ(d.getLfoInterval(), 30);
    EXPECT_EQ(d.getTailLength(), 176400);
    // The stored ids, in index order.
    const char* ids[] = { "Mode", "TapMode", "Sync", "Time", "Time2", "TapWidth", "Feedback", "FdbkHP", "FdbkLP",
                          "FdbkFilterReso", "FdbkResoFreq", "FdbkLFO", "FdbkLFORate", "FdbkDist", "FdbkComp",
                          "FdbkResetOn", "FdbkResetThresh", "DiffOn", "DiffSize", "DiffDepth", "DiffStereo",
                          "VibratoOn", "VibratoMode", "VibratoDepth", "VibratoBalance", "EnvRel", "EnvMax",
                          "EnvTimeOn", "EnvTime", "EnvFdbkOn", "EnvFdbk", "EnvMixOn", "EnvMix", "EQOn", "EQFreq",
                          "EQQ", "EQGain", "HP", "LP", "Balance", "Width", "Mix" };
    // The loop runs to kNumParameters, so a new parameter needs its id added to the array at the
    // same index. EXPECT_STREQ compares the characters, not the pointers.
    for (int i = 0; i < ProDelay::kNumParameters; ++i)
        EXPECT_STREQ(d.getParameterInfo(i)->id, ids[i]) << i;
    // The displayed name is separate from the stored id, so the two are checked independently.
    EXPECT_STREQ(d.getParameterInfo(ProDelay::kModBalance)->name, "Mod Fast/Slow");
    EXPECT_FLOAT_EQ(d.getParameter(ProDelay::kTime), 0.44f);
    EXPECT_FLOAT_EQ(d.getParameter(ProDelay::kMode), 1.0f) << "Analog by default";
}

TEST(ProDelay, ShowsTimesAndRatesInTheirUnits)
{
    // One row per reading: the number and its unit are fetched separately and must agree on the
    // scale, for instance "775.2" with "ms" but "4.00" with "s".
    struct TextCase {
        int index;
        float v;
        const char* text;
        const char* unit;
    };
    // The Time rows fit 1 + 3999 * v * v ms: 0.44 gives 1 + 3999 * 0.1936 = 775.2. The rate rows
    // fit a geometric scale from 10 mHz to 5 Hz, whose middle is the square root of 0.01 * 5,
    // about 0.224 Hz. Feedback 0.4 reads 60 % because its range ends at 150 %.
    const TextCase cases[] = {
        { ProDelay::kTime, 0.44f, "775.2", "ms" },
        { ProDelay::kTime, 1.0f, "4.00", "s" },
        { ProDelay::kTime, 0.0f, "1.0", "ms" },
        { ProDelay::kFeedbackLfoRate, 0.5f, "224", "mHz" },
        { ProDelay::kFeedbackLfoRate, 1.0f, "5.00", "Hz" },
        { ProDelay::kFeedbackLfoRate, 0.0f, "10", "mHz" },
        { ProDelay::kTime2, 1.0f, "50", "ms" }, // the Single spread
        { ProDelay::kFeedback, 0.4f, "60", "%" },
        { ProDelay::kEqGain, 0.5f, "0.0", "dB" },
    };
    // No settings are applied here, so the table is read with the defaults: Sync off and Time 2
    // acting as the spread of Single mode.
    ProDelayRig rig(kProRate);
    for (const TextCase& c : cases) {
        EXPECT_EQ(proText(*rig.module, c.index, c.v), c.text) << c.index << " at " << c.v;
        EXPECT_EQ(proUnit(*rig.module, c.index, c.v), c.unit) << c.index << " at " << c.v;
    }
    // Typed text reads back in either unit.
    EXPECT_NEAR(ProDelay::typeTime()->parseValue("2.5 s", 0.0f), proDelayTimeValue(2500.0), 1e-5f);
    // The tolerance is wider than for "2.5 s" because the text itself was rounded to a tenth of a
    // millisecond. The same holds for 224 mHz, which stands for about 223.6.
    EXPECT_NEAR(ProDelay::typeTime()->parseValue("775.2 ms", 0.0f), 0.44f, 1e-4f);
    EXPECT_NEAR(ProDelay::typeLfoRate()->parseValue("5.00 Hz", 0.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(ProDelay::typeLfoRate()->parseValue("224 mHz", 0.0f), 0.5f, 1e-3f);

    // Cross mode has no second time; Sync shows divisions, for Time 2 too in Dual mode.
    ProDelay& d = *rig.module;
    // The tap mode changes what Time 2 means, so its text must follow at once, without a prepare
    // or a rendered block in between.
    d.setParameter(ProDelay::kTapMode, proDelayTapModeValue(ProDelay::kCross));
    EXPECT_EQ(proText(d, ProDelay::kTime2, 0.3f), "-");
    d.setParameter(ProDelay::kSync, 1.0f);
    // Step 9 is the tenth division, one beat long, and is used as the quarter note throughout
    // these tests.
    const float quarter = ProDelay::typeDivisions()->fromStep(9);
    EXPECT_EQ(proText(d, ProDelay::kTime, quarter), "1/4");
    EXPECT_EQ(proText(d, ProDelay::kTime, 1.0f), "8/4");
    d.setParameter(ProDelay::kTapMode, proDelayTapModeValue(ProDelay::kDual));
    EXPECT_EQ(proText(d, ProDelay::kTime2, 0.0f), "1/32");
    // Still in Dual mode, so with Sync off Time 2 is a full second time: its top reads 4.00, where
    // Single mode showed a 50 ms spread for the same value.
    d.setParameter(ProDelay::kSync, 0.0f);
    EXPECT_EQ(proText(d, ProDelay::kTime2, 1.0f), "4.00");
    // Dynamic marks a parameter whose text depends on other parameters. Both times depend on Sync,
    // and Time 2 on the tap mode as well; Feedback reads the same whatever the others are.
    EXPECT_TRUE(d.isParameterInfoDynamic(ProDelay::kTime));
    EXPECT_TRUE(d.isParameterInfoDynamic(ProDelay::kTime2));
    EXPECT_FALSE(d.isParameterInfoDynamic(ProDelay::kFeedback));
}

// The lengths rise with the step. Up to two beats they mix straight, triplet and dotted values:
// 0.5 is straight, 2/3 is one beat times two thirds, and 0.75 is half a beat times one and a half.
TEST(ProDelay, DivisionsHaveTheirBeatLengths)
{
    const float beats[] = { 0.125f, 1.0f / 6.0f, 0.1875f, 0.25f, 1.0f / 3.0f, 0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f,
                            4.0f / 3.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 5.0f, 6.0f, 8.0f };
    int count = 0;
    ProDelay::typeDivisions()->getValueNames(&count);
    // Names and beat lengths are looked up by the same step, so a count that differs from
    // kDivisions would put text and sound out of step.
    EXPECT_EQ(count, ProDelay::kDivisions);
    for (int i = 0; i < ProDelay::kDivisions; ++i)
        EXPECT_FLOAT_EQ(ProDelay::divisionBeats(i), beats[i]) << i;
    // Synced in the module: a quarter at 120 BPM is half a second.
    ProDelayRig rig(kProRate, 120.0);
    proDelaySet(rig, { { ProDelay::kSync, 1.0f }, { ProDelay::kTime, ProDelay::typeDivisions()->fromStep(9) } });
    // One beat at 120 BPM lasts 60 / 120 = 0.5 s, and 0.5 * 44100 = 22050 samples.
    EXPECT_EQ(rig.module->getMainDelay(), 22050);
}

// An impulse through each tap mode: the echoes land where the layout puts them.
TEST(ProDelay, AnImpulseEchoesAtTheLayoutOffsetsOfEachTapMode)
{
    const float time = proDelayTimeValue(100.0);
    const std::int32_t d = proSamples(time); // 4410
    // Four delays are 17640 frames, enough for the third Cross echo at about 3 * 4411 = 13233.
    const std::size_t frames = 4 * static_cast<std::size_t>(d);

    {
        SCOPED_TRACE("Single, 20 ms spread");
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kTime, time }, { ProDelay::kTime2, proDelaySpreadValue(20.0) } });
        // The spread of 882 samples is split around the time: the taps sit at 4410 - 441 = 3969
        // and 4410 + 441 = 4851. The feedback tap stays in the middle, so the repeats keep the
        // period set by Time.
        const ProDelay::TapTimes taps = rig.module->getTapTargets();
        EXPECT_NEAR(taps.output1, d - 441, 1);
        EXPECT_NEAR(taps.output2, d + 441, 1);
        EXPECT_NEAR(taps.feedback, d, 1);
        const ProDelayStereo s = proDelayImpulse(rig, frames);
        // Tap Width 100 %: the earlier tap on the left, the later on the right, 20 ms apart.
        const std::size_t left = firstAbove(s.left, 0.1f, 1);
        // The search starts at index 1 to skip the frame of the impulse itself.
        const std::size_t right = firstAbove(s.right, 0.1f, 1);
        // An echo comes out one sample after its tap offset, so the first one is expected at 3970.
        // The same extra sample appears in the other position checks.
        EXPECT_NEAR(static_cast<double>(left), d - 441 + 1, 1.0);
        EXPECT_NEAR(static_cast<double>(right) - static_cast<double>(left), 882.0, 1.0);
    }
    {
        SCOPED_TRACE("Dual");
        const float time2 = proDelayTimeValue(150.0);
        // 150 ms is 6615 samples. In Dual mode Time sets the left echo and Time 2 the right one,
        // with no spread between them.
        const std::int32_t d2 = proSamples(time2);
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kTapMode, proDelayTapModeValue(ProDelay::kDual) },
                           { ProDelay::kTime, time },
                           { ProDelay::kTime2, time2 } });
        const ProDelayStereo s = proDelayImpulse(rig, frames);
        EXPECT_NEAR(static_cast<double>(firstAbove(s.left, 0.1f, 1)), d + 1, 1.0);
        EXPECT_NEAR(static_cast<double>(firstAbove(s.right, 0.1f, 1)), d2 + 1, 1.0);
    }
    {
        SCOPED_TRACE("Cross");
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kTapMode, proDelayTapModeValue(ProDelay::kCross) },
                           { ProDelay::kTime, time },
                           { ProDelay::kFeedback, 0.5f } });
        // The impulse goes into the left channel alone, so whatever appears on the right must have
        // come through the loop.
        const ProDelayStereo s = proDelayImpulse(rig, frames, true, false);
        // The first echo on the left, the loop carries it to the right for the second, back left.
        const std::size_t first = firstAbove(s.left, 0.1f, 1);
        EXPECT_NEAR(static_cast<double>(first), d + 1, 1.0);
        // The silent stretch reaches 100 samples past the first echo, which shows that this echo
        // does not leak to the right as it plays.
        EXPECT_LT(peakAbs(s.right, 0, static_cast<std::size_t>(d) + 100), 1e-4f);
        const std::size_t second = firstAbove(s.right, 0.1f, first + 10);
        // Each pass costs the delay plus one sample, so the second echo is due at 2 * 4411 = 8822.
        // Rounding can add up over two passes, hence the tolerance of two.
        EXPECT_NEAR(static_cast<double>(second), 2.0 * (d + 1), 2.0);
        EXPECT_LT(peakAbs(s.left, first + 100, second - 100), 5e-3f);
        EXPECT_GT(peakAbs(s.left, second + 100, frames), 0.1f) << "the third echo is on the left again";

        // A right-only input reaches only the dry path (Mix 50 %: dry at full level).
        ProDelayRig dry(kProRate);
        proDelaySet(dry, { { ProDelay::kTapMode, proDelayTapModeValue(ProDelay::kCross) },
                           { ProDelay::kTime, time },
                           { ProDelay::kFeedback, 0.5f },
                           { ProDelay::kMix, 0.5f } });
        const ProDelayStereo r = proDelayImpulse(dry, frames, false, true);
        // An exact comparison: at half mix the dry sample must arrive with a gain of exactly one.
        // The later zeros show that the right input never entered a line.
        EXPECT_EQ(r.right[0], 1.0f);
        EXPECT_LT(peakAbs(r.right, 1), 1e-6f);
        EXPECT_LT(peakAbs(r.left, 0), 1e-6f);
    }
}

// The requested main delay and the position actually read are separate values. The request may
// equal the line length, but the taps have to stay two samples inside it.
TEST(ProDelay, LongTimesAreHeldInsideTheLines)
{
    // Time 1 without alignment asks for the whole line and plays two samples short of it.
    ProDelayRig rig(kProRate);
    proDelaySet(rig, { { ProDelay::kTime, 1.0f } });
    EXPECT_EQ(rig.module->getMainDelay(), 176400);
    EXPECT_EQ(rig.module->getTapTargets().feedback, 176400 - 2);
    EXPECT_EQ(rig.module->getTapTargets().output1, 176400 - 2);
    EXPECT_EQ(rig.module->getAlignComp(), 0);
    // The echo is due at 176399, so 512 frames beyond the line length leave room to find it.
    const ProDelayStereo s = proDelayImpulse(rig, 176400 + 512);
    EXPECT_NEAR(static_cast<double>(firstAbove(s.left, 0.1f, 1)), 176400 - 2 + 1, 1.0);

    // Synced 8/4 at 30 BPM is 16 s, halved to 4 s.
    ProDelayRig slow(kProRate, 30.0);
    proDelaySet(slow, { { ProDelay::kSync, 1.0f }, { ProDelay::kTime, 1.0f } });
    // Eight beats of 2 s make 16 s; halving gives 8 s, then 4 s, which is exactly the line length
    // and is accepted. Halving keeps the echo on the beat grid, where plain clamping would not in
    // general.
    EXPECT_EQ(slow.module->getMainDelay(), 176400);
    EXPECT_EQ(slow.module->getTapTargets().feedback, 176400 - 2);
}

TEST(ProDelay, TapGainsAndDiffuserTapsFollowTheLayout)
{
    // Single, no spread, full diffusion at Tap Width 0: every tap gain drops to one half.
    ProDelayRig rig(kProRate);
    // With Tap Width at 0 both taps feed left and right equally, so the four gains must be the
    // same number.
    proDelaySet(rig, { { ProDelay::kTime2, 0.0f }, { ProDelay::kDiffusionDepth, 1.0f }, { ProDelay::kTapWidth, 0.0f } });
    const ProDelay::TapGains g = rig.module->getTapGainTargets();
    EXPECT_FLOAT_EQ(g.left1, 0.5f);
    EXPECT_FLOAT_EQ(g.right1, 0.5f);
    EXPECT_FLOAT_EQ(g.left2, 0.5f);
    EXPECT_FLOAT_EQ(g.right2, 0.5f);

    // Diffusion Size 0: no alignment and every stage one sample long.
    EXPECT_EQ(rig.module->getAlignComp(), 0);
    EXPECT_EQ(rig.module->getTapTargets().align, 0);
    for (int channel = 0; channel < 2; ++channel)
        for (int stage = 0; stage < AllpassDiffuserChain::kStages; ++stage) {
            // A stage still needs a delay of at least one sample, which is why size 0 gives a tap
            // of 1 and not 0.
            EXPECT_EQ(rig.module->getDiffuser(channel).getTap(stage), 1) << channel << ' ' << stage;
            EXPECT_FLOAT_EQ(rig.module->getDiffuser(channel).getCoefficient(stage), 0.2f);
        }

    // 20 ms of diffusion: the alignment stands for the chains' delay and the taps shorten by it.
    ProDelayRig sized(kProRate);
    proDelaySet(sized, { { ProDelay::kDiffusionSize, 0.2f }, { ProDelay::kTime, proDelayTimeValue(100.0) } });
    // 20 ms is 882 samples, and 882 * 2.75 + 0.5 = 2426 after rounding. The feedback tap then
    // shrinks to 4410 - 2426 = 1984.
    const std::int32_t comp = static_cast<std::int32_t>(882.0f * 2.75f + 0.5f);
    EXPECT_EQ(sized.module->getAlignComp(), comp);
    EXPECT_EQ(sized.module->getTapTargets().align, comp);
    EXPECT_NEAR(sized.module->getTapTargets().feedback, 4410 - comp, 1);
    // 882 * 0.943713 is about 832.4, so the left tap is 833; with 0.993713 the right one is 877.
    // The added sample is the same minimum length that showed up at size 0, and the unequal
    // factors make the two sides diffuse differently.
    EXPECT_EQ(sized.module->getDiffuser(0).getTap(5), static_cast<int>(882.0f * 0.943713f) + 1);
    EXPECT_EQ(sized.module->getDiffuser(1).getTap(5), static_cast<int>(882.0f * 0.993713f) + 1);
    // The echo still lands on the time: the direct path runs through the alignment line.
    const ProDelayStereo s = proDelayImpulse(sized, 9000);
    // The shortened tap and the alignment add up again: 1984 + 2426 = 4410.
    EXPECT_NEAR(static_cast<double>(firstAbove(s.left, 0.1f, 1)), 4410 + 1, 1.0);
    sized.module->setParameter(ProDelay::kDiffusionStereo, 0.0f);
    // The prepare brings the new stereo setting into the layout without rendering a block. At 0
    // the right chain takes the lengths of the left one.
    sized.module->prepare(&sized.info);
    EXPECT_EQ(sized.module->getDiffuser(1).getTap(5), sized.module->getDiffuser(0).getTap(5));
}

// Both modes make the same jump from 200 to 400 ms while a tone plays. The spectrum tells them
// apart: two fixed reads keep the pitch, a moving read shifts it.
TEST(ProDelay, DigitalTimeChangesCrossfadeAndAnalogOnesBendThePitch)
{
    constexpr double kToneHz = 1000.0;
    // At 44100 Hz the bins of 2048 samples are about 21.5 Hz apart and 1000 Hz falls between two
    // of them, so the 5 Hz tolerance needs peakFrequency to resolve finer than a bin.
    constexpr std::size_t kWindow = 2048;
    for (const bool analog : { false, true }) {
        SCOPED_TRACE(analog ? "Analog" : "Digital");
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kMode, analog ? 1.0f : 0.0f }, { ProDelay::kTime, proDelayTimeValue(200.0) } });
        std::vector<float> left = proSine(kToneHz, 0.5f, 44100);
        std::vector<float> right = left;
        rig.render(left, right);
        if (!analog) {
            // The crossfade restarts every 20 ms with a steady layout too, between equal reads:
            // the echo keeps its level.
            float lowest = 1.0f, highest = 0.0f;
            // A window of 441 samples is 10 ms and holds exactly ten cycles of 1 kHz, so each has
            // the same peak for a steady tone. Being half a crossfade long, it would also catch a
            // dip in the middle of one. The first half second is skipped to let the echo settle.
            for (std::size_t at = 22050; at + 441 <= left.size(); at += 441) {
                lowest = std::min(lowest, peakAbs(left, at, at + 441));
                highest = std::max(highest, peakAbs(left, at, at + 441));
            }
            EXPECT_LT(highest - lowest, 1e-3f);
        }
        // A longer time from here on.
        rig.module->setParameter(ProDelay::kTime, proDelayTimeValue(400.0));
        std::vector<float> l2 = proSine(kToneHz, 0.5f, 88200);
        std::vector<float> r2 = l2;
        // Keep the sine's phase going on from the first second.
        for (std::size_t i = 0; i < l2.size(); ++i)
            l2[i] = r2[i] = 0.5f * static_cast<float>(std::sin(6.283185307179586 * kToneHz *
                                                                static_cast<double>(i + 44100) / kProRate));
        rig.render(l2, r2);
        // This window starts 2048 samples, about 46 ms, after the change. A 20 ms crossfade is
        // over by then, while the analog glide is still under way.
        const double during = peakFrequency(proSlice(l2, 2048, kWindow), kProRate, kWindow);
        // About 1.8 s after the change, when both modes must be back at the original pitch.
        const double settled = peakFrequency(proSlice(l2, 80000, kWindow), kProRate, kWindow);
        EXPECT_NEAR(settled, kToneHz, 5.0);
        if (analog) {
            // The glide stretches the tape: the echo drops in pitch while the taps move.
            EXPECT_GT(std::fabs(during - kToneHz), 20.0);
        } else {
            EXPECT_NEAR(during, kToneHz, 5.0);
            // The crossfade takes 20 ms: within it the level dips at most where the two reads cancel,
            // and past it the new echo stands at the full level.
            EXPECT_NEAR(peakAbs(l2, 2000, 6000), 0.5f * 0.7071f, 0.02f);
        }
    }
}

// Feedback at its top is a gain of 150 %, so the loop would grow without limit if the soft clip
// did not hold it.
TEST(ProDelay, TheLoopGainAndTheLoopLevelStayBounded)
{
    ProDelayRig rig(kProRate);
    proDelaySet(rig, { { ProDelay::kFeedback, 1.0f },
                       { ProDelay::kEnvFeedback, 1.0f },
                       { ProDelay::kFeedbackDistort, 0.0f },
                       { ProDelay::kTime, proDelayTimeValue(50.0) },
                       { ProDelay::kDiffusionDepth, 0.5f },
                       { ProDelay::kDiffusionSize, 0.3f } });
    // A fixed seed makes the noise the same in each run, so a failure can be repeated.
    std::uint32_t seed = 5;
    bool finite = true;
    for (int second = 0; second < 10; ++second) {
        std::vector<float> l(44100), r(44100);
        for (std::size_t i = 0; i < l.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits give 0 to 16777215; dividing by 8388608 and subtracting 1 maps
            // that to -1 up to just under 1, and the factor 4 drives the input far beyond full
            // scale. 24 bits fit a float exactly.
            l[i] = r[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * 4.0f;
        }
        rig.render(l, r);
        // The flag stays false once a second has failed, so a single check after the loop covers
        // all ten.
        finite = finite && allFiniteSamples(l) && allFiniteSamples(r);
    }
    EXPECT_TRUE(finite);
    // And once the input stops, the decaying loop never leaves subnormal samples.
    bool normal = true;
    rig.module->setParameter(ProDelay::kFeedback, 0.0f);
    rig.module->setParameter(ProDelay::kEnvFeedback, 0.5f);
    for (int second = 0; second < 10; ++second) {
        std::vector<float> l(44100, 0.0f), r(44100, 0.0f);
        rig.render(l, r);
        normal = normal && allFiniteAndNormal(l) && allFiniteAndNormal(r);
    }
    EXPECT_TRUE(normal);
    // These getters are read after ten seconds of silence and still report the loud part, so they
    // hold the highest value seen and not the current one.
    EXPECT_LE(rig.module->getLoopGainPeak(), 1.5f);
    EXPECT_GT(rig.module->getLoopGainPeak(), 1.49f) << "the envelope drives the gain to its ceiling";
    // The soft clip bends from the smallest level on and caps the loop at 4.
    EXPECT_LE(rig.module->getLoopPeak(), 4.0f);
    EXPECT_GT(rig.module->getLoopPeak(), 1.0f);
}

TEST(ProDelay, TheSoftClipSaturatesGentlyEvenWithoutDistortion)
{
    // Fdbk Distort 0 %: a level of 0.5 in the loop comes back 3 % lower on its first pass.
    ProDelayRig rig(kProRate);
    // 50 ms is 2205 samples, far longer than the 64-sample burst, so the passes through the loop
    // do not overlap and cannot add up to a higher peak.
    proDelaySet(rig, { { ProDelay::kTime, proDelayTimeValue(50.0) }, { ProDelay::kMix, 1.0f } });
    std::vector<float> l(8192, 0.0f), r(8192, 0.0f);
    for (std::size_t i = 0; i < 64; ++i)
        l[i] = r[i] = 0.5f;
    rig.render(l, r);
    const float u = 0.5f / 4.0f;
    // With u = 0.125 the curve gives 0.125 - 0.25 * 0.015625 = 0.12109, and times 4 that is
    // 0.4844, about 3 % under the 0.5 that went in. A loop without the clip would fail the 0.49
    // limit below.
    const float expected = (u - 0.25f * u * u) * 4.0f;
    EXPECT_NEAR(rig.module->getLoopPeak(), expected, 2e-3f);
    EXPECT_LT(rig.module->getLoopPeak(), 0.49f);
}

TEST(ProDelay, EnvToRateRecomputesTheLayoutOnlyBeyondOnePercent)
{
    // The value 0.5 is neutral and 0.52 is still too small to matter, while 0.55 and 0.45 cross
    // the threshold from either side.
    struct EnvCase {
        float v;
        bool perBlock;
    };
    const EnvCase cases[] = { { 0.5f, false }, { 0.52f, false }, { 0.55f, true }, { 0.45f, true }, { 1.0f, true } };
    for (const EnvCase& c : cases) {
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kEnvTime, c.v } });
        std::vector<float> l = proSine(300.0, 0.3f, 8 * kDelayKitBlock), r = l;
        rig.render(l, r); // absorbs the change the prepare left
        // The counter is a running total, so it is sampled after the first render and only the
        // difference is compared: eight blocks give either eight new layouts or none.
        const std::uint64_t before = rig.module->getLayoutCount();
        std::vector<float> l2 = proSine(300.0, 0.3f, 8 * kDelayKitBlock), r2 = l2;
        rig.render(l2, r2);
        EXPECT_EQ(rig.module->getLayoutCount() - before, c.perBlock ? 8u : 0u) << c.v;
    }
}

// Mod Depth 100 % against 0 % in each mode: the modulated outputs differ, the others stay.
TEST(ProDelay, ModModeChoosesWhichOutputsTheVibratoReaches)
{
    auto run = [](int mode, float depth) {
        ProDelayRig rig(kProRate);
        // The parameter runs from 0 to 1 in steps of one half, so mode number 1 is stored as 0.5.
        proDelaySet(rig, { { ProDelay::kModMode, static_cast<float>(mode) * 0.5f },
                           { ProDelay::kModDepth, depth },
                           { ProDelay::kTime, proDelayTimeValue(30.0) },
                           { ProDelay::kFeedback, 0.3f } });
        ProDelayStereo s(44100);
        // The channels get different tones, so a signal that crossed over to the other side would
        // show in the comparison.
        s.left = proSine(700.0, 0.4f, s.left.size());
        s.right = proSine(500.0, 0.4f, s.right.size());
        rig.render(s.left, s.right);
        return s;
    };
    auto rmsDifference = [](const std::vector<float>& a, const std::vector<float>& b) {
        double e = 0.0;
        // The first half second is left out so that the start of the echoes does not count. Both
        // signals must be longer than 22050 samples, because the divisor is an unsigned
        // difference.
        for (std::size_t i = 22050; i < a.size(); ++i)
            e += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
        return std::sqrt(e / static_cast<double>(a.size() - 22050));
    };
    struct ModCase {
        int mode;
        bool left, right;
    };
    const ModCase cases[] = { { ProDelay::kWobble, true, true }, { ProDelay::kChorus, true, true },
                              { ProDelay::kStereo, true, false } };
    // The Wobble pair serves as the reference for the Chorus case, which is expressed in terms of
    // it.
    const ProDelayStereo wobbleFlat = run(ProDelay::kWobble, 0.0f);
    const ProDelayStereo wobbleMod = run(ProDelay::kWobble, 1.0f);
    for (const ModCase& c : cases) {
        SCOPED_TRACE(c.mode);
        const ProDelayStereo flat = run(c.mode, 0.0f);
        const ProDelayStereo mod = run(c.mode, 1.0f);
        // The comparison works both ways: an output that should stay as it is fails if it changes.
        // In Stereo mode this pins the right channel.
        EXPECT_EQ(rmsDifference(flat.left, mod.left) > 1e-3, c.left);
        EXPECT_EQ(rmsDifference(flat.right, mod.right) > 1e-3, c.right);
        if (c.mode == ProDelay::kChorus) {
            // Chorus adds the modulated signal to the unmodulated one: twice the flat level, and
            // the same change the vibrato makes in Wobble.
            std::vector<float> twice(wobbleFlat.left.size());
            for (std::size_t i = 0; i < twice.size(); ++i)
                twice[i] = 2.0f * wobbleFlat.left[i];
            // At depth 0 the modulated copy equals the plain one, so their sum is exactly double
            // the Wobble output.
            EXPECT_LT(rmsDifference(flat.left, twice), 1e-4);
            std::vector<float> change(mod.left.size()), wobbleChange(mod.left.size());
            for (std::size_t i = 0; i < change.size(); ++i) {
                change[i] = mod.left[i] - flat.left[i];
                wobbleChange[i] = wobbleMod.left[i] - wobbleFlat.left[i];
            }
            // Subtracting the flat run removes the unmodulated half of Chorus, leaving just what
            // the vibrato changed, which must match Wobble.
            EXPECT_LT(rmsDifference(change, wobbleChange), 1e-4);
        }
    }
}

TEST(ProDelay, TheMixLawPassesDryAndWetAtFullLevelAtHalf)
{
    const float time = proDelayTimeValue(20.0);
    // 20 ms is 882 samples, so the echo begins at 883.
    const std::size_t echoAt = static_cast<std::size_t>(proSamples(time)) + 1;
    // Each mix gets a fresh rig, so the lines start empty. The input is copied first because the
    // render overwrites its buffers.
    auto render = [&](float mix) {
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kTime, time }, { ProDelay::kMix, mix }, { ProDelay::kFeedback, 0.4f } });
        ProDelayStereo s(8192);
        s.left = proSine(440.0, 0.5f, s.left.size());
        s.right = proSine(330.0, 0.5f, s.right.size());
        const ProDelayStereo in = s;
        rig.render(s.left, s.right);
        return std::make_pair(in, s);
    };
    const auto [in0, out0] = render(0.0f);
    // Comparing bytes is stricter than comparing values: mix 0 must hand back the input bit for
    // bit, even the sign of a zero.
    EXPECT_EQ(std::memcmp(in0.left.data(), out0.left.data(), in0.left.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(in0.right.data(), out0.right.data(), in0.right.size() * sizeof(float)), 0);
    const auto [in50, out50] = render(0.5f);
    const auto [in100, out100] = render(1.0f);
    // Stops one frame before the echo, in case the time rounds down by a sample. Up to there the
    // output is purely dry, so exact equality is required.
    for (std::size_t i = 0; i < echoAt - 1; ++i) {
        ASSERT_EQ(out50.left[i], in50.left[i]) << "the dry path at full level, " << i;
        ASSERT_EQ(out100.left[i], 0.0f) << "no dry path, " << i;
    }
    // The wet part of the half mix is the whole of the full mix.
    for (std::size_t i = echoAt; i < out50.left.size(); ++i)
        ASSERT_NEAR(out50.left[i] - in50.left[i], out100.left[i], 1e-5f) << i;
}

TEST(ProDelay, AfterSoundSilentBlocksRunForTheFourSecondTailThenReportSilence)
{
    ProDelayRig rig(kProRate);
    proDelaySet(rig, { { ProDelay::kTime, proDelayTimeValue(300.0) } });
    std::vector<float> l = proSine(200.0, 0.5f, 4096), r = l;
    rig.render(l, r);
    std::vector<float> out(kDelayKitBlock), outR(kDelayKitBlock);
    // worked counts the frames processed before silence is reported, and lastLoud is its value at
    // the end of the last block above 1e-6. Their difference is the length of the tail.
    std::int64_t worked = 0;
    std::int64_t lastLoud = 0;
    bool reported = false;
    // The upper limit makes a module that never reports silence fail the test instead of hanging
    // it.
    for (int block = 0; block < 2000 && !reported; ++block) {
        // Processing is in place, so the buffers hold the previous output and must be zeroed
        // again; otherwise the silent flag would contradict the data.
        std::fill(out.begin(), out.end(), 0.0f);
        std::fill(outR.begin(), outR.end(), 0.0f);
        float* channels[2] = { out.data(), outR.data() };
        // The flags go in as a statement about the input and come back with one about the output,
        // so they are set afresh for each block.
        std::uint64_t flags = ProcessFlags::kInputSilent;
        rig.module->process(channels, channels, kDelayKitBlock, &flags, 0);
        reported = (flags & ProcessFlags::kOutputSilent) != 0;
        if (!reported) {
            worked += kDelayKitBlock;
            if (peakAbs(out) > 1e-6f || peakAbs(outR) > 1e-6f)
                lastLoud = worked;
        }
    }
    ASSERT_TRUE(reported);
    // The tail may not end early, but it can overshoot by up to two blocks, since loudness and
    // silence are both judged per block.
    EXPECT_GE(worked - lastLoud, 176400);
    EXPECT_LE(worked - lastLoud, 176400 + 2 * kDelayKitBlock);
    // Then the outputs are left alone.
    std::vector<float> marked(kDelayKitBlock, 3.0f), markedR(kDelayKitBlock, 3.0f);
    float* channels[2] = { marked.data(), markedR.data() };
    std::uint64_t flags = ProcessFlags::kInputSilent;
    rig.module->process(channels, channels, kDelayKitBlock, &flags, 0);
    EXPECT_NE(flags & ProcessFlags::kOutputSilent, 0u);
    // The marker 3.0 would be lost by any write, including one of zeros. A caller therefore has to
    // go by the flag and not by the buffer contents.
    EXPECT_EQ(marked[0], 3.0f);
    EXPECT_EQ(markedR[kDelayKitBlock - 1], 3.0f);
}

// Each way of asking for a clear empties the lines at the next block; others leave them.
TEST(ProDelay, ClearRequestsEmptyTheLinesAtTheNextBlock)
{
    using Action = void (*)(ProDelay&);
    // The actions are plain function pointers, so their lambdas cannot capture anything.
    struct ClearCase {
        const char* what;
        Action act;
        bool clears;
    };
    // Static storage lets the captureless lambdas use these arrays. The first byte carries the
    // channel: 0xB0 and 0xB1 differ in nothing else, yet just the first of the two clears.
    static const std::uint8_t kAllSoundOffFirst[] = { 0xB0, 0x78, 0x00 };
    static const std::uint8_t kAllSoundOffSecond[] = { 0xB1, 0x78, 0x00 };
    static const std::uint8_t kOtherController[] = { 0xB0, 0x07, 0x40 };
    // A true return means the message was accepted, not that it cleared anything: both MIDI rows
    // that leave the lines alone return true as well.
    const ClearCase cases[] = {
        { "data 43", [](ProDelay& d) { EXPECT_TRUE(d.setData(ProDelay::kClearDataId, nullptr, 0)); }, true },
        { "CC 120 on channel 1", [](ProDelay& d) { EXPECT_TRUE(d.handleMidi(kAllSoundOffFirst)); }, true },
        { "Mode", [](ProDelay& d) { d.setParameter(ProDelay::kMode, 1.0f); }, true },
        { "Tap Mode", [](ProDelay& d) { d.setParameter(ProDelay::kTapMode, 0.5f); }, true },
        { "CC 120 on channel 2", [](ProDelay& d) { EXPECT_TRUE(d.handleMidi(kAllSoundOffSecond)); }, false },
        { "another controller", [](ProDelay& d) { EXPECT_TRUE(d.handleMidi(kOtherController)); }, false },
        { "other data", [](ProDelay& d) { EXPECT_FALSE(d.setData(44, nullptr, 0)); }, false },
    };
    const float time = proDelayTimeValue(100.0);
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kTime, time }, { ProDelay::kFeedback, 0.5f } });
        ProDelayStereo s(2048);
        s.left[0] = s.right[0] = 1.0f;
        // 2048 frames are less than the delay of 4410, so the impulse is still inside the line
        // when the action runs. Its echo would come about 2363 frames into the next render.
        rig.render(s.left, s.right);
        c.act(*rig.module);
        // The request is noted at once, but the lines are emptied at the start of processing, so
        // the flag has to be checked before rendering.
        EXPECT_EQ(rig.module->isClearRequested(), c.clears);
        ProDelayStereo later(8192);
        rig.render(later.left, later.right);
        EXPECT_EQ(peakAbs(later.left) > 0.1f, !c.clears);
        if (c.clears) {
            EXPECT_LT(peakAbs(later.left), 1e-4f);
        }
    }
    ProDelayRig rig(kProRate);
    // A marker value: an unknown id must return null and leave the size untouched.
    std::int64_t size = 77;
    EXPECT_EQ(rig.module->getData(fourCharCode("what"), &size), nullptr);
    EXPECT_EQ(size, 77);
    rig.module->prepare(nullptr);
    EXPECT_TRUE(rig.module->isClearRequested()) << "a prepare without a record asks for a clear";
}

TEST(ProDelay, MetersHalveOnEachReadAndTheEnvelopeFollowsTheInput)
{
    ProDelayRig rig(kProRate);
    // At mix 0 the output equals the input, so the meter levels are known in advance: 0.5 on the
    // left and 0.25 on the right.
    proDelaySet(rig, { { ProDelay::kMix, 0.0f } });
    std::vector<float> l(4096, 0.5f), r(4096, 0.25f);
    rig.render(l, r);
    std::int64_t size = 0;
    const auto* cell = static_cast<const float*>(rig.module->getData(MeterId::kOutputLeft, &size));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(size, 4);
    // The first read returns the peak and halves it for the next one, so the second gives the
    // level of 0.25. The right channel still shows its full 0.25 afterwards, because reading the
    // left does not affect it.
    EXPECT_NEAR(*cell, MeterScale::levelValue(0.5f), 1e-5f);
    EXPECT_NEAR(*static_cast<const float*>(rig.module->getData(MeterId::kOutputLeft, &size)),
                MeterScale::levelValue(0.25f), 1e-5f);
    EXPECT_NEAR(*static_cast<const float*>(rig.module->getData(MeterId::kOutputRight, &size)),
                MeterScale::levelValue(0.25f), 1e-5f);
    // The envelope is three times the input peak, limited by the ceiling.
    const float envelope = *static_cast<const float*>(rig.module->getData(ProDelay::kEnvelopeDataId, &size));
    EXPECT_NEAR(envelope, 1.0f, 1e-3f) << "the ceiling of 100 % holds 1.5 to 1";
    ProDelayRig low(kProRate);
    proDelaySet(low, { { ProDelay::kEnvCeiling, 1.0f } });
    // Three times 0.1 is 0.3, which stays under the ceiling and shows the factor itself. In the
    // first rig 3 * 0.5 = 1.5 was cut to 1. One second gives the envelope time to settle.
    std::vector<float> q(44100, 0.1f), qr(44100, 0.1f);
    low.render(q, qr);
    EXPECT_NEAR(*static_cast<const float*>(low.module->getData(ProDelay::kEnvelopeDataId, &size)), 0.3f, 0.01f);
}

// A new attack mutes the old echoes on the output and in the loop for one main delay.
TEST(ProDelay, AutoClearMutesTheOldEchoesForOneMainDelay)
{
    const float time = proDelayTimeValue(300.0);
    const std::size_t d = static_cast<std::size_t>(proSamples(time));
    auto run = [&](bool autoClear, int& triggers) {
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kTime, time },
                           { ProDelay::kFeedback, 0.6f },
                           { ProDelay::kAutoClear, autoClear ? 1.0f : 0.0f } });
        // A second of silence, then no read is left over.
        ProDelayStereo settle(44100);
        rig.render(settle.left, settle.right);
        std::int64_t size = 0;
        // Each read uses up one of the trigger's five, so eight are enough to drain whatever the
        // settling left behind.
        for (int i = 0; i < 8; ++i)
            rig.module->getData(ProDelay::kTriggerDataId, &size);
        // Burst A at 0, burst B half a delay after A's second echo.
        const std::size_t b = 2 * d + d / 2;
        // With d = 13230 burst B starts at 33075. The echoes of A fall at about 13230, 26460,
        // 39690 and 52920, and the echo of B at 46305, so none of them overlap.
        ProDelayStereo s(6 * d);
        for (std::size_t i = 0; i < 1000; ++i) {
            const float tone = 0.5f * static_cast<float>(std::sin(6.283185307179586 * 3000.0 * i / kProRate));
            s.left[i] = s.right[i] = tone;
            s.left[b + i] = s.right[b + i] = tone;
        }
        rig.render(s.left, s.right);
        triggers = 0;
        // Eight reads are more than the five expected, so the count also shows that the cell falls
        // back to 0.
        for (int i = 0; i < 8; ++i)
            if (*static_cast<const float*>(rig.module->getData(ProDelay::kTriggerDataId, &size)) == 1.0f)
                ++triggers;
        return s;
    };
    int plainTriggers = 0, clearTriggers = 0;
    const ProDelayStereo plain = run(false, plainTriggers);
    const ProDelayStereo cleared = run(true, clearTriggers);
    const std::size_t b = 2 * d + d / 2;
    EXPECT_EQ(plainTriggers, 0);
    EXPECT_EQ(clearTriggers, ProDelay::kTriggerReads) << "'trig' reads 1 five times";
    // A's third echo falls half a delay after B: heard without auto clear, muted with it.
    const std::size_t thirdA = 3 * d;
    // 39690 lies between B at 33075 and the end of the mute one delay later at 46305, so the
    // output gate alone is enough to silence this echo.
    EXPECT_GT(peakAbs(plain.left, thirdA, thirdA + 1000), 0.05f);
    EXPECT_LT(peakAbs(cleared.left, thirdA, thirdA + 1000), 1e-3f);
    // B's own echo comes back after one delay; A's fourth echo, which the muted loop did not
    // carry, does not.
    EXPECT_GT(peakAbs(cleared.left, b + d + 200, b + d + 1000), 0.05f);
    const std::size_t fourthA = 4 * d;
    EXPECT_GT(peakAbs(plain.left, fourthA, fourthA + 1000), 0.02f);
    // At 52920 the output gate is open again. The echo is missing because the third one was kept
    // out of the loop while muted, which shows that the loop gate works as well.
    EXPECT_LT(peakAbs(cleared.left, fourthA, fourthA + 1000), 1e-3f);

    // In Cross mode the loop spans both lines: it stays muted for two main delays.
    for (const int mode : { ProDelay::kSingle, ProDelay::kDual, ProDelay::kCross }) {
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kTapMode, proDelayTapModeValue(mode) },
                           { ProDelay::kTime, time },
                           { ProDelay::kAutoClear, 1.0f } });
        // A single block is enough to trigger the detector, and the gate counters can then be read
        // while they are still running.
        ProDelayStereo burst(kDelayKitBlock);
        for (std::size_t i = 0; i < burst.left.size(); ++i)
            burst.left[i] = burst.right[i] =
                0.5f * static_cast<float>(std::sin(6.283185307179586 * 3000.0 * i / kProRate));
        rig.render(burst.left, burst.right);
        const std::int32_t output = rig.module->getOutputGateCount();
        const std::int32_t loop = rig.module->getFeedbackGateCount();
        ASSERT_GT(output, 0) << mode;
        // Both counters started at the same frame and have run equally long, so their difference
        // does not depend on where in the block the attack was found. In Cross mode it is 2 *
        // 13230 - 13230 = 13230.
        EXPECT_EQ(loop - output, mode == ProDelay::kCross ? static_cast<std::int32_t>(d) : 0) << mode;
    }
}

// A prepare is no attack: the detector starts from silence, so neither gate closes and 'trig'
// stays 0 until sound arrives; the first burst after it is still detected.
TEST(ProDelay, APrepareIsNoAttackForTheAutoClear)
{
    ProDelayRig rig(kProRate);
    for (const auto& v : proDelayPlainSettings())
        rig.module->setParameter(v.first, v.second);
    rig.module->setParameter(ProDelay::kTime, proDelayTimeValue(300.0));
    rig.module->setParameter(ProDelay::kAutoClear, 1.0f);
    // All parameters are set before this prepare, so the quiet block that follows is the first one
    // the detector sees after its reset.
    rig.module->prepare(&rig.info);
    ProDelayStereo quiet(kDelayKitBlock);
    rig.render(quiet.left, quiet.right);
    EXPECT_EQ(rig.module->getOutputGateCount(), 0);
    EXPECT_EQ(rig.module->getFeedbackGateCount(), 0);
    std::int64_t size = 0;
    EXPECT_EQ(*static_cast<const float*>(rig.module->getData(ProDelay::kTriggerDataId, &size)), 0.0f);

    ProDelayStereo burst(kDelayKitBlock);
    // One block of a loud tone straight after the silence; a detector still suppressed by the
    // prepare would miss it.
    burst.left = burst.right = proSine(3000.0, 0.5f, kDelayKitBlock);
    rig.render(burst.left, burst.right);
    EXPECT_GT(rig.module->getOutputGateCount(), 0);
    EXPECT_EQ(*static_cast<const float*>(rig.module->getData(ProDelay::kTriggerDataId, &size)), 1.0f);
}

// "Delay LP" at the top of its range leaves the echo's treble alone; below it, it cuts.
TEST(ProDelay, TheOutputLowPassAtItsTopIsOpen)
{
    const float time = proDelayTimeValue(100.0);
    const std::size_t d = static_cast<std::size_t>(proSamples(time));
    // The spectrum of an impulse's echo is the frequency response of the wet path, so one
    // magnitude gives the gain in dB at that frequency. The slice starts 16 samples early to catch
    // the whole onset.
    auto echoDb = [&](float lowpass, double hz) {
        ProDelayRig rig(kProRate);
        proDelaySet(rig, { { ProDelay::kTime, time }, { ProDelay::kLowpass, lowpass } });
        const ProDelayStereo s = proDelayImpulse(rig, d + 8192, true, false);
        const std::vector<float> echo = proSlice(s.left, d - 16, 8192);
        return 20.0 * std::log10(Blocks::magnitudeAt(echo, hz / kProRate));
    };
    // Measuring against 500 Hz cancels the overall echo level and leaves just the slope of the
    // filter.
    for (const double hz : { 5000.0, 10000.0, 15000.0 })
        EXPECT_NEAR(echoDb(1.0f, hz) - echoDb(1.0f, 500.0), 0.0, 0.1) << hz;
    EXPECT_LT(echoDb(0.5f, 10000.0) - echoDb(0.5f, 500.0), -6.0) << "2 kHz still cuts";
}

// Synced before the record knows a tempo, the main delay is 0: an auto clear still ends.
TEST(ProDelay, AnAutoClearOfAZeroDelayOpensTheGatesAgain)
{
    vqStreamInfo info; // no setter has run: no beat length yet
    info.blockSize = kDelayKitBlock;
    ProDelay delay(nullptr, nullptr);
    delay.setParameter(ProDelay::kSync, 1.0f);
    delay.setParameter(ProDelay::kAutoClear, 1.0f);
    delay.setParameter(ProDelay::kMix, 1.0f);
    // The module is driven directly instead of through a rig, so that the stream record stays
    // without a tempo.
    delay.prepare(&info);
    EXPECT_EQ(delay.getMainDelay(), 0);
    std::vector<float> l = proSine(3000.0, 0.5f, 86 * kDelayKitBlock), r = l;
    // The signal is a whole number of blocks long, so the last call never runs past the end of the
    // buffers.
    for (std::size_t at = 0; at < l.size(); at += kDelayKitBlock) {
        float* channels[2] = { l.data() + at, r.data() + at };
        std::uint64_t flags = 0;
        delay.process(channels, channels, kDelayKitBlock, &flags, 0);
    }
    // With a delay of 0 the mute has no length to count down, and a gate that waited for one would
    // keep the output silent for good.
    EXPECT_EQ(delay.getOutputGateCount(), 0);
    EXPECT_GT(peakAbs(l, 40000), 0.1f) << "the wet signal is heard again";
}

TEST(ProDelay, TempoChangesReachTheSyncedLayoutAndUnusableTemposKeepIt)
{
    ProDelayRig rig(kProRate, 120.0);
    proDelaySet(rig, { { ProDelay::kSync, 1.0f }, { ProDelay::kTime, ProDelay::typeDivisions()->fromStep(9) } });
    EXPECT_EQ(rig.module->getMainDelay(), 22050);
    // The record is updated first and the module told afterwards, since tempoChanged itself does
    // not carry the new tempo. The layout follows in the next block: one beat at 60 BPM is 44100
    // samples.
    rig.info.setTempo(60.0);
    rig.module->tempoChanged(TransportChange::kTempo, 0.0);
    ProDelayStereo s(kDelayKitBlock);
    rig.render(s.left, s.right);
    EXPECT_EQ(rig.module->getMainDelay(), 44100);
    // The record refuses these; the layout stays.
    for (const double bpm : { 0.0, -1.0, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN() }) {
        rig.info.setTempo(bpm);
        rig.module->tempoChanged(TransportChange::kTempo, 0.0);
        rig.render(s.left, s.right);
        EXPECT_EQ(rig.module->getMainDelay(), 44100) << bpm;
    }
    // A tempo so slow that the beat is no finite float: the previous delay stays.
    rig.info.setTempo(1e-300);
    // The tempo is positive and finite, but a beat of 60 / 1e-300 = 6e301 seconds fits a double
    // and not a float, whose limit is about 3.4e38. Testing the tempo alone would let it through.
    rig.module->tempoChanged(TransportChange::kTempo, 0.0);
    ProDelayStereo noise(8 * kDelayKitBlock);
    for (std::size_t i = 0; i < noise.left.size(); ++i)
        noise.left[i] = noise.right[i] = (i % 7 == 0) ? 0.5f : -0.1f;
    // The render feeds a signal that is never silent, so a broken delay length would show up as
    // non-finite samples and not just as a wrong number.
    rig.render(noise.left, noise.right);
    EXPECT_EQ(rig.module->getMainDelay(), 44100);
    EXPECT_TRUE(allFiniteSamples(noise.left) && allFiniteSamples(noise.right));
}

TEST(ProDelay, TwoInstancesShowTheirOwnTimeTexts)
{
    ProDelayRig synced(kProRate), free(kProRate);
    synced.module->setParameter(ProDelay::kTapMode, proDelayTapModeValue(ProDelay::kDual));
    synced.module->setParameter(ProDelay::kSync, 1.0f);
    const float quarter = ProDelay::typeDivisions()->fromStep(9);
    // Both orders are tried because text state shared between instances would be overwritten by
    // whichever was asked last, and a single order could hide that.
    for (const bool syncedFirst : { true, false }) {
        SCOPED_TRACE(syncedFirst ? "synced first" : "free first");
        auto expectSynced = [&] {
            EXPECT_EQ(proText(*synced.module, ProDelay::kTime, quarter), "1/4");
            EXPECT_EQ(proText(*synced.module, ProDelay::kTime2, quarter), "1/4");
        };
        auto expectFree = [&] {
            EXPECT_EQ(proText(*free.module, ProDelay::kTime, 0.44f), "775.2");
            // The free instance is still in Single mode, so 0.4 of the 50 ms spread reads 20,
            // while the other instance shows a division for the same parameter.
            EXPECT_EQ(proText(*free.module, ProDelay::kTime2, 0.4f), "20");
            EXPECT_EQ(proUnit(*free.module, ProDelay::kTime2, 0.4f), "ms");
        };
        if (syncedFirst) {
            expectSynced();
            expectFree();
        } else {
            expectFree();
            expectSynced();
        }
    }
}

TEST(ProDelay, NothingAllocatesAfterPrepare)
{
    // The rig and the buffers are built before counting starts, so their own memory is not
    // included.
    ProDelayRig rig(kProRate);
    std::vector<float> l = proSine(440.0, 0.5f, 4 * kDelayKitBlock), r = l;
    static const std::uint8_t kAllSoundOff[] = { 0xB0, 0x78, 0x00 };
    std::size_t allocations = 0;
    {
        CountingAllocator::Scope scope;
        rig.render(l, r);
        for (int index = 0; index < ProDelay::kNumParameters; ++index) {
            // Two different values ensure that each parameter really changes at least once,
            // whatever it held before.
            rig.module->setParameter(index, 0.3f);
            rig.module->setParameter(index, 1.0f);
        }
        rig.render(l, r);
        rig.module->setData(ProDelay::kClearDataId, nullptr, 0);
        std::int64_t size = 0;
        for (const std::uint32_t id : { MeterId::kOutputLeft, MeterId::kOutputRight, ProDelay::kEnvelopeDataId,
                                        ProDelay::kTriggerDataId })
            rig.module->getData(id, &size);
        rig.module->handleMidi(kAllSoundOff);
        rig.module->tempoChanged(TransportChange::kTempo, 0.0);
        rig.render(l, r);
        // Preparing again at the same rate has to reuse the existing lines, and so does a prepare
        // without a record.
        rig.module->prepare(&rig.info);
        rig.module->prepare(nullptr);
        rig.render(l, r);
        // The count is taken while the scope is alive and checked after it has ended, so memory
        // used by the test framework cannot add to it.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0u);
}
