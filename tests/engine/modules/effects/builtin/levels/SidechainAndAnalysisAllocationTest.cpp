/*
 * Renders the analysis effects, the sidechain pair and the bus send while their parameters move,
 * and fails if rendering allocates memory. One helper does the work for a given tag and processing
 * level, with a new rig for each combination, so that no state carries over. The bus send is also
 * run per voice.
 */
#include "engine/modules/effects/builtin/levels/AnalysisEffects.h"
#include "engine/modules/effects/routing/BusSendEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainCompressorEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainGainEffect.h"
#include "tests/support/EffectAllocationCheck.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;

namespace {

class SidechainAndAnalysisAllocation : public SingletonFixture {};

// Renders `tag` at `level` with every own parameter moving between blocks.
void expectKindRendersWithoutAllocating(const char* tag, int level)
{
    // Names the combination in every failure below, since the same helper serves all of them.
    SCOPED_TRACE(std::string(tag) + " level " + std::to_string(level));
    EffectRig rig(tag);
    rig.start(level);
    // The check runs in a function of its own, where a fatal failure would only leave that
    // function; this wrapper stops the helper as well.
    ASSERT_NO_FATAL_FAILURE(expectRenderingAllocatesNothing(
        rig, level, EffectAllocationRun{ 4, false },
        [&rig](VorPlugin::VorVoice* voice, int block) {
            moveEveryParameter(rig, voice, block);
            // Makes the voice take its settings again, so that path is exercised as well as the
            // moving parameters.
            voice->settingsChanged();
        },
        [](int) {}));
}

} // namespace

TEST_F(SidechainAndAnalysisAllocation, AnalysisEffectsRenderAndPublishWithoutAllocating)
{
    for (const char* tag : { Vor::EnvelopeFollowerEffect::kTag, Vor::RmsEstimationEffect::kTag,
                             Vor::ZeroCrossingExtractorEffect::kTag }) {
        for (int level : { VorPlugin::kGlobalLevel, 2 })
            expectKindRendersWithoutAllocating(tag, level);
    }
}

TEST_F(SidechainAndAnalysisAllocation, SidechainPairAndBusSendRenderWithoutAllocating)
{
    for (const char* tag : { Vor::SidechainCompressorEffect::kTag, Vor::SidechainGainEffect::kTag })
        for (int level : { VorPlugin::kGlobalLevel, 2 })
            expectKindRendersWithoutAllocating(tag, level);
    for (int level : { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel, 2 })
        expectKindRendersWithoutAllocating(Vor::BusSendEffect::kTag, level);
}
