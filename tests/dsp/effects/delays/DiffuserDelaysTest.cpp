/*
 * Checks two diffusing delays that share a set of core parameters: where their two taps land, how
 * damping, pan, width and mix shape an echo, and how time changes, separate buffers and silence
 * flags are handled. The tests build a DelayKitRig, set values through setAtOnce or setParameter,
 * and read either the module's computed targets or the rendered samples. Because the rig renders
 * in place, the vectors that carried the input hold the output afterwards.
 */
#include "dsp/effects/delays/DiffuserDelay.h"
#include "dsp/effects/delays/DiffusorDelayMKII.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

// An impulse of `frames` samples on both channels through a rig.
template <typename Module>
std::pair<std::vector<float>, std::vector<float>> diffuserImpulse(DelayKitRig<Module>& rig, std::size_t frames)
{
    // `frames` must be at least 1, since the impulse sits at index 0; a returned index is
    // therefore the delay in samples from the impulse.
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    left[0] = right[0] = 1.0f;
    rig.render(left, right);
    return { left, right };
}

} // namespace

TEST(DiffuserDelays, TapsSpreadAroundTheSyncedTimeWithTheDiffusion)
{
    DelayKitRig<DiffuserDelay> rig(44100.0f, 120.0);
    DiffuserDelay& delay = *rig.module;
    EXPECT_EQ(delay.getBufferLength(), static_cast<int>(44100.0f * 6.01f));
    // At 120 BPM a dotted sixteenth is 0.375 beats of 0.5 s, or 8268.75 samples; the two taps lie
    // 282 samples either side of 8268.
    EXPECT_EQ(delay.getTargetA(), 8550); // "1/16D", Diffusion 0.4
    EXPECT_EQ(delay.getTargetB(), 7986);
    delay.setParameter(DiffuserDelayCore::kDiffusion, 0.0f);
    rig.module->prepare(&rig.info);
    EXPECT_EQ(delay.getTargetA(), delay.getTargetB());
    std::int32_t sections[4];
    delay.getSectionLengths(sections);
    for (const std::int32_t s : sections)
        EXPECT_EQ(s, 1);

    // Four beats at 40 BPM last 6 s, or 264600 samples, and the expected target is an eighth of
    // that, three halvings down. Two halvings give 66150, which would still fit the 66591-sample
    // buffer, so the limit on the time is tighter than the buffer length.
    DelayKitRig<DiffusorDelayMKII> mk(44100.0f, 40.0);
    mk.module->setParameter(DiffuserDelayCore::kDiffusion, 0.0f);
    mk.module->setParameter(DiffuserDelayCore::kTime, 1.0f); // "4/4"
    EXPECT_EQ(mk.module->getBufferLength(), 66591);
    EXPECT_EQ(mk.module->getTargetA(), 33075);
}

TEST(DiffuserDelays, HighDampPanWidthAndMixShapeTheEcho)
{
    DelayKitRig<DiffusorDelayMKII> rig(44100.0f, 120.0);
    DiffusorDelayMKII& delay = *rig.module;
    delay.setParameter(DiffuserDelayCore::kHighDamp, 0.98f);
    EXPECT_EQ(delay.getDampCoefficient(), 1.0f);
    delay.setParameter(DiffuserDelayCore::kHighDamp, 0.0f);
    EXPECT_NEAR(delay.getDampCoefficient(), 0.107f, 1e-3f);

    // Pan 0: the right wet output is silent.
    rig.setAtOnce({ { DiffuserDelayCore::kMix, 1.0f }, { DiffusorDelayMKII::kPan, 0.0f } });
    auto panned = diffuserImpulse(rig, 20000);
    // The left peak proves that an echo falls inside the 20000 samples, so the exact zero on the
    // right comes from the pan and not from too short a render.
    EXPECT_GT(peakAbs(panned.first), 0.01f);
    EXPECT_EQ(peakAbs(panned.second), 0.0f);

    // Width 1: the shorter tap B on the left, the longer tap A on the right; Width 0: their mean.
    rig.setAtOnce({ { DiffusorDelayMKII::kPan, 0.5f }, { DiffusorDelayMKII::kWidth, 1.0f } });
    // setAtOnce writes only the values it is given, so Mix is still 1 from the pan case, while the
    // pan had to be centred again.
    auto wide = diffuserImpulse(rig, 20000);
    const std::size_t leftOnset = firstAbove(wide.first, 1e-4f);
    const std::size_t rightOnset = firstAbove(wide.second, 1e-4f);
    // Any delay common to both sides cancels in the subtraction, leaving just the tap spacing. The
    // indices are unsigned, so a right side that came first would wrap to a huge number and fail.
    EXPECT_EQ(rightOnset - leftOnset, static_cast<std::size_t>(delay.getTargetA() - delay.getTargetB()));
    rig.setAtOnce({ { DiffusorDelayMKII::kWidth, 0.0f } });
    auto narrow = diffuserImpulse(rig, 20000);
    EXPECT_EQ(narrow.first, narrow.second);

    // Mix 0: dry only; Mix 1: wet only (nothing in the first sample).
    rig.setAtOnce({ { DiffuserDelayCore::kMix, 0.0f } });
    auto dry = diffuserImpulse(rig, 20000);
    EXPECT_EQ(dry.first[0], 1.0f);
    // The search starts at index 1 to skip the dry impulse; everything after it must be exactly
    // zero.
    EXPECT_EQ(peakAbs(dry.first, 1), 0.0f);
    rig.setAtOnce({ { DiffuserDelayCore::kMix, 1.0f } });
    auto wet = diffuserImpulse(rig, 20000);
    EXPECT_EQ(wet.first[0], 0.0f);
}

// A time change fades the output to the input and back: with the mix at dry a steady input
// comes through at its own level on both sides all the way through the fade.
TEST(DiffuserDelays, ATimeChangeFadesWithoutALevelStep)
{
    DelayKitRig<DiffuserDelay> rig(44100.0f, 120.0);
    rig.setAtOnce({ { DiffuserDelayCore::kMix, 0.0f } });
    std::vector<float> left(2 * kDelayKitBlock, 0.5f), right(left);
    rig.render(left, right);
    rig.module->setParameter(DiffuserDelayCore::kTime, 0.2f);
    bool faded = false;
    float lowest = 1.0f, highest = 0.0f;
    // 64 blocks of 512 samples cover about 0.74 s after the change. The fading state is read after
    // each block, so the fade is noticed only if it is still running at a block's end.
    for (int block = 0; block < 64; ++block) {
        std::vector<float> l(kDelayKitBlock, 0.5f), r(l);
        rig.render(l, r);
        faded = faded || rig.module->isFading();
        for (std::size_t i = 0; i < l.size(); ++i) {
            lowest = std::min({ lowest, l[i], r[i] });
            highest = std::max({ highest, l[i], r[i] });
        }
    }
    // Without this check the level limits below would also pass if no fade had taken place.
    ASSERT_TRUE(faded);
    // 0.05 dB around 0.5 allows roughly 0.4971 to 0.5029, at the highest and the lowest sample of
    // either side.
    EXPECT_NEAR(20.0 * std::log10(highest / 0.5f), 0.0, 0.05);
    EXPECT_NEAR(20.0 * std::log10(lowest / 0.5f), 0.0, 0.05);
}

TEST(DiffuserDelays, SeparateAndInPlaceArraysGiveTheSameOutput)
{
    DelayKitRig<DiffuserDelay> inPlace, separate;
    for (auto* rig : { &inPlace, &separate })
        rig->setAtOnce({ { DiffuserDelayCore::kMix, 0.7f }, { DiffuserDelayCore::kTime, 0.0f } });
    std::vector<float> left(4096), right(4096);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = std::sin(0.05f * static_cast<float>(i));
        right[i] = std::cos(0.03f * static_cast<float>(i));
    }
    const std::vector<float> inLeft = left, inRight = right;
    inPlace.render(left, right);
    // The inputs stay within -1 to 1, so these fill values make an output sample that was left
    // unwritten, or added to instead of replaced, stand out against the in-place result.
    std::vector<float> outLeft(4096, 3.0f), outRight(4096, -3.0f);
    // 4096 is eight whole blocks, so a full block can be passed each time without trimming the
    // last one.
    for (std::size_t at = 0; at < inLeft.size(); at += kDelayKitBlock) {
        float* ins[2] = { const_cast<float*>(inLeft.data()) + at, const_cast<float*>(inRight.data()) + at };
        float* outs[2] = { outLeft.data() + at, outRight.data() + at };
        std::uint64_t flags = 0;
        separate.module->process(ins, outs, kDelayKitBlock, &flags, 0);
    }
    EXPECT_EQ(left, outLeft);
    EXPECT_EQ(right, outRight);
}

TEST(DiffuserDelays, AnEchoLongerThanTheTailIsHeardUnderSilenceFlags)
{
    DelayKitRig<DiffusorDelayMKII> rig(44100.0f, 120.0);
    rig.setAtOnce({ { DiffusorDelayMKII::kSync, 0.0f }, { DiffuserDelayCore::kTime, 1.0f }, // 1000 ms
                    { DiffuserDelayCore::kMix, 1.0f }, { DiffuserDelayCore::kDiffusion, 0.0f } });
    // The burst goes through without a flag; only the truly silent samples after it are marked as
    // silent input.
    std::vector<float> burst(kDelayKitBlock, 0.0f), burstRight(kDelayKitBlock, 0.0f);
    for (std::size_t i = 0; i < 64; ++i)
        burst[i] = burstRight[i] = 0.8f;
    rig.render(burst, burstRight);
    std::vector<float> left(2 * 44100 - kDelayKitBlock, 0.0f), right = left;
    rig.render(left, right, ProcessFlags::kInputSilent);
    // `left` begins one block after the burst, so the block is added back: an echo at 44100 sits
    // at index 43588. If none is heard, firstAbove returns the size, the sum is 88200 and the
    // check fails.
    const std::size_t echo = firstAbove(left, 0.05f) + kDelayKitBlock;
    EXPECT_NEAR(static_cast<double>(echo), 44100.0, 5.0);
}
