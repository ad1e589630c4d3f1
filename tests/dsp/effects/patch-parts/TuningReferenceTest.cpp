/*
 * Checks a tone generator whose pitch comes from a reference frequency and a note, and whose
 * signal is added to the output buffers. The tests set parameters, prepare the tone with the rig's
 * info, run blocks and examine pitch, level and flags. Its gain glides towards a target, so level
 * checks either wait until it has settled or look at the glide itself.
 */
#include "tests/dsp/effects/patch-parts/PatchPartsRows.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr std::size_t kToneFrames = 44100;

struct ToneCase {
    float reference; // normalised
    int note;
    double hz;
};

} // namespace

TEST(TuningReference, TonesFollowReferenceAndNoteAtTheLevelOfTheCubicPeak)
{
    // Note 69 sounds the reference itself; twelve semitones more double it, from 440 to 880 Hz.
    const ToneCase cases[] = {
        { 0.5f, 69, 440.0 },                         // defaults
        { 0.5f, 81, 880.0 },                         // an octave up
        { TuningReference::typeReference()->fromStep(400), 69, 400.0 },
    };
    for (const ToneCase& c : cases) {
        PartRig rig;
        TuningReference tone(nullptr, &rig.info);
        tone.setParameter(TuningReference::kReference, c.reference);
        tone.setParameter(TuningReference::kNote, TuningReference::typeNote()->fromStep(c.note));
        tone.setParameter(TuningReference::kOn, 1.0f);
        tone.prepare(&rig.info);
        EXPECT_NEAR(tone.getFrequency(), c.hz, 0.01) << c.hz;
        const PartSignal out = rig.run(tone, PartRig::silence(kToneFrames));
        // A spectrum over 16384 samples at 44100 Hz resolves about 2.7 Hz, hence the wide
        // tolerance; getFrequency above carries the fine check.
        EXPECT_NEAR(peakFrequency(out.left, 44100.0, 16384), c.hz, 3.0) << c.hz;
        if (c.hz == 440.0) {
            // The product is about 0.125. The peak is taken from the second half, after the gain
            // has settled.
            EXPECT_NEAR(peakAbs(out.left, kToneFrames / 2), 1.3f * 0.25f * 0.385f, 0.003f);
        }
        EXPECT_EQ(out.left, out.right);
    }
}

TEST(TuningReference, ANewRateKeepsTheFrequency)
{
    PartRig rig;
    TuningReference tone(nullptr, &rig.info);
    tone.setParameter(TuningReference::kOn, 1.0f);
    tone.prepare(&rig.info);
    rig.info.setSampleRate(96000.0f);
    // The second prepare has to derive the pitch from the new rate. With the step for 44100 Hz
    // kept, the tone would come out at 440 * 96000 / 44100, about 958 Hz.
    tone.prepare(&rig.info);
    const PartSignal out = rig.run(tone, PartRig::silence(96000));
    EXPECT_NEAR(peakFrequency(out.left, 96000.0, 32768), 440.0, 3.0);
}

TEST(TuningReference, AddsOntoTheOutputsAndLeavesThemExactWhenOff)
{
    PartRig rig;
    TuningReference tone(nullptr, &rig.info);
    tone.prepare(&rig.info);
    std::vector<float> left(256, 0.25f);
    std::vector<float> right(256, -0.5f);
    float* outs[2] = { left.data(), right.data() };
    std::uint64_t flags = 0;
    // The tone reads no input, so null is passed for it here.
    tone.process(nullptr, outs, 256, &flags, 0);
    EXPECT_EQ(left, std::vector<float>(256, 0.25f));
    EXPECT_EQ(right, std::vector<float>(256, -0.5f));

    tone.setParameter(TuningReference::kOn, 1.0f);
    // The buffers still hold their constants from the pass with the tone off, so a difference now
    // comes from the tone.
    tone.process(nullptr, outs, 256, &flags, 0);
    EXPECT_NE(left, std::vector<float>(256, 0.25f));
    EXPECT_EQ(flags & ProcessFlags::kOutputSilent, 0u);
}

TEST(TuningReference, FeedbackLimitSwitchesTheToneOffAndTheGainGlidesToZero)
{
    PartRig rig;
    TuningReference tone(nullptr, &rig.info);
    tone.setParameter(TuningReference::kOn, 1.0f);
    tone.prepare(&rig.info);
    rig.run(tone, PartRig::silence(22050));
    const float before = tone.getCurrentGain();
    EXPECT_GT(before, 0.3f);
    EXPECT_TRUE(tone.setData(TuningReference::kFeedbackLimitId, nullptr, 0));
    EXPECT_FALSE(tone.setData(fourCharCode("Z5zy"), nullptr, 0));
    // The message acts on the switch itself: parameter and target drop at once, while the current
    // gain follows over the next blocks.
    EXPECT_EQ(tone.getParameter(TuningReference::kOn), 0.0f);
    EXPECT_EQ(tone.getTargetGain(), 0.0f);
    const PartSignal fading = rig.run(tone, PartRig::silence(512));
    EXPECT_GT(peakAbs(fading.left, 0), 0.0f); // no click: it glides
    rig.run(tone, PartRig::silence(44100));
    EXPECT_LT(tone.getCurrentGain(), 1e-8f);
    const PartSignal after = rig.run(tone, PartRig::silence(512));
    // Once the glide has ended the output must be exactly zero, not merely faint.
    EXPECT_EQ(peakAbs(after.left, 0), 0.0f);
}
