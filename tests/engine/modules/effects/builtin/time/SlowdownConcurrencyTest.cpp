#include "engine/modules/effects/builtin/time/SlowdownEffect.h"

#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

using namespace Felu::Test;
using Vor::SlowdownEffect;

namespace {

class SlowdownConcurrencyTest : public SingletonFixture {};

} // namespace

// Voices engaged at their lowest speed take chunks block after block while the pool's worker
// silences what comes back and adds spares; between blocks the audio side waits for the worker
// as much time as a real-time block would give it. No chunk is ever short, every chunk held is
// accounted for, and once the engagement ends everything is back in the pool.
TEST_F(SlowdownConcurrencyTest, ChunksFlowBetweenEngagedVoicesAndThePoolWorker)
{
    constexpr int kVoices = 8;
    constexpr int kBlock = 512;
    constexpr int kBlocks = 400;
    EffectRig rig(SlowdownEffect::kTag);
    ASSERT_TRUE(rig.setSettings(R"({"maxLengthSeconds": 2})"));
    rig.effect->setParameter(SlowdownEffect::kSpeed, 0.0f);
    rig.effect->setParameter(SlowdownEffect::kEngaged, 1.0f);
    rig.effect->start();
    rig.effect->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    rig.effect->restartVoices(false, false);
    for (int note = 0; note < kVoices; ++note) {
        auto* voice = static_cast<VorPlugin::VorVoice*>(
            rig.effect->startVoice(static_cast<std::uint8_t>(60 + note), 100, 0, nullptr));
        ASSERT_NE(voice, nullptr);
        voice->trigger();
    }
    rig.effect->processControlRate();
    const auto& pool = static_cast<SlowdownEffect*>(rig.effect.get())->getChunkPool();
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = { left.data(), right.data() };
    for (int block = 0; block < kBlocks; ++block) {
        // Speeds change now and then, so chunks also go back while others are taken.
        if (block % 50 == 25)
            rig.effect->setParameter(SlowdownEffect::kSpeed, static_cast<float>(block % 100) / 100.0f);
        rig.effect->processControlRate();
        rig.effect->forEachActiveVoice([&](VorPlugin::VorVoice* voice) {
            for (int i = 0; i < kBlock; ++i)
                left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = 0.001f * static_cast<float>(i);
            voice->render(channels, channels, 0, kBlock);
        });
        pool->settle();
    }
    EXPECT_EQ(pool->getShortfalls(), 0u);
    std::size_t inRings = 0;
    rig.effect->forEachActiveVoice([&inRings](VorPlugin::VorVoice* voice) {
        inRings += static_cast<SlowdownEffect::Voice*>(voice)->getChunksInRings();
    });
    EXPECT_GT(inRings, 0u);

    rig.effect->setParameter(SlowdownEffect::kEngaged, 0.0f);
    rig.effect->processControlRate();
    rig.effect->forEachActiveVoice(
        [&](VorPlugin::VorVoice* voice) { voice->render(channels, channels, 0, kBlock); });
    pool->settle();
    std::size_t voices = 0;
    std::size_t heldByVoices = 0;
    rig.effect->forEachVoice([&](VorPlugin::VorVoice* voice) {
        ++voices;
        const auto* slowdownVoice = static_cast<SlowdownEffect::Voice*>(voice);
        EXPECT_EQ(slowdownVoice->getChunksInRings(), 0u);
        heldByVoices += slowdownVoice->getMemoryBytes() >= Vor::RingChunkPool::kChunkBytes ? 1 : 0;
    });
    EXPECT_EQ(pool->getChunksHeld(), pool->getSpareCount() + heldByVoices);
    EXPECT_GT(voices, 0u);
}
