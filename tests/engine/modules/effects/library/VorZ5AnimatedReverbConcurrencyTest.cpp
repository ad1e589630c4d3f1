#include "dsp/effects/reverbs/AnimatedReverb.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/modules/effects/library/VorZ5Effect.h"

#include "framework/threading/Executionner.h"
#include "tests/support/Z5InstrumentRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Felu::Test;
using Ysk::Z5M::AnimatedReverb;

namespace {

constexpr int kAnimatedAdapterFirst = 5; // the module's own parameters follow the adapter's five
constexpr int kAnimatedAdapterBlocks = 300;
constexpr int kAnimatedAdapterTicks = 150;

class VorZ5AnimatedReverbConcurrencyTest : public ::testing::Test, protected Z5InstrumentRig {};

} // namespace

// Run under ThreadSanitizer: the editing thread changes Pitch Algorithm (which hands the shifters
// their mode) and runs the timer ticks that idle the reverb, its shifters and its compressor,
// while the audio thread renders blocks through the adapter.
TEST_F(VorZ5AnimatedReverbConcurrencyTest, PitchAlgorithmChangesAndIdleTicksBesideRendering)
{
    Vudarar::Executionner<Vor::PluginFactory>::getInstance(); // registers the library kinds
    auto* effect = dynamic_cast<VorZ5Effect<AnimatedReverb>*>(rig.instrument->addEffect("@Z5AnimatedReverb", "anim"));
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(effect->isIdleScheduled());
    effect->setParameter(kAnimatedAdapterFirst + AnimatedReverb::kPitchDepth, 0.5f);
    std::atomic<int> rendered { 0 };
    std::thread audio([&] {
        StereoBlock local(kBlock);
        for (int i = 0; i < kAnimatedAdapterBlocks; ++i) {
            rig.plugin->processReplacing(local.inputs(), local.outputs(), kBlock);
            rendered.fetch_add(1, std::memory_order_release);
        }
    });
    for (int tick = 0; tick < kAnimatedAdapterTicks; ++tick) {
        effect->setParameter(kAnimatedAdapterFirst + AnimatedReverb::kPitchAlgorithm, static_cast<float>(tick % 6) / 5.0f);
        rig.time.advanceAndTick(std::chrono::milliseconds(100));
    }
    audio.join();
    EXPECT_EQ(rendered.load(), kAnimatedAdapterBlocks);
    EXPECT_EQ(rig.plugin->getFailedBlockCount(), 0u);
    // The last change reaches the module at the next control tick.
    StereoBlock last(kBlock);
    rig.plugin->processReplacing(last.inputs(), last.outputs(), kBlock);
    EXPECT_FLOAT_EQ(effect->getWrappedModule().getParameter(AnimatedReverb::kPitchAlgorithm),
                    static_cast<float>((kAnimatedAdapterTicks - 1) % 6) / 5.0f);
}
