#include "engine/modules/effects/library/VorZ5Effect.h"

#include "tests/support/HangGuard.h"
#include "tests/support/Z5InstrumentRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

using namespace Felu::Test;

namespace {

class VorZ5EffectConcurrencyTest : public ::testing::Test, protected Z5InstrumentRig {
protected:
    VorZ5EffectConcurrencyTest() : Z5InstrumentRig(kEffectsHearInputs) {}
};

constexpr double kIdleToneHz = 440.0;
constexpr float kIdleToneLevel = 0.5f;

} // namespace

// Run under ThreadSanitizer: the timer's idle call runs beside the blocks, adding no lock of its
// own; the module hands its process what it asks through an atomic, and nothing else meets.
// Every block passes its tone through the module unchanged, and the process takes every request.
TEST_F(VorZ5EffectConcurrencyTest, IdleWorkFromTheTimerAndRenderingDoNotRace)
{
    constexpr int kBlocks = 400;
    constexpr int kTicks = 200;
    constexpr int kBlocksPerTick = kBlocks / kTicks;
    auto* effect = dynamic_cast<IdleZ5Effect*>(rig.instrument->addEffect("@Z5PitchShifter", "idle"));
    ASSERT_NE(effect, nullptr);
    std::atomic<int> rendered { 0 };
    int changed = 0; // blocks whose output was not their input (audio thread, then read after it)
    int firstChanged = -1;
    std::thread audio([&] {
        StereoBlock local(kBlock);
        for (int i = 0; i < kBlocks; ++i) {
            fillTone(local, static_cast<std::int64_t>(i) * kBlock, kIdleToneHz, kIdleToneLevel);
            rig.plugin->processReplacing(local.inputs(), local.outputs(), kBlock);
            if ((local.outL != local.inL || local.outR != local.inR) && changed++ == 0)
                firstChanged = i;
            rendered.fetch_add(1, std::memory_order_release);
        }
    });
    for (int tick = 0; tick < kTicks; ++tick) {
        // Each tick waits for its blocks, so that the ticks fall among all of them.
        if (!waitUntil([&] { return rendered.load(std::memory_order_acquire) >= tick * kBlocksPerTick; },
                       "the blocks before a tick"))
            break;
        rig.time.advanceAndTick(std::chrono::milliseconds(100));
    }
    audio.join();
    EXPECT_EQ(rendered.load(), kBlocks);
    EXPECT_EQ(z5ModuleLog().idles.load(), kTicks);
    EXPECT_EQ(rig.plugin->getFailedBlockCount(), 0u);
    EXPECT_EQ(changed, 0) << "blocks the module did not pass through, the first " << firstChanged;

    // One more block hands the module's process every request the idle calls made.
    fillTone(block, static_cast<std::int64_t>(kBlocks) * kBlock, kIdleToneHz, kIdleToneLevel);
    hostBlock();
    EXPECT_EQ(block.outL, block.inL);
    EXPECT_EQ(effect->getWrappedModule().taken, kTicks);
}
