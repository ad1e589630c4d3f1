#include "dsp/effects/delays/PlimsyDelay.h"

#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/support/DspBlockRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using PlimsyRig = DelayKitRig<PlimsyDelay>;

// The stored value whose internal time T is `ms` (shown as T / 2).
float plimsyTimeValue(float ms) { return std::sqrt((ms - 1.0f) / 11999.0f); }

// Fully wet, free T, ping-pong as given, settled after prepare.
void makePlimsyPlain(PlimsyRig& rig, float tMs, float feedback, bool pingPong = true)
{
    rig.setAtOnce({ { PlimsyDelay::kMode, pingPong ? 1.0f : 0.0f }, { PlimsyDelay::kSync, 0.0f },
                    { PlimsyDelay::kTime, plimsyTimeValue(tMs) }, { PlimsyDelay::kFeedback, feedback },
                    { PlimsyDelay::kMix, 1.0f } });
    std::vector<float> left(22050, 0.0f), right(22050, 0.0f);
    rig.render(left, right); // the written signal fades in
}

// Renders `frames` in blocks of `block` frames in place; answers the largest slice a block zeroed.
std::int64_t renderPlimsyBlocks(PlimsyRig& rig, std::vector<float>& left, std::vector<float>& right, int block)
{
    std::int64_t largest = 0;
    for (std::size_t at = 0; at < left.size(); at += static_cast<std::size_t>(block)) {
        const auto size = static_cast<std::size_t>(block);
        const auto n = static_cast<std::int64_t>(std::min(size, left.size() - at));
        float* channels[2] = { left.data() + at, right.data() + at };
        std::uint64_t flags = 0;
        rig.module->process(channels, channels, n, &flags, 0);
        largest = std::max(largest, rig.module->getLastZeroedFloats());
    }
    return largest;
}

} // namespace

TEST(PlimsyDelay, TimesShowHalvedAndFeedbackEndsAt098)
{
    const PlimsyDelay::ParameterInfoDelayTime& time = *PlimsyDelay::typeTime();
    EXPECT_EQ(delayKitText(time, 1.0f), "6.00");
    EXPECT_EQ(delayKitUnit(time, 1.0f), "s");
    EXPECT_EQ(delayKitText(time, plimsyTimeValue(1998.0f)), "999");
    EXPECT_EQ(delayKitUnit(time, plimsyTimeValue(1998.0f)), "ms");
    EXPECT_EQ(delayKitText(*PlimsyDelay::typeSyncList(), 0.44f), "8D");

    PlimsyRig rig(44100.0f);
    rig.module->setParameter(PlimsyDelay::kSync, 0.0f);
    rig.module->setParameter(PlimsyDelay::kTime, 1.0f);
    EXPECT_EQ(rig.module->getTargetOffsetLeft(), 2 * 12 * 44100);  // 12 s
    EXPECT_EQ(rig.module->getTargetOffsetRight(), 2 * 6 * 44100 - 1); // 6 s
    rig.module->setParameter(PlimsyDelay::kFeedback, 0.4f);
    EXPECT_NEAR(rig.module->getFeedbackTarget(), 0.627f, 1e-3f);
    rig.module->setParameter(PlimsyDelay::kFeedback, 1.0f);
    EXPECT_FLOAT_EQ(rig.module->getFeedbackTarget(), 0.98f);

    // "8/4" is 16 beats: at 60 BPM halved until it fits, to 8 s.
    PlimsyRig slow(44100.0f, 60.0);
    slow.module->setParameter(PlimsyDelay::kTime, 1.0f);
    EXPECT_EQ(slow.module->getTargetOffsetLeft(), 2 * 8 * 44100);
}

TEST(PlimsyDelay, PingPongRepeatsAlternateFromTheRightAndMixZeroIsDry)
{
    PlimsyRig rig(48000.0f);
    makePlimsyPlain(rig, 200.0f, 0.5f);
    std::vector<float> left(48000, 0.0f), right(48000, 0.0f);
    left[0] = 1.0f;
    rig.render(left, right);
    const std::size_t t = 9600;
    EXPECT_EQ(firstAbove(right, 0.05f), t / 2);
    EXPECT_EQ(firstAbove(left, 0.05f), t);
    EXPECT_GT(peakAbs(right, t + t / 2 - 2, t + t / 2 + 3), 0.05f); // third repeat, right again

    // Without ping-pong each repeat changes sides: the left input comes back on the right.
    PlimsyRig sides(48000.0f);
    makePlimsyPlain(sides, 200.0f, 0.0f, false);
    std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
    l[0] = 1.0f;
    sides.render(l, r);
    EXPECT_LT(peakAbs(l, 1), 1e-4f);
    EXPECT_GT(peakAbs(r, 1), 0.3f);

    PlimsyRig dry(48000.0f);
    std::vector<float> in(4096), inR(4096);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = inR[i] = std::sin(0.01f * static_cast<float>(i));
    std::vector<float> outL = in, outR = inR;
    dry.render(outL, outR);
    EXPECT_EQ(outL, in);
    EXPECT_EQ(outR, inR);
}

TEST(PlimsyDelay, AClearEmptiesTheLineInSlicesAndTheRepeatsStopAtTheNextBlock)
{
    constexpr int kPlimsyClearBlock = 128;
    enum class How { Request, AllSoundOff, Prepare };
    for (const How how : { How::Request, How::AllSoundOff, How::Prepare }) {
        PlimsyRig rig(192000.0f);
        rig.info.blockSize = kPlimsyClearBlock;
        makePlimsyPlain(rig, 100.0f, 0.9f);
        const std::size_t t = 19200; // 100 ms at 192 kHz
        std::vector<float> left(2 * t + 640, 0.0f), right(left.size(), 0.0f);
        left[0] = right[0] = 0.5f;
        renderPlimsyBlocks(rig, left, right, kPlimsyClearBlock);
        ASSERT_GT(peakAbs(left, 2 * t - 10), 0.02f) << "repeating";

        if (how == How::Request) {
            EXPECT_TRUE(rig.module->setData(PlimsyDelay::kClearDataId, nullptr, 0));
        } else if (how == How::AllSoundOff) {
            const std::uint8_t message[3] = { 0xB0, 120, 0 };
            EXPECT_TRUE(rig.module->handleMidi(message));
        } else {
            rig.module->prepare(&rig.info);
        }
        // Silence from the block that takes the clear on, though the line is still being zeroed.
        // Long enough for the fade-in that follows a prepare.
        std::vector<float> after(64 * kPlimsyClearBlock, 0.0f), afterR(after.size(), 0.0f);
        const std::int64_t largest = renderPlimsyBlocks(rig, after, afterR, kPlimsyClearBlock);
        EXPECT_LE(largest, PlimsyDelay::kClearSliceFloats);
        EXPECT_GT(largest, 0);
        EXPECT_LT(peakAbs(after), 1e-6f) << static_cast<int>(how);
        EXPECT_LT(peakAbs(afterR), 1e-6f) << static_cast<int>(how);

        // New input repeats as usual, right at T/2 and left at T, while the clear goes on (the
        // 18.4 MB line takes 141 blocks).
        ASSERT_TRUE(rig.module->isClearing());
        std::vector<float> again(2 * t, 0.0f), againR(again.size(), 0.0f);
        again[0] = againR[0] = 0.5f;
        renderPlimsyBlocks(rig, again, againR, kPlimsyClearBlock);
        EXPECT_NEAR(static_cast<double>(firstAbove(againR, 0.02f)), static_cast<double>(t / 2), 1.0);
        EXPECT_NEAR(static_cast<double>(firstAbove(again, 0.02f)), static_cast<double>(t), 1.0);
        EXPECT_LT(peakAbs(again, 1, t / 2 - 4), 1e-6f);
        EXPECT_FALSE(rig.module->isClearing());
    }
    PlimsyRig other;
    EXPECT_FALSE(other.module->setData(11, nullptr, 0));
    const std::uint8_t channel2[3] = { 0xB1, 120, 0 };
    EXPECT_TRUE(other.module->handleMidi(channel2));
    EXPECT_FALSE(other.module->isClearing());
}

// The write gain and the crossfades move frame by frame: both modes render the same in blocks of
// 1, 7 and 512 frames, through the fade-in after prepare and across a change of time, feedback
// and mix.
TEST(PlimsyDelay, RendersTheSameAtAnyBlockSize)
{
    DspBlockRig rig(48000.0f, 512);
    const DspChannels in = decayingChord(rig.rate(), 1.5, 0.3);
    for (float mode : { 0.0f, 1.0f }) {
        const auto make = [mode] {
            auto m = std::make_unique<PlimsyDelay>(nullptr, nullptr);
            m->setParameter(PlimsyDelay::kMode, mode);
            m->setParameter(PlimsyDelay::kSync, 0.0f);
            m->setParameter(PlimsyDelay::kTime, 0.2f);
            m->setParameter(PlimsyDelay::kFeedback, 0.4f);
            m->setParameter(PlimsyDelay::kMix, 0.35f);
            return m;
        };
        const auto change = [](vqDSP& m) {
            m.setParameter(PlimsyDelay::kTime, 0.3f);
            m.setParameter(PlimsyDelay::kFeedback, 0.6f);
            m.setParameter(PlimsyDelay::kMix, 0.6f);
        };
        for (int block : { 1, 7 })
            EXPECT_LE(rig.largestBlockSizeDifference(make, in, block, 3584, change), 1e-5f)
                << "mode " << mode << ", blocks of " << block;
    }
}
