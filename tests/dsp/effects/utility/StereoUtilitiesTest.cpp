/*
 * Checks two stereo modules, one that sets width, delay and balance and one that mixes each input
 * into both outputs with its own pan, level and phase. Expected samples are worked out from the
 * input noise and compared frame by frame. Parameters set before prepare are in force from the
 * first frame, while those set afterwards glide towards a target as blocks are processed. Tests of
 * fixed settings therefore set them first, and glide tests set them last. Targets can be read
 * without running audio.
 */
#include "tests/dsp/effects/utility/UtilityRows.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kStereoRate = 44100.0f;
constexpr int kStereoFrames = 4096;

// Independent noise on both channels of a stereo pair.
ExactChannels stereoUtilityNoise(int frames, std::uint32_t seed)
{
    ExactChannels in(2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i) {
            // The seed runs on from the left channel into the right, so the two differ, while the
            // same starting seed gives the same noise again. Values lie from -0.5 up to just below
            // 0.5.
            seed = seed * 1664525u + 1013904223u;
            in[c][i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        }
    return in;
}

} // namespace

TEST(StereoWidth, DefaultsPassTheInputAndWidthZeroSendsTheSumDelayedToTheRight)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kStereoRate, 2);
    ExactChannels in = stereoUtilityNoise(kStereoFrames, 3);
    {
        auto width = preparedUtility<StereoWidth>(info);
        ExactChannels out(2, kStereoFrames);
        runUtility(*width, in, out, 128);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kStereoFrames; ++i)
                ASSERT_NEAR(out[c][i], in[c][i], 1e-5f) << c << " " << i;
    }
    // Width 0 and a delay of 8 ms (352 frames at 44.1 kHz), set before prepare so nothing glides.
    auto width = std::make_unique<StereoWidth>(nullptr, nullptr);
    width->setParameter(StereoWidth::kWidth, 0.0f);
    width->setParameter(StereoWidth::kDelay, 1.0f);
    width->prepare(&info);
    // 0.008 × 44100 = 352.8, cut to 352 whole frames. The comparison is exact because a delay at
    // rest sits on a whole frame.
    const int delay = static_cast<int>(0.008f * kStereoRate);
    EXPECT_EQ(width->getDelayTarget(), static_cast<float>(delay));
    ExactChannels out(2, kStereoFrames);
    runUtility(*width, in, out, 128);
    const float gL = width->getLeftGainTarget();
    const float gR = width->getRightGainTarget();
    EXPECT_NEAR(gL, 0.5f, 1e-6f);
    for (int i = 0; i < kStereoFrames; ++i) {
        const float sum = in[0][i] + in[1][i];
        ASSERT_NEAR(out[0][i], sum * gL, 1e-6f) << i;
        // Until 352 frames have passed, the right channel must be silent, since the delay starts
        // out empty. The left carries the same sum without delay.
        const float delayed = i >= delay ? in[0][i - delay] + in[1][i - delay] : 0.0f;
        ASSERT_NEAR(out[1][i], delayed * gR, 1e-6f) << i;
    }
}

TEST(StereoWidth, TrimsFollowTheQuadraticLevelAndTheBalanceLaw)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kStereoRate, 2);
    struct Case {
        float level;
        float pan;
        float left;
        float right;
    };
    // g = (1 − 0.5858 |p − ½|) × 4 l²; right = p g, left = g − p g.
    const Case cases[] = {
        { 0.5f, 0.5f, 0.5f, 0.5f },            // unity
        { 1.0f, 0.5f, 2.0f, 2.0f },            // × 4 before the pan law
        { 0.5f, 1.0f, 0.0f, 0.7071f },         // hard right keeps −3 dB
        { 0.5f, 0.0f, 0.7071f, 0.0f },
        { 0.0f, 0.5f, 0.0f, 0.0f },
    };
    for (const Case& c : cases) {
        auto width = preparedUtility<StereoWidth>(info);
        width->setParameter(StereoWidth::kLevelTrim, c.level);
        // For level 0.5 and pan 1, g = (1 - 0.5858 × 0.5) × 4 × 0.25 = 0.7071. The right takes all
        // of it and the left gets 0. In the centre g is 1 and each side gets half.
        width->setParameter(StereoWidth::kPanTrim, c.pan);
        EXPECT_NEAR(width->getLeftGainTarget(), c.left, 1e-4f) << c.level << " " << c.pan;
        EXPECT_NEAR(width->getRightGainTarget(), c.right, 1e-4f) << c.level << " " << c.pan;
    }
}

TEST(StereoWidth, DelayTargetsAreWholeFramesAndGlidesPassThroughFractionsThenSnap)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f }) {
        vqStreamInfo info;
        setUpUtilityRecord(info, rate, 2);
        auto width = preparedUtility<StereoWidth>(info);
        for (const float v : { 0.1f, 0.37f, 0.5f, 0.93f, 1.0f }) {
            width->setParameter(StereoWidth::kDelay, v);
            const float target = width->getDelayTarget();
            EXPECT_EQ(target, std::floor(target)) << rate << " " << v;
            // The delay in milliseconds is 8 v², so v = 0.37 at 44.1 kHz gives 1.0952 ms, or 48.3
            // frames, cut to 48. The zero tolerance demands the exact whole number.
            EXPECT_NEAR(target, std::floor(8.0f * v * v * 0.001f * rate), 0.0f);
        }
        width->setParameter(StereoWidth::kDelay, 0.5f); // 2 ms
        ExactChannels in = stereoUtilityNoise(128, 7);
        ExactChannels out(2, 128);
        bool fractional = false;
        int blocks = 0;
        // Runs until the module reports that it has settled. The limit of 4000 blocks turns an
        // endless glide into a failed check.
        while (width->isChanging() && blocks < 4000) {
            runUtility(*width, in, out, 128);
            const float d = width->getDelayCurrent();
            // At least one block must end between two frames, which shows that the delay moves
            // smoothly and does not jump from frame to frame.
            fractional = fractional || d != std::floor(d);
            ++blocks;
        }
        EXPECT_TRUE(fractional) << rate;
        EXPECT_FALSE(width->isChanging()) << rate << ": the glide never ended";
        // An approach that merely gets closer would leave a small remainder, so exact equality
        // shows that the end of the glide snaps onto the target.
        EXPECT_EQ(width->getDelayCurrent(), width->getDelayTarget()) << rate;
    }
}

TEST(StereoPanTrim, DefaultsPassSwappedPansSwapAndAMinusInvertsOnlyItsPath)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kStereoRate, 2);
    ExactChannels in = stereoUtilityNoise(kStereoFrames, 11);
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> settings;
        float ll, lr, rl, rr; // output = ll·xL + rl·xR on the left, lr·xL + rr·xR on the right
    };
    using T = StereoPanTrim;
    // Pan splits an input between the outputs, and phase flips one of the resulting paths. With
    // the left pan at 0.5, each path carries 0.5, and the left-to-right phase makes that one -0.5
    // while the other keeps its sign. A level of 1 gives a gain of 4, about 12 dB.
    const Case cases[] = {
        { "defaults", {}, 1, 0, 0, 1 },
        { "swapped", { { T::kPanL, 1.0f }, { T::kPanR, 0.0f } }, 0, 1, 1, 0 },
        { "L>L inverted", { { T::kPhaseLL, 1.0f } }, -1, 0, 0, 1 },
        { "R>R inverted", { { T::kPhaseRR, 1.0f } }, 1, 0, 0, -1 },
        { "L>R inverted only", { { T::kPanL, 0.5f }, { T::kPhaseLR, 1.0f } }, 0.5f, -0.5f, 0, 1 },
        { "right level +12 dB", { { T::kLevelR, 1.0f } }, 1, 0, 0, 4 },
    };
    for (const Case& c : cases) {
        auto trim = std::make_unique<StereoPanTrim>(nullptr, nullptr);
        for (const auto& [index, value] : c.settings)
            trim->setParameter(index, value);
        // Prepare comes after the settings, so the comparison can start at frame 0 with nothing
        // gliding.
        trim->prepare(&info);
        ExactChannels out(2, kStereoFrames);
        runUtility(*trim, in, out, 128);
        for (int i = 0; i < kStereoFrames; ++i) {
            ASSERT_NEAR(out[0][i], c.ll * in[0][i] + c.rl * in[1][i], 1e-6f) << c.what << " " << i;
            ASSERT_NEAR(out[1][i], c.lr * in[0][i] + c.rr * in[1][i], 1e-6f) << c.what << " " << i;
        }
    }
}

TEST(StereoPanTrim, AChangeGlidesWithoutAJump)
{
    vqStreamInfo info;
    setUpUtilityRecord(info, kStereoRate, 2);
    auto trim = preparedUtility<StereoPanTrim>(info);
    constexpr int kGlideFrames = 16384;
    ExactChannels in(2, kGlideFrames);
    // With a constant input of 1 the left output shows the path's gain directly. The phase is
    // changed after prepare, so the gain has to travel from 1 to -1.
    in.fill(1.0f);
    ExactChannels out(2, kGlideFrames);
    trim->setParameter(StereoPanTrim::kPhaseLL, 1.0f);
    runUtility(*trim, in, out, 128);
    float worstStep = 0.0f;
    for (int i = 1; i < kGlideFrames; ++i)
        worstStep = std::max(worstStep, std::fabs(out[0][i] - out[0][i - 1]));
    // An immediate flip would be a step of 2. The limit of 0.01 spreads it over at least 200
    // frames, and since neighbours are compared across the whole run, a jump at a block boundary
    // would show too.
    EXPECT_LT(worstStep, 0.01f);
    EXPECT_NEAR(out[0][0], 1.0f, 0.01f);
    EXPECT_NEAR(out[0][kGlideFrames - 1], -1.0f, 1e-4f);
}
