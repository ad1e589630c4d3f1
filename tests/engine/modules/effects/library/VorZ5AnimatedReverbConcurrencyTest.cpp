#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/effects/library/VorZ5Effect.h"

#include "framework/threading/Executionner.h"
#include "tests/support/HangGuard.h"
#include "tests/support/SignalLevels.h"
#include "tests/support/Z5InstrumentRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::AnimatedReverb;

namespace {

constexpr int kAnimatedAdapterFirst = 5; // the module's own parameters follow the adapter's five
constexpr int kAnimatedAdapterBlocks = 300;
constexpr int kAnimatedAdapterTicks = 150;
constexpr int kAnimatedBlocksPerTick = kAnimatedAdapterBlocks / kAnimatedAdapterTicks;
constexpr int kAnimatedAlgorithms = 6;
constexpr double kAnimatedToneHz = 440.0;
constexpr float kAnimatedToneLevel = 0.5f;
constexpr int kAnimatedSettleBlocks = 188;  // about two seconds: the tank has filled
constexpr int kAnimatedRecoverBlocks = 94;  // a second: shifters reset by a change are back well within it
constexpr int kAnimatedMeasuredBlocks = 47; // the last half second of a stretch
// Every algorithm's steady level lies within 2 dB of the others' on the tone.
constexpr double kAnimatedLevelToleranceDb = 4.0;
// The mix sounds some 10 dB under the tone: well within this much of it.
constexpr double kAnimatedAudibleRangeDb = 20.0;

float animatedAlgorithm(int tick)
{
    return static_cast<float>(tick % kAnimatedAlgorithms) / static_cast<float>(kAnimatedAlgorithms - 1);
}

class VorZ5AnimatedReverbConcurrencyTest : public ::testing::Test, protected Z5InstrumentRig {
protected:
    VorZ5AnimatedReverbConcurrencyTest() : Z5InstrumentRig(kEffectsHearInputs) {}

    // Renders `blocks` blocks of the tone on this thread; answers the left level of the last
    // kAnimatedMeasuredBlocks of them.
    double renderTone(int blocks)
    {
        std::vector<float> measured;
        for (int b = 0; b < blocks; ++b) {
            fillTone(block, nextFrame, kAnimatedToneHz, kAnimatedToneLevel);
            nextFrame += kBlock;
            hostBlock();
            if (b >= blocks - kAnimatedMeasuredBlocks)
                measured.insert(measured.end(), block.outL.begin(), block.outL.end());
        }
        return rmsDb(measured);
    }

    std::int64_t nextFrame = 0; // of the tone
};

} // namespace

// Run under ThreadSanitizer: the editing thread changes Pitch Algorithm (which hands the shifters
// their mode) and runs the timer ticks that idle the reverb, its shifters and its compressor,
// while the audio thread renders blocks of a tone through the adapter. Every block sounds at the
// level the reverb settles to with the algorithm the changes end at, and so does it once they end.
TEST_F(VorZ5AnimatedReverbConcurrencyTest, PitchAlgorithmChangesAndIdleTicksBesideRendering)
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // registers the library kinds
    auto* effect = dynamic_cast<VorZ5Effect<AnimatedReverb>*>(rig.instrument->addEffect("@Z5AnimatedReverb", "anim"));
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->isIdleScheduled());
    effect->setParameter(kAnimatedAdapterFirst + AnimatedReverb::kPitchDepth, 0.5f);
    const float lastAlgorithm = animatedAlgorithm(kAnimatedAdapterTicks - 1);
    effect->setParameter(kAnimatedAdapterFirst + AnimatedReverb::kPitchAlgorithm, lastAlgorithm);
    const double settled = renderTone(kAnimatedSettleBlocks);
    const double toneDb = 20.0 * std::log10(kAnimatedToneLevel / std::sqrt(2.0));
    ASSERT_GT(settled, toneDb - kAnimatedAudibleRangeDb) << "the reverb sounds";
    ASSERT_LT(settled, toneDb + kAnimatedLevelToleranceDb);

    std::atomic<int> rendered { 0 };
    // Per block, written by the audio thread and read once it has ended.
    std::vector<double> leftLevels(kAnimatedAdapterBlocks, kSilenceRmsDb);
    std::vector<double> rightLevels(kAnimatedAdapterBlocks, kSilenceRmsDb);
    const std::int64_t firstFrame = nextFrame;
    std::thread audio([&] {
        StereoBlock local(kBlock);
        for (int i = 0; i < kAnimatedAdapterBlocks; ++i) {
            fillTone(local, firstFrame + static_cast<std::int64_t>(i) * kBlock, kAnimatedToneHz, kAnimatedToneLevel);
            rig.plugin->processReplacing(local.inputs(), local.outputs(), kBlock);
            leftLevels[static_cast<std::size_t>(i)] = rmsDb(local.outL);
            rightLevels[static_cast<std::size_t>(i)] = rmsDb(local.outR);
            rendered.fetch_add(1, std::memory_order_release);
        }
    });
    for (int tick = 0; tick < kAnimatedAdapterTicks; ++tick) {
        // Each change and tick waits for its blocks, so that they fall among all of them.
        if (!waitUntil([&] { return rendered.load(std::memory_order_acquire) >= tick * kAnimatedBlocksPerTick; },
                       "the blocks before a tick"))
            break;
        effect->setParameter(kAnimatedAdapterFirst + AnimatedReverb::kPitchAlgorithm, animatedAlgorithm(tick));
        rig.time.advanceAndTick(std::chrono::milliseconds(100));
    }
    audio.join();
    nextFrame += static_cast<std::int64_t>(kAnimatedAdapterBlocks) * kBlock;
    EXPECT_EQ(rendered.load(), kAnimatedAdapterBlocks);
    EXPECT_EQ(rig.plugin->getFailedBlockCount(), 0u);
    int off = 0;
    int firstOff = -1;
    for (int i = 0; i < kAnimatedAdapterBlocks; ++i) {
        const double left = leftLevels[static_cast<std::size_t>(i)] - settled;
        const double right = rightLevels[static_cast<std::size_t>(i)] - settled;
        if ((std::fabs(left) > kAnimatedLevelToleranceDb || std::fabs(right) > kAnimatedLevelToleranceDb) && off++ == 0)
            firstOff = i;
    }
    EXPECT_EQ(off, 0) << "blocks away from the settled " << settled << " dB, the first " << firstOff << " at "
                      << leftLevels[static_cast<std::size_t>(std::max(firstOff, 0))] << " / "
                      << rightLevels[static_cast<std::size_t>(std::max(firstOff, 0))] << " dB";
    // The last change reaches the module at the next control tick.
    StereoBlock last(kBlock);
    fillTone(last, nextFrame, kAnimatedToneHz, kAnimatedToneLevel);
    nextFrame += kBlock;
    rig.plugin->processReplacing(last.inputs(), last.outputs(), kBlock);
    EXPECT_FLOAT_EQ(effect->getWrappedModule().getParameter(AnimatedReverb::kPitchAlgorithm), lastAlgorithm);
    EXPECT_NEAR(renderTone(kAnimatedRecoverBlocks), settled, kAnimatedLevelToleranceDb);
}
