#pragma once
// The allocation check shared by the effect and filter tests: an effect rig's voices take
// per-block calls and every block renders in spans with the counting allocator armed; at the
// per-voice level a second note voice then starts and renders. Test thread only.

#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace Felu::Test {

struct EffectAllocationRun {
    static constexpr int kFrames = 1024;
    static constexpr int kSpan = 128;

    int blocks = 4;
    bool secondNoteVoice = true; // at the per-voice level, start and render a second note voice
};

// Moves every parameter from dry/wet on of `voice` to a value in 0..1 that differs per index and
// per block: the usual per-voice call of the checks below.
inline void moveEveryParameter(EffectRig& rig, VorPlugin::VorVoice* voice, int block)
{
    constexpr int kSteps = 5;
    for (int index = VorEffect::kDryWetParameter; index < rig.effect->getNumParameters(); ++index)
        voice->setModulationValue(index, static_cast<float>((block + index) % kSteps) / static_cast<float>(kSteps - 1));
}

// `perVoice(voice, block)` runs for each active voice and `perBlock(block)` once before each block
// renders; `secondVoice(voice)` prepares the second note voice (nullptr: rendered as started).
// Call it inside ASSERT_NO_FATAL_FAILURE.
template <typename PerVoice, typename PerBlock, typename SecondVoice = std::nullptr_t>
void expectRenderingAllocatesNothing(EffectRig& rig, int level, EffectAllocationRun run, PerVoice perVoice,
                                     PerBlock perBlock, SecondVoice secondVoice = nullptr)
{
    constexpr int kFrames = EffectAllocationRun::kFrames;
    constexpr int kSpan = EffectAllocationRun::kSpan;
    const std::vector<VorPlugin::VorVoice*> voices = rig.activeVoices();
    ASSERT_FALSE(voices.empty());
    std::vector<float> left(kFrames, -0.4f), right(kFrames, 0.7f);
    float* channels[2] = { left.data(), right.data() };

    CountingAllocator::Scope scope;
    ASSERT_TRUE(CountingAllocator::armed());
    for (int block = 0; block < run.blocks; ++block) {
        for (VorPlugin::VorVoice* voice : voices)
            perVoice(voice, block);
        perBlock(block);
        rig.render(channels, kFrames, kSpan);
    }
    if (run.secondNoteVoice && level == VorPlugin::kPerVoiceLevel) {
        Vudarar::IVoice* second = rig.effect->startVoice(EffectRig::kNote + 1, EffectRig::kVelocity, 0, nullptr);
        ASSERT_NE(second, nullptr);
        if constexpr (!std::is_same_v<SecondVoice, std::nullptr_t>)
            secondVoice(second);
        static_cast<VorPlugin::VorVoice*>(second)->render(channels, channels, 0, kSpan);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

// Starts the module at the per-voice level with no voice and calls `prepare()`; then, with the
// counting allocator armed, eight times takes a note voice, triggers and renders it, calls
// `afterRender(voice, channels)` and hands it back. Call it inside ASSERT_NO_FATAL_FAILURE.
template <typename Prepare, typename AfterRender>
void expectPerVoiceStartsAllocateNothing(EffectRig& rig, Prepare prepare, AfterRender afterRender)
{
    constexpr int kSpan = EffectAllocationRun::kSpan;
    constexpr int kRounds = 8;
    constexpr int kFirstNote = 48;
    rig.effect->start();
    rig.effect->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
    rig.effect->restartVoices(false, false);
    std::vector<float> left(kSpan, 0.3f), right(kSpan, -0.2f);
    float* channels[2] = { left.data(), right.data() };
    prepare();

    CountingAllocator::Scope scope;
    for (int round = 0; round < kRounds; ++round) {
        auto* voice = static_cast<VorPlugin::VorVoice*>(rig.effect->startVoice(
            static_cast<std::uint8_t>(kFirstNote + round), EffectRig::kVelocity, 0, nullptr));
        ASSERT_NE(voice, nullptr);
        voice->trigger();
        voice->render(channels, channels, 0, kSpan);
        afterRender(voice, channels);
        rig.effect->stopVoiceOf(voice);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

} // namespace Felu::Test
