#include "engine/modules/effects/library/VorZ5Effect.h"

#include "tests/support/Z5InstrumentRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Felu::Test;

namespace {

class VorZ5EffectConcurrencyTest : public ::testing::Test, protected Z5InstrumentRig {};

} // namespace

// Run under ThreadSanitizer: the timer's idle call runs beside the blocks, adding no lock of its
// own; the module hands its process what it asks through an atomic, and nothing else meets.
TEST_F(VorZ5EffectConcurrencyTest, IdleWorkFromTheTimerAndRenderingDoNotRace)
{
    constexpr int kBlocks = 400;
    constexpr int kTicks = 200;
    rig.instrument->addEffect("@Z5PitchShifter", "idle");
    std::atomic<int> rendered { 0 };
    std::thread audio([&] {
        StereoBlock local(kBlock);
        for (int i = 0; i < kBlocks; ++i) {
            rig.plugin->processReplacing(local.inputs(), local.outputs(), kBlock);
            rendered.fetch_add(1, std::memory_order_release);
        }
    });
    for (int tick = 0; tick < kTicks; ++tick)
        rig.time.advanceAndTick(std::chrono::milliseconds(100));
    audio.join();
    EXPECT_EQ(rendered.load(), kBlocks);
    EXPECT_EQ(z5ModuleLog().idles.load(), kTicks);
    EXPECT_EQ(rig.plugin->getFailedBlockCount(), 0u);
}
