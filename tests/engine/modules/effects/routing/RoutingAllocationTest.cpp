// The FX group, the mid/side processor and the crossovers render, start voices with their
// children, change the soloed band and fade the bypass without allocating.

#include "engine/modules/effects/routing/CrossoverEffects.h"
#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "engine/modules/effects/routing/MidSideProcessorEffect.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectAllocationCheck.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class RoutingAllocation : public SingletonFixture {};

namespace RoutingAllocationTestHelpers {
// A block of 1024 frames is a whole number of spans, 1024 / 128 = 8, so no partial span is left at
// its end.
constexpr int kFrames = 1024;
constexpr int kSpan = 128;
} // namespace RoutingAllocationTestHelpers

// Both parameterless sweeps below walk this list, so a tag added here is covered by the render
// test and the voice-start test alike, provided fill() can populate its module.
const char* const kTags[] = { ParallelEffectChain::kTag, Vor::MidSideProcessorEffect::kTag,
                              Vor::Crossover2BandsEffect::kTag, Vor::Crossover3BandsEffect::kTag,
                              Vor::Crossover4BandsEffect::kTag };

// Two gains in a group; one gain in every band of a module that owns groups.
void fill(VorEffect* effect)
{
    // Band owners are recognised first and get one gain per band. Anything else has to be a
    // ParallelEffectChain, or the assertion further down fails. The function returns void because
    // the ASSERT macros leave it with a plain return.
    if (auto* owner = dynamic_cast<Vor::BandGroupsEffect*>(effect)) {
        for (int band = 0; band < owner->getNumBands(); ++band)
            ASSERT_NE(owner->getBand(band)->addEffect(Vor::GainEffect::kTag, ""), nullptr);
        return;
    }
    auto* chain = dynamic_cast<ParallelEffectChain*>(effect);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->addEffect(Vor::GainEffect::kTag, ""), nullptr);
    ASSERT_NE(chain->addEffect(Vor::GainEffect::kTag, ""), nullptr);
}

} // namespace

TEST_F(RoutingAllocation, RenderingParameterAndSoloChangesAllocateNothing)
{
    for (const char* tag : kTags) {
        // Each tag gets a fresh rig per level, so no voices or parameter values carry over from
        // the per-voice run to the global one.
        for (int level : { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel }) {
            SCOPED_TRACE(std::string(tag) + " level " + std::to_string(level));
            EffectRig rig(tag);
            fill(rig.effect.get());
            rig.start(level);
            ASSERT_NO_FATAL_FAILURE(expectRenderingAllocatesNothing(
                rig, level, EffectAllocationRun{ 6, false },
                [&rig](VorPlugin::VorVoice* voice, int block) {
                    // Starts at dry/wet, leaving the lower indexes, bypass among them, alone. The
                    // values step through 0, 0.25, 0.5, 0.75 and 1: index 3 gets 0 in block 2 and
                    // 0.25 in block 3, so every parameter changes from one block to the next.
                    for (int index = VorEffect::kDryWetParameter; index < rig.effect->getNumParameters(); ++index)
                        voice->setParameter(index, static_cast<float>((block + index) % 5) / 4.0f);
                },
                [](int) {}));
        }
    }
}

TEST_F(RoutingAllocation, PerVoiceStartsWithChildVoicesAllocateNothing)
{
    for (const char* tag : kTags) {
        SCOPED_TRACE(tag);
        EffectRig rig(tag);
        // The children have to be in place before the voices start, otherwise the starts would
        // have no child voices to bring along.
        fill(rig.effect.get());
        ASSERT_NO_FATAL_FAILURE(
            expectPerVoiceStartsAllocateNothing(rig, [] {}, [](VorPlugin::VorVoice*, float**) {}));
    }
}

TEST_F(RoutingAllocation, ABypassFadeOfAGroupAllocatesNothing)
{
    EffectRig rig(ParallelEffectChain::kTag);
    fill(rig.effect.get());
    rig.start();
    std::vector<float> left(RoutingAllocationTestHelpers::kFrames, 0.3f), right(RoutingAllocationTestHelpers::kFrames, -0.2f);
    float* channels[2] = { left.data(), right.data() };
    rig.set(VorEffect::kBypassParameter, 0.0f);
    // Proves that the parameter change really began a fade. Without this the count below could be
    // zero simply because no fade was rendered.
    ASSERT_TRUE(static_cast<VorEffect*>(rig.effect.get())->getBypassFade().isRunning());

    // Counting begins only after the buffers, the gains and the started rig exist, since building
    // those may allocate. The loop then renders 12 * 1024 = 12288 frames in place.
    CountingAllocator::Scope scope;
    for (int block = 0; block < 12; ++block)
        rig.render(channels, RoutingAllocationTestHelpers::kFrames, RoutingAllocationTestHelpers::kSpan);
    EXPECT_EQ(scope.allocations(), 0u);
}
