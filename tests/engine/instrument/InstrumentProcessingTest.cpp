/*
 * Runs an instrument block by block with test modules whose output is predictable, and checks both
 * the samples and the order of calls the modules receive. A block is cut into spans at control
 * ticks and at scheduled player events; layers render into the mix, effects process it, and the
 * output gains and the wet mix finish it. Tests usually add modules, call settleGains so that no
 * gain is still gliding, clear the shared call log, and then process the block they measure. The
 * rig's usual control period is 128 samples, which many of the expected call counts rest on.
 */
#include "engine/instrument/VorInstrument.h"

#include "tests/support/InstrumentRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Felu::Test::InstrumentCall;
using Felu::Test::InstrumentCallLog;
using Felu::Test::InstrumentRig;
using Felu::Test::InstrumentTestEffect;
using Felu::Test::InstrumentTestLayer;
using Felu::Test::InstrumentTestPlayer;
using Felu::Test::StereoBlock;

// Both flags are set so that the layer counts as active before its first render and stays so
// afterwards; otherwise the idle-layer rules could skip it in a later block. Level is the constant
// sample value it puts out.
InstrumentTestLayer* addSoundingLayer(InstrumentRig& rig, const std::string& uid, float level = 1.0f)
{
    InstrumentTestLayer* layer = rig.addLayer(uid);
    layer->active = true;
    layer->activeAfterRender = true;
    layer->level = level;
    return layer;
}

// Counts render calls since the log was last cleared. A layer renders once per span, so a
// 512-sample block at a period of 128 gives 4.
int rendersOf(const std::string& name) { return InstrumentCallLog::get().countOf(name, InstrumentCall::Render); }

// ---- Preset-change silence and de-click ----------------------------------------------

TEST(InstrumentBlockEntry, APresetChangeSilencesTheFirstFourBlocksAndRendersTheFifth)
{
    // The delay of 50 ms at 48000 Hz is 2400 samples. Four blocks of 512 use up 2048 of them,
    // which leaves the 352 checked below.
    InstrumentRig rig(R"({"savePresetsAsParameters":true,"silentDelayMsAfterPresetChanges":50})", 48000.0f);
    addSoundingLayer(rig, "layer");
    rig.settleGains();
    StereoBlock block(512);
    // One sounding block comes first, so that the last output sample is 1.0 and the tail after the
    // preset change has a known start.
    rig.process(block);
    ASSERT_FLOAT_EQ(block.outL.back(), 1.0f);
    InstrumentCallLog::get().clear();

    rig.instrument->notePresetChange();
    for (int silent = 0; silent < 4; ++silent) {
        rig.process(block);
        EXPECT_EQ(rendersOf("layer"), 0) << silent;
        // Only the de-click tail of the last sample: 1.0 decaying by 0.98 per sample.
        if (silent == 0) {
            EXPECT_FLOAT_EQ(block.outL[0], 1.0f);
            EXPECT_FLOAT_EQ(block.outL[1], 0.98f);
        }
    }
    // The voices are killed once for the whole silence, not once per silent block.
    EXPECT_EQ(InstrumentCallLog::get().countOf("layer", InstrumentCall::KillVoices), 1);
    EXPECT_EQ(rig.instrument->silentSamples(), 352);
    // The remaining 352 samples are fewer than a block, so this block is not silenced. It renders
    // in full from its first sample and the counter drops to 0.
    rig.process(block);
    EXPECT_EQ(rendersOf("layer"), 4);
    EXPECT_EQ(rig.instrument->silentSamples(), 0);
    // Exactly 1.0 also shows that nothing of the de-click tail is left to add to the layer; it ran
    // out during the silent blocks.
    EXPECT_FLOAT_EQ(block.outL[0], 1.0f);
}

TEST(InstrumentBlockEntry, WithoutParameterPresetsAPresetChangeSilencesNothing)
{
    InstrumentRig rig(R"({"silentDelayMsAfterPresetChanges":50})", 48000.0f);
    addSoundingLayer(rig, "layer");
    rig.settleGains();
    StereoBlock block(512);
    rig.process(block);
    InstrumentCallLog::get().clear();
    // The delay is configured here too, but without savePresetsAsParameters it has no effect: the
    // next block renders all four spans and no voice is killed.
    rig.instrument->notePresetChange();
    rig.process(block);
    EXPECT_EQ(rendersOf("layer"), 4);
    EXPECT_EQ(InstrumentCallLog::get().countOf("layer", InstrumentCall::KillVoices), 0);
    EXPECT_FLOAT_EQ(block.outL[0], 1.0f);
}

TEST(InstrumentBlockEntry, TheDeclickTailDecaysByTwoPercentAndEndsAfterFourHundredFiftySixSamples)
{
    InstrumentRig rig;
    rig.settleGains();
    // The tail is seeded directly, with opposite signs, so that a mix-up of the channels would
    // show. Nothing else sounds, so the block holds the tail alone: 1, 0.98, 0.9604 and so on.
    rig.instrument->tail()[0] = 1.0f;
    rig.instrument->tail()[1] = -1.0f;
    StereoBlock block(8);
    rig.process(block);
    EXPECT_FLOAT_EQ(block.outL[0], 1.0f);
    EXPECT_FLOAT_EQ(block.outL[1], 0.98f);
    EXPECT_FLOAT_EQ(block.outL[2], 0.9604f);
    EXPECT_FLOAT_EQ(block.outR[2], -0.9604f);
    // With the block above, this makes 56 blocks of 8, or 448 samples. By then 0.98 to the 448th
    // power is about 0.000117; after 456 samples it is about 0.0000998, and the tail has been set
    // to exactly zero.
    for (int i = 1; i < 56; ++i)
        rig.process(block);
    EXPECT_NE(rig.instrument->tail()[0], 0.0f) << "after 448 samples";
    rig.process(block);
    EXPECT_EQ(rig.instrument->tail()[0], 0.0f) << "after 456 samples";
    EXPECT_EQ(rig.instrument->tail()[1], 0.0f);
    // A further block shows that the tail stays ended and adds nothing to the output.
    rig.process(block);
    EXPECT_EQ(block.outL[0], 0.0f);
}

TEST(InstrumentSanitized, ANonFiniteTailOrLastOutputBecomesSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    InstrumentRig rig(R"({"savePresetsAsParameters":true})");
    // Not-a-number and infinity stay non-finite when multiplied by 0.98, so decay alone could
    // never end such a tail. It has to be replaced by zero before it reaches the output.
    rig.instrument->tail()[0] = nan;
    rig.instrument->tail()[1] = std::numeric_limits<float>::infinity();
    StereoBlock block(64);
    rig.process(block);
    EXPECT_EQ(block.outL[0], 0.0f);
    EXPECT_EQ(block.outR[0], 0.0f);
    EXPECT_EQ(rig.instrument->tail()[0], 0.0f);

    // The layer now puts out not-a-number itself. The remembered last output must still be 0,
    // since a later preset change starts its de-click tail from that value.
    InstrumentTestLayer* layer = addSoundingLayer(rig, "layer", nan);
    rig.settleGains();
    rig.process(block);
    EXPECT_EQ(rig.instrument->last()[0], 0.0f);
    // With the level back at 0 the layer adds no bad samples of its own, so a non-finite sample in
    // the next block could only come from remembered state.
    layer->level = 0.0f;
    rig.instrument->notePresetChange();
    rig.process(block);
    for (float sample : block.outL)
        EXPECT_TRUE(std::isfinite(sample));
}

TEST(InstrumentBlockEntry, SuspendedBlocksLeaveTheOutputsClearedAndNest)
{
    InstrumentRig rig;
    addSoundingLayer(rig, "layer");
    rig.settleGains();
    StereoBlock block(64);
    // Two different values tell the states apart: the tail of 0.25 must be heard during
    // suspension, while the remembered last output of 0.5 must stay as it is.
    rig.instrument->last()[0] = 0.5f;
    rig.instrument->tail()[0] = 0.25f;

    // Suspensions are counted. After two of them one resume is not enough, and rendering starts
    // again only with the second.
    rig.instrument->suspendProcessing();
    rig.instrument->suspendProcessing();
    rig.process(block);
    EXPECT_FLOAT_EQ(block.outL[0], 0.25f) << "the tail only";
    EXPECT_EQ(rendersOf("layer"), 0);
    EXPECT_EQ(rig.instrument->last()[0], 0.5f);

    rig.instrument->resumeProcessing();
    rig.process(block);
    EXPECT_EQ(rendersOf("layer"), 0);
    rig.instrument->resumeProcessing();
    rig.process(block);
    EXPECT_EQ(rendersOf("layer"), 1);
    // The first block that renders again overwrites the remembered output, which the suspended
    // blocks had left alone.
    EXPECT_NE(rig.instrument->last()[0], 0.5f);
}

// A host's reset carried out by a block is admitted as a block is: while a rebuild suspends
// processing it is refused and touches no module (nor runs the host's own step); once the
// suspension ends the same call suspends, runs the step, then resumes every module.
TEST(InstrumentBlockEntry, AResetInABlockIsRefusedWhileProcessingIsSuspended)
{
    InstrumentRig rig;
    rig.instrument->addEffect("@ITestFx", "fx");
    int steps = 0;
    // The lambda captures nothing, so it can serve as a plain function pointer. It reaches the
    // counter through the context pointer handed over with it.
    const auto countStep = [](void* context) { ++*static_cast<int*>(context); };
    InstrumentCallLog::get().clear();

    rig.instrument->suspendProcessing();
    EXPECT_FALSE(rig.instrument->resetInBlock(countStep, &steps));
    rig.instrument->resumeProcessing();
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(InstrumentCallLog::get().countOf("fx", InstrumentCall::Suspend), 0);
    EXPECT_EQ(InstrumentCallLog::get().countOf("fx", InstrumentCall::Resume), 0);

    // The refused call was not queued for later: the step count is 1 after this call, not 2, and
    // the effect sees one suspend and one resume.
    EXPECT_TRUE(rig.instrument->resetInBlock(countStep, &steps));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(InstrumentCallLog::get().countOf("fx", InstrumentCall::Suspend), 1);
    EXPECT_EQ(InstrumentCallLog::get().countOf("fx", InstrumentCall::Resume), 1);
}

// ---- Layers and inputs ---------------------------------------------------------------

TEST(InstrumentSanitized, WithoutLayersAnEffectPluginPassesItsInputThroughItsEffects)
{
    // With isSynth false the instrument acts as an effect plugin, and without layers its input
    // feeds the effect chain. The gain of 2 turns 0.25 into 0.5 and -0.5 into -1.
    InstrumentRig rig(R"({"isSynth":false})");
    auto* effect = static_cast<InstrumentTestEffect*>(rig.instrument->addEffect("@ITestFx", "fx"));
    effect->gain = 2.0f;
    rig.settleGains();
    StereoBlock block(128);
    block.fillInputs(0.25f, -0.5f);
    rig.process(block);
    EXPECT_FLOAT_EQ(block.outL[5], 0.5f);
    EXPECT_FLOAT_EQ(block.outR[5], -1.0f);
    // Missing inputs count as silence.
    rig.process(block, false);
    // The block's own input buffers still hold 0.25 and -0.5, so a zero here shows that they were
    // not passed on.
    EXPECT_EQ(block.outL[5], 0.0f);
}

TEST(InstrumentRendering, WithoutLayersAnInstrumentIsSilentAndSaysSo)
{
    InstrumentRig rig;
    rig.settleGains();
    StereoBlock block(256);
    // The inputs are filled to show that an instrument, unlike an effect plugin, does not let them
    // through when it has no layers.
    block.fillInputs(0.5f, 0.5f);
    rig.process(block);
    for (float sample : block.outL)
        EXPECT_EQ(sample, 0.0f);
    EXPECT_TRUE(rig.instrument->isSilent());
    addSoundingLayer(rig, "layer");
    rig.process(block);
    EXPECT_FALSE(rig.instrument->isSilent());
}

TEST(InstrumentSanitized, CopiesMissingInputsAsSilenceBeforeProcessing)
{
    InstrumentRig rig(R"({"isSynth":false,"copyInputsToOutputsBeforeProcessing":true})");
    rig.settleGains();
    StereoBlock block(64);
    // Left in place, this tail would put about 0.47 at sample 3. The expected 0 shows that copying
    // the missing input as silence replaces what the output held, and does not just add to it.
    rig.instrument->tail()[0] = 0.5f;
    rig.process(block, false);
    EXPECT_EQ(block.outL[3], 0.0f);
    block.fillInputs(0.125f, 0.125f);
    rig.process(block);
    EXPECT_FLOAT_EQ(block.outL[3], 0.125f);
}

TEST(InstrumentRendering, LayerRulesDecideWhatIsRenderedAndMixed)
{
    // The first two flags are the instrument's rules, the next ones the layer's state, and the
    // last two the expected result. Rendered and output are separate because a layer can render
    // without being mixed.
    struct Case {
        const char* what;
        bool dontRenderBypassed;
        bool dontRenderIdle;
        bool bypassed;
        bool active;
        bool keptAlive;
        bool doNotMix;
        bool off;
        bool otherSoloed;
        bool rendered;
        float output;
    };
    // The bypass rule also governs layers silenced by another layer's solo, and with it switched
    // off both kinds render and are heard. Being kept alive rescues an idle layer from the idle
    // rule. Being off wins over everything: that row turns both rules off and sets keptAlive, yet
    // nothing renders.
    const Case cases[] = {
        { "plain", true, true, false, true, false, false, false, false, true, 1.0f },
        { "bypassed, rendered anyway", false, true, true, true, false, false, false, false, true, 1.0f },
        { "bypassed, skipped", true, true, true, true, false, false, false, false, false, 0.0f },
        { "unsoloed, skipped", true, true, false, true, false, false, false, true, false, 0.0f },
        { "unsoloed, rendered anyway", false, true, false, true, false, false, false, true, true, 1.0f },
        { "idle, skipped", true, true, false, false, false, false, false, false, false, 0.0f },
        { "idle, rendered anyway", true, false, false, false, false, false, false, false, true, 1.0f },
        { "idle, kept alive", true, true, false, false, true, false, false, false, true, 1.0f },
        { "not mixed", true, true, false, true, false, true, false, false, true, 0.0f },
        { "off", false, false, false, true, true, false, true, false, false, 0.0f },
    };
    for (const auto& c : cases) {
        // Exclusive solo is turned off because it would pick out the soloed layer by itself, and
        // the unsoloed rows could then not reach the bypass rule.
        InstrumentRig rig(R"({"exclusiveLayerSolo":false})");
        rig.instrument->ruleDontRenderBypassed() = c.dontRenderBypassed;
        rig.instrument->ruleDontRenderIdle() = c.dontRenderIdle;
        InstrumentTestLayer* layer = rig.addLayer("layer");
        layer->active = c.active;
        layer->activeAfterRender = c.active;
        layer->keptAlive = c.keptAlive;
        layer->doNotMix = c.doNotMix;
        layer->off = c.off;
        // The parameter reads the other way round from its name: 0 bypasses the layer.
        if (c.bypassed)
            layer->setParameter(VorPlugin::kBypassParameter, 0.0f);
        if (c.otherSoloed) {
            InstrumentTestLayer* soloed = rig.addLayer("soloed");
            // The soloed layer puts out zeros, so whatever is heard still comes from the layer
            // under test.
            soloed->level = 0.0f;
            soloed->setSolo(true);
        }
        rig.settleGains();
        StereoBlock block(128);
        InstrumentCallLog::get().clear();
        rig.process(block);
        EXPECT_EQ(rendersOf("layer"), c.rendered ? 1 : 0) << c.what;
        EXPECT_FLOAT_EQ(block.outL[10], c.output) << c.what;
    }
}

TEST(InstrumentRendering, ADisabledExclusiveSoloLayerRendersNothingAndAnEffectPluginPassesItsInput)
{
    // Exclusive solo is left at its default here. The levels 0.75 and 0.5 and the input of 0.125
    // all differ, so the output value tells which source was heard.
    InstrumentRig rig(R"({"isSynth":false})");
    addSoundingLayer(rig, "other", 0.75f);
    InstrumentTestLayer* solo = addSoundingLayer(rig, "solo", 0.5f);
    solo->setSolo(true);
    ASSERT_EQ(rig.instrument->getSoloLayer(), solo);
    rig.settleGains();
    StereoBlock block(128);
    block.fillInputs(0.125f, 0.125f);
    rig.process(block);
    EXPECT_FLOAT_EQ(block.outL[0], 0.5f);
    EXPECT_EQ(rendersOf("other"), 0);

    // Switching the solo layer off does not hand the output back to the other layer. The solo
    // keeps its exclusive place, no layer renders, and the input of 0.125 passes instead.
    solo->off = true;
    InstrumentCallLog::get().clear();
    rig.process(block);
    EXPECT_EQ(rendersOf("solo"), 0);
    EXPECT_EQ(rendersOf("other"), 0);
    EXPECT_FLOAT_EQ(block.outL[0], 0.125f);
}

TEST(InstrumentRendering, LayersReadTheirSpanOfTheInputs)
{
    InstrumentRig rig(R"({"isSynth":false})");
    InstrumentTestLayer* layer = addSoundingLayer(rig, "layer");
    layer->passInputs = true;
    rig.settleGains();
    StereoBlock block(256);
    // The input is a ramp that holds its own index. The block has two spans, so a layer handed the
    // start of the input for its second span would put out 0 at sample 128 instead of 128.
    for (int i = 0; i < 256; ++i)
        block.inL[static_cast<std::size_t>(i)] = block.inR[static_cast<std::size_t>(i)] = static_cast<float>(i);
    rig.process(block);
    for (int i : { 0, 100, 128, 200, 255 })
        EXPECT_FLOAT_EQ(block.outL[static_cast<std::size_t>(i)], static_cast<float>(i)) << i;
}

TEST(InstrumentSanitized, SpansLongerThanTheScratchBuffersRenderInPieces)
{
    InstrumentRig rig;
    // A control rate of 0 means that no tick cuts the block, so the size of the scratch buffers
    // alone limits a span. The instrument is started again afterwards, and the assertion below
    // checks that the buffers have the unclocked size.
    rig.project->controlRate = 0;
    rig.instrument->start();
    addSoundingLayer(rig, "layer", 0.5f);
    rig.settleGains();
    ASSERT_EQ(rig.instrument->layerScratchBuffers().getBlockSize(), VorInstrument::kUnclockedSpanLimit);
    StereoBlock block(1000);
    InstrumentCallLog::get().clear();
    rig.process(block);
    std::vector<int> lengths;
    for (const auto& entry : InstrumentCallLog::get().entriesOf(InstrumentCall::Render))
        lengths.push_back(entry.value);
    // 1000 samples give three full pieces of 256 and a rest of 232. The constant 0.5 checked next
    // shows that no piece is left out or mixed twice.
    EXPECT_EQ(lengths, (std::vector<int> { 256, 256, 256, 232 }));
    for (float sample : block.outL)
        ASSERT_FLOAT_EQ(sample, 0.5f);
}

TEST(InstrumentRendering, BypassedEffectsAreSkippedUnlessTheyProcessWhileBypassed)
{
    InstrumentRig rig(R"({"isSynth":false})");
    auto* plain = static_cast<InstrumentTestEffect*>(rig.instrument->addEffect("@ITestFx", "plain"));
    // This effect type takes part while bypassed. It gets a ForwardBypassed call in place of a
    // render, whereas the plain effect gets no call at all.
    auto* forwarding = static_cast<InstrumentTestEffect*>(rig.instrument->addEffect("@ITestFx400", "forwarding"));
    plain->setParameter(VorPlugin::kBypassParameter, 0.0f);
    forwarding->setParameter(VorPlugin::kBypassParameter, 0.0f);
    // If either gain were applied, the input of 0.5 would come out as 1.5, so the unchanged 0.5
    // shows that both effects left the signal alone.
    plain->gain = forwarding->gain = 3.0f;
    rig.settleGains();
    StereoBlock block(128);
    block.fillInputs(0.5f, 0.5f);
    InstrumentCallLog::get().clear();
    rig.process(block);
    EXPECT_FLOAT_EQ(block.outL[0], 0.5f);
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::RenderReplacing).size(), 0u);
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::ForwardBypassed), (std::vector<std::string> { "forwarding" }));
}

// ---- Output stage --------------------------------------------------------------------

TEST(InstrumentOutputStage, WetMixesTheProcessedSignalWithTheInput)
{
    // Without the option, Wet crossfades: 0.75 of the input plus 0.25 of the processed signal
    // gives 0.75 + 0.75 = 1.5. With dryWetIsMixLevel the input stays at full level and Wet scales
    // just the processed signal, which gives 1 + 0.75 = 1.75.
    struct Case {
        const char* description;
        float expected;
    };
    // Input 1.0, processed 3.0, Wet 0.25.
    const Case cases[] = { { R"({"isSynth":false})", 0.75f * 1.0f + 0.25f * 3.0f },
                           { R"({"isSynth":false,"dryWetIsMixLevel":true})", 0.25f * 3.0f + 1.0f } };
    for (const auto& c : cases) {
        InstrumentRig rig(c.description);
        static_cast<InstrumentTestEffect*>(rig.instrument->addEffect("@ITestFx", "fx"))->gain = 3.0f;
        rig.instrument->applyParameter(VorInstrument::kWetParameter, 0.25f);
        // The glide state is set by hand to the target, so that the whole block plays at Wet 0.25
        // and the first and last samples can be compared with the same value.
        rig.instrument->wet().current = 0.25f;
        rig.instrument->wet().settled = true;
        rig.settleGains();
        StereoBlock block(128);
        block.fillInputs(1.0f, 1.0f);
        rig.process(block);
        EXPECT_FLOAT_EQ(block.outL[7], c.expected) << c.description;
        EXPECT_FLOAT_EQ(block.outR[127], c.expected) << c.description;
    }
}

TEST(InstrumentOutputStage, LevelGlidesAtFiftyHertzAndSnapsOnceCloseEnoughOrStalled)
{
    const float rate = 48000.0f;
    // A 50 Hz glide has a period of 0.02 s, or 960 samples at this rate. The exponent is then
    // about -0.006545, so each sample keeps about 0.9935 of the distance to the target.
    const float coefficient = std::exp(-6.283185307179586f / (rate * 0.02f));
    struct Case {
        int period;
        int snapsAfterSpans;
    };
    // A 1024-sample span shrinks the distance below 0.2 %: the first tick snaps. A 128-sample
    // span never does; the float glide stalls near 5e-6 and the tick that sees it stalled snaps.
    const Case cases[] = { { 1024, 1 }, { 128, 15 } };
    for (const auto& c : cases) {
        // The control period equals the block length, so each block is one span with one tick at
        // its end. An output gain of 1 makes Level and the resulting gain the same number.
        InstrumentRig rig("{\"controlRate\":" + std::to_string(c.period) + ",\"instrumentOutputGain\":1.0}", rate);
        addSoundingLayer(rig, "layer");
        rig.instrument->applyParameter(VorInstrument::kLevelParameter, 0.5f);
        rig.settleGains(0.5f);
        StereoBlock block(c.period);
        rig.process(block); // sounding, so the change below glides
        rig.instrument->applyParameter(VorInstrument::kLevelParameter, 1.0f);
        EXPECT_FLOAT_EQ(rig.instrument->left().coefficient, coefficient);

        float current = 0.5f;
        int snappedAt = -1;
        for (int span = 0; span < 100 && snappedAt < 0; ++span) {
            rig.process(block);
            const float spanStart = current;
            // The limit depends on the distance at the start of the span, with a floor of 1e-6. In
            // the long case the distance starts at 0.5, so the limit is 0.001; after 1024 samples
            // about 0.0006 is left, and the gain snaps.
            const float threshold = std::max(std::fabs(1.0f - current) * 0.002f, 1e-6f);
            for (int i = 0; i < c.period; ++i) {
                // The expected glide is computed in float and sample by sample, not by a closed
                // formula, because the stall in the short case comes from float rounding in these
                // very steps.
                current = 1.0f + (current - 1.0f) * coefficient;
                ASSERT_NEAR(block.outL[static_cast<std::size_t>(i)], current, 1e-6f) << span << " " << i;
            }
            const float distance = std::fabs(1.0f - current);
            // Stalled means that a whole span brought the gain no closer to its target. The 1e-3
            // bound keeps this from ending a glide that is still far away.
            const bool stalled = distance >= std::fabs(1.0f - spanStart) && distance < 1e-3f;
            if (distance < threshold || stalled)
                snappedAt = span + 1;
            EXPECT_EQ(rig.instrument->left().settled, snappedAt > 0) << c.period << " " << span;
        }
        EXPECT_EQ(snappedAt, c.snapsAfterSpans) << c.period;
        // Compared exactly, since a snap must put the gain on the target itself and not merely
        // near it. The block after it then starts at exactly 1.
        EXPECT_EQ(rig.instrument->left().current, 1.0f) << c.period;
        rig.process(block);
        EXPECT_EQ(block.outL[0], 1.0f) << c.period;
    }
}

TEST(InstrumentOutputStage, TheFirstSoundAfterStartOrSilencePlaysAtTheSetLevelWithoutAGlide)
{
    InstrumentRig rig;
    InstrumentTestLayer* layer = addSoundingLayer(rig, "layer");
    StereoBlock block(128);
    // No settleGains call comes before this block, on purpose: the first sound has to start at the
    // set level by itself.
    rig.process(block);
    EXPECT_FLOAT_EQ(block.outL[0], 1.0f) << "the default Level is unity with the rig's output gain";
    EXPECT_FLOAT_EQ(block.outL[127], 1.0f);

    // A Level change made while nothing sounds is in place when the sound comes back. The
    // control tick at the end of a block applies what was set before it.
    layer->level = 0.0f;
    rig.instrument->setParameter(VorInstrument::kLevelParameter, 0.25f);
    rig.process(block);
    ASSERT_EQ(block.outL[0], 0.0f);
    layer->level = 1.0f;
    rig.process(block);
    // A Level of 0.25 plays at 0.5 because the rig's output gain doubles it. The first sample is
    // already there, so the change did not glide.
    EXPECT_FLOAT_EQ(block.outL[0], 0.5f);
    EXPECT_FLOAT_EQ(block.outL[127], 0.5f);

    // A change made while it sounds still glides.
    rig.instrument->setParameter(VorInstrument::kLevelParameter, 0.5f);
    // This block still plays at the old gain throughout, since the new Level is taken over by the
    // tick at its end. The glide from 0.5 towards 1 is therefore seen in the next block.
    rig.process(block);
    ASSERT_FLOAT_EQ(block.outL[127], 0.5f);
    rig.process(block);
    EXPECT_GT(block.outL[0], 0.5f);
    EXPECT_LT(block.outL[0], 0.52f);
    EXPECT_GT(block.outL[127], block.outL[0]);
    EXPECT_LT(block.outL[127], 1.0f);
}

TEST(InstrumentOutputStage, ANonPrimaryInstrumentFadesOutOverOneSecondOnceItsLayersIdle)
{
    InstrumentRig rig("{}", 44100.0f);
    InstrumentTestLayer* layer = addSoundingLayer(rig, "layer");
    // This flag is what sets the test apart from the next one. A layer ticked just because it is
    // kept alive does not stop the fade, while a layer that is active in its own right does.
    layer->keptAlive = true;
    rig.settleGains();
    // One full period is rendered while still primary, so that a control tick has recorded how the
    // layer was ticked before the role changes.
    rig.renderLeft(128, 128);

    rig.instrument->makePrimary(false);
    // One second is 44100 samples here. The ramp falls in equal steps: sample 0 is 44099/44100,
    // sample 22050 is just under one half, and sample 44099 is exactly 0. The extra 441 samples
    // check that it stays at zero.
    const std::vector<float> faded = rig.renderLeft(44100 + 441, 441);
    for (int n : { 0, 1, 22050, 44098, 44099 })
        EXPECT_NEAR(faded[static_cast<std::size_t>(n)], static_cast<float>(44099 - n) / 44100.0f, 2e-5f) << n;
    for (int n = 44099; n < 44100 + 441; ++n)
        ASSERT_EQ(faded[static_cast<std::size_t>(n)], 0.0f) << n;
    EXPECT_TRUE(rig.instrument->isSilent());

    rig.instrument->makePrimary(true);
    const std::vector<float> again = rig.renderLeft(128, 128);
    // Back in the primary role, the instrument plays at full level from the first sample, with no
    // ramp upwards.
    EXPECT_EQ(again[0], 1.0f);
}

TEST(InstrumentOutputStage, ANonPrimaryInstrumentWithFullyTickedLayersKeepsPlaying)
{
    InstrumentRig rig("{}", 44100.0f);
    addSoundingLayer(rig, "layer");
    rig.settleGains();
    rig.renderLeft(128, 128);
    rig.instrument->makePrimary(false);
    EXPECT_FALSE(rig.instrument->isSilent());
    const std::vector<float> played = rig.renderLeft(1024, 128);
    // Had the fade begun, sample 1000 would be 43099/44100, about 0.977, so an exact 1 shows that
    // it did not.
    EXPECT_EQ(played[1000], 1.0f);
}

// ---- Spans cut at scheduled player events --------------------------------------------

TEST(InstrumentSpans, AScheduledPlayerEventSplitsTheSpanAndIsDispatchedBetween)
{
    InstrumentRig rig;
    addSoundingLayer(rig, "layer");
    auto* player = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "player"));
    // A note-on for key 60 at velocity 100, due 40 samples into the block. It cuts the 128-sample
    // span into 40 and 88.
    player->addEvent(0x90, 60, 100, 0, 40);
    StereoBlock block(128);
    InstrumentCallLog::get().clear();
    rig.process(block);
    const auto renders = InstrumentCallLog::get().entriesOf(InstrumentCall::Render);
    std::vector<int> layerLengths;
    for (const auto& entry : renders)
        if (std::string(entry.name) == "layer")
            layerLengths.push_back(entry.value);
    EXPECT_EQ(layerLengths, (std::vector<int> { 40, 88 }));
    // The log entries are names only: the player renders, the layer renders 40 samples, the layer
    // receives the note, and the layer renders the other 88. The player runs first because its
    // events decide where the span is cut.
    EXPECT_EQ(InstrumentCallLog::get().sequence({ InstrumentCall::Render, InstrumentCall::Midi }),
              (std::vector<std::string> { "player", "layer", "layer", "layer" }));
    const auto midi = InstrumentCallLog::get().entriesOf(InstrumentCall::Midi);
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(midi[0].bytes[0], 0x90);
    EXPECT_EQ(midi[0].bytes[1], 60);
    EXPECT_EQ(rig.instrument->getHeldNotes(), 1u);
    EXPECT_FALSE(player->hasEvents());
}

TEST(InstrumentSpans, AConsumedScheduledEventLeavesTheRestOfTheSpanUncut)
{
    InstrumentRig rig;
    addSoundingLayer(rig, "layer");
    auto* first = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "first"));
    auto* second = static_cast<InstrumentTestPlayer*>(rig.instrument->addMidiPlayer("@ITestPlayer", "second"));
    // The second player swallows note-ons, so the event at 40 never reaches the layer and there is
    // no reason to cut the span there.
    second->consumeNoteOns = true;
    first->addEvent(0x90, 60, 100, 0, 40);
    // The note-off at 50 is not used to cut this span either. It is held over to the next block
    // and delivered at its start, so that block is not cut.
    first->addEvent(0x80, 60, 0, 0, 50);
    StereoBlock block(128);
    InstrumentCallLog::get().clear();
    rig.process(block);
    std::vector<int> layerLengths;
    for (const auto& entry : InstrumentCallLog::get().entriesOf(InstrumentCall::Render))
        if (std::string(entry.name) == "layer")
            layerLengths.push_back(entry.value);
    EXPECT_EQ(layerLengths, (std::vector<int> { 128 }));
    EXPECT_EQ(InstrumentCallLog::get().countOf("layer", InstrumentCall::Midi), 0);
    // The note-off waits for the next span, where it is due at once.
    rig.process(block);
    // The call log was not cleared between the blocks, so the list is rebuilt from both and holds
    // one uncut render of 128 for each.
    layerLengths.clear();
    for (const auto& entry : InstrumentCallLog::get().entriesOf(InstrumentCall::Render))
        if (std::string(entry.name) == "layer")
            layerLengths.push_back(entry.value);
    EXPECT_EQ(layerLengths, (std::vector<int> { 128, 128 }));
    EXPECT_EQ(InstrumentCallLog::get().countOf("layer", InstrumentCall::Midi), 1);
}

// ---- Control tick --------------------------------------------------------------------

TEST(InstrumentTick, TicksModulatorsPlayersUtilitiesLayersThenEffects)
{
    InstrumentRig rig;
    // The modules are added in an order other than the expected one, so the check cannot pass just
    // because ticks follow the order of creation.
    rig.instrument->addEffect("@ITestFx", "fx");
    rig.instrument->addUtility("@ITestUtil", "util");
    rig.addLayer("layer");
    rig.instrument->addMidiPlayer("@ITestPlayer", "player");
    rig.instrument->addModulator("@ITestMod", "mod");
    InstrumentCallLog::get().clear();
    rig.instrument->processControlRate();
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::Tick),
              (std::vector<std::string> { "mod", "player", "util", "layer", "fx" }));

    // A rack that is being rebuilt is left out of the tick, while the other racks go on as before
    // and in the same order.
    rig.instrument->getModulators().setRebuilding(true);
    rig.instrument->getEffects().setRebuilding(true);
    InstrumentCallLog::get().clear();
    rig.instrument->processControlRate();
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::Tick),
              (std::vector<std::string> { "player", "util", "layer" }));
}

TEST(InstrumentTick, ParametersApplyBeforeTheModulesAndHostFlagsClearAfterThem)
{
    InstrumentRig rig(R"({"instrumentOutputGain":1.0})");
    auto* modulator = static_cast<Felu::Test::InstrumentTestModulator*>(rig.instrument->addModulator("@ITestMod", "mod"));
    auto* effect = static_cast<InstrumentTestEffect*>(rig.instrument->addEffect("@ITestFx", "fx"));
    VorParametersDefinition& definition = rig.project->getParametersDefinition();
    definition.init(R"({"p":[{"id":"s"},{"id":"d"},{"id":"t","fl":1,"tr":true}],"pr":[{"src":"s","dst":"d","mode":1}]})");
    ParameterValueArray values(3);
    definition.resolveTargets(*rig.instrument);

    // Every start value is the opposite of what the checks expect, so a hook that never runs makes
    // the test fail.
    float levelSeenByModulator = -1.0f;
    bool tempoFlagSeenByEffect = false;
    std::size_t reportsSeenByEffect = 1;
    bool triggersPublishedBeforeEffect = true;
    // Modulators tick first and effects last, so these two hooks look at the state at both ends of
    // the module pass.
    modulator->onTick = [&] { levelSeenByModulator = rig.instrument->getLevelGain(); };
    effect->onTick = [&] {
        tempoFlagSeenByEffect = rig.plugin->hasTempoChanged();
        reportsSeenByEffect = static_cast<std::size_t>(rig.host.count(audioMasterAutomate));
        triggersPublishedBeforeEffect = definition.hasResetParameters();
    };
    rig.instrument->setParameter(VorInstrument::kLevelParameter, 0.25f);
    definition.queueRelations(0, false);
    definition.applyParameterValue(*rig.instrument, values, 2, 1.0f);
    // Cleared after the set-up, so that the automation counted below can only stem from the tick.
    // The effect must still see none, because host reports go out after the modules.
    rig.host.clear();
    rig.instrument->processControlRate();

    EXPECT_FLOAT_EQ(levelSeenByModulator, 0.25f);
    EXPECT_TRUE(tempoFlagSeenByEffect);
    EXPECT_FALSE(rig.plugin->hasTempoChanged());
    EXPECT_EQ(reportsSeenByEffect, 0u);
    EXPECT_EQ(rig.host.count(audioMasterAutomate), 1);
    EXPECT_FALSE(triggersPublishedBeforeEffect);
    EXPECT_TRUE(definition.hasResetParameters());
}

TEST(InstrumentTick, TheInstrumentRendersOfflineWhileItsHostSaysSo)
{
    InstrumentRig rig(R"({"instrumentOutputGain":1.0})");
    StereoBlock block(64);
    EXPECT_FALSE(rig.instrument->isRenderingOffline());
    // The host's answer is changed first and a block is processed before the flag is read, in both
    // directions, so the flag must follow the host and not stick once set.
    rig.host.processLevelAnswer = Vudarar::VstPlugin::kProcessLevelOffline;
    rig.plugin->processReplacing(nullptr, block.outputs(), 64);
    EXPECT_TRUE(rig.instrument->isRenderingOffline());
    rig.host.processLevelAnswer = 0;
    rig.plugin->processReplacing(nullptr, block.outputs(), 64);
    EXPECT_FALSE(rig.instrument->isRenderingOffline());
}

TEST(InstrumentTick, HostReportsFollowTheirKindAndCountdown)
{
    struct Case {
        int mode;
        int delay;
        int automations;
        int displayUpdates;
        int beginEdits;
        int endEdits;
        std::size_t notifications;
    };
    // Modes 1 and 2 automate, mode 2 also refreshes the display, mode 3 opens and closes an edit,
    // and mode 4 just refreshes the display. Adding 0x100 keeps the base behaviour and adds one
    // notification, while mode 7 does nothing.
    const Case cases[] = {
        { 1, 0, 1, 0, 0, 0, 0 }, { 2, 0, 1, 1, 0, 0, 0 }, { 3, 0, 0, 0, 1, 1, 0 },
        { 4, 0, 0, 1, 0, 0, 0 }, { 0x101, 0, 1, 0, 0, 0, 1 }, { 0x104, 2, 0, 1, 0, 0, 1 },
        { 7, 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        InstrumentRig rig;
        VorParametersDefinition& definition = rig.project->getParametersDefinition();
        definition.init(R"({"p":[{"id":"s"},{"id":"d"}],"pr":[{"src":"s","dst":"d","mode":)" + std::to_string(c.mode) +
                        R"(,"delay":)" + std::to_string(c.delay) + "}]}");
        definition.queueRelations(0, false);
        rig.host.clear();
        // A delay of 2 means two ticks without a report and the report on the third. With a delay
        // of 0 the loop does not run and the first tick reports.
        for (int tick = 0; tick < c.delay; ++tick)
            rig.instrument->processControlRate();
        EXPECT_EQ(rig.host.count(audioMasterAutomate) + rig.host.count(audioMasterUpdateDisplay), 0) << c.mode;
        rig.instrument->processControlRate();
        EXPECT_EQ(rig.host.count(audioMasterAutomate), c.automations) << c.mode;
        EXPECT_EQ(rig.host.count(audioMasterUpdateDisplay), c.displayUpdates) << c.mode;
        EXPECT_EQ(rig.host.count(audioMasterBeginEdit), c.beginEdits) << c.mode;
        EXPECT_EQ(rig.host.count(audioMasterEndEdit), c.endEdits) << c.mode;
        EXPECT_EQ(rig.plugin->notified.size(), c.notifications) << c.mode;
        EXPECT_EQ(rig.plugin->engineEdits, 0) << "no engine edit hook (and no script) on the audio thread";
        if (!rig.plugin->notified.empty()) {
            // The notification carries the index of the destination parameter; "d" is the second
            // in the list, hence 1.
            EXPECT_EQ(rig.plugin->notified[0], 1);
        }
        rig.instrument->processControlRate();
        EXPECT_EQ(rig.host.count(audioMasterAutomate), c.automations) << "reported once " << c.mode;
    }
}

TEST(InstrumentTick, LayerTicksFollowTheLayerRules)
{
    struct Case {
        const char* what;
        bool parametersChanged;
        bool bypassed;
        bool active;
        bool keptAlive;
        bool unsoloed;
        bool force;
        bool full;
    };
    // With "dontProcessModsOnBypassedLayers" and "dontProcessModsOnIdleLayers" on.
    const Case cases[] = {
        { "active", false, false, true, false, false, false, true },
        { "idle", false, false, false, false, false, false, false },
        { "idle, kept alive", false, false, false, true, false, false, true },
        { "bypassed", false, true, true, false, false, false, false },
        { "bypassed with changed parameters", true, true, true, false, false, false, true },
        { "idle with changed parameters", true, false, false, false, false, false, true },
        { "unsoloed with changed parameters", true, false, true, false, true, false, false },
        { "idle, forced", false, false, false, false, false, true, true },
    };
    for (const auto& c : cases) {
        InstrumentRig rig(R"({"exclusiveLayerSolo":false,"dontProcessModsOnBypassedLayers":true,)"
                          R"("dontProcessModsOnIdleLayers":true})");
        InstrumentTestLayer* layer = rig.addLayer("layer");
        if (c.unsoloed)
            rig.addLayer("soloed")->setSolo(true);
        layer->active = c.active;
        layer->keptAlive = c.keptAlive;
        if (c.bypassed)
            layer->setParameter(VorPlugin::kBypassParameter, 0.0f);
        layer->parametersChanged = c.parametersChanged;
        if (c.force)
            rig.instrument->requestFullTick();
        InstrumentCallLog::get().clear();
        rig.instrument->processControlRate();
        EXPECT_EQ(InstrumentCallLog::get().countOf("layer", InstrumentCall::Tick), c.full ? 1 : 0) << c.what;
        // A layer that does not get the full tick gets an idle tick instead, so exactly one of the
        // two calls is expected in every row.
        EXPECT_EQ(InstrumentCallLog::get().countOf("layer", InstrumentCall::IdleTick), c.full ? 0 : 1) << c.what;
        // In the unsoloed row the soloed layer shares the rack and affects these two flags, so
        // they say nothing certain about the layer under test.
        if (!c.unsoloed) {
            EXPECT_EQ(rig.instrument->noLayerWasTicked(), !c.full) << c.what;
            EXPECT_EQ(rig.instrument->keptAliveLayerWasTicked(), c.full && c.keptAlive) << c.what;
        }
    }
}

TEST(InstrumentTick, AnEmptyOrSwitchedOffLayerRackTicksNoLayer)
{
    InstrumentRig rig;
    rig.instrument->processControlRate();
    EXPECT_TRUE(rig.instrument->noLayerWasTicked());
    EXPECT_FALSE(rig.instrument->keptAliveLayerWasTicked());
    InstrumentTestLayer* layer = rig.addLayer("layer");
    layer->off = true;
    // Being kept alive does not help a layer that is off: it gets neither a full nor an idle tick,
    // and the rack counts as having ticked no layer.
    layer->keptAlive = true;
    InstrumentCallLog::get().clear();
    rig.instrument->processControlRate();
    EXPECT_EQ(InstrumentCallLog::get().countOf("layer", InstrumentCall::Tick) +
                  InstrumentCallLog::get().countOf("layer", InstrumentCall::IdleTick),
              0);
    EXPECT_TRUE(rig.instrument->noLayerWasTicked());
}

TEST(InstrumentTick, TheExclusiveSoloLayerAloneIsTicked)
{
    InstrumentRig rig(R"({"dontProcessModsOnIdleLayers":true})");
    InstrumentTestLayer* other = rig.addLayer("other");
    other->active = true;
    InstrumentTestLayer* solo = rig.addLayer("solo");
    solo->setSolo(true);
    solo->keptAlive = true;
    InstrumentCallLog::get().clear();
    rig.instrument->processControlRate();
    EXPECT_EQ(InstrumentCallLog::get().countOf("solo", InstrumentCall::Tick), 1);
    // The other layer is active, yet it does not even get an idle tick, since under an exclusive
    // solo the tick visits the solo layer alone.
    EXPECT_EQ(InstrumentCallLog::get().countOf("other", InstrumentCall::Tick) +
                  InstrumentCallLog::get().countOf("other", InstrumentCall::IdleTick),
              0);
    EXPECT_TRUE(rig.instrument->keptAliveLayerWasTicked());
    solo->off = true;
    InstrumentCallLog::get().clear();
    rig.instrument->processControlRate();
    // A solo layer that is off still gets an idle tick, unlike the switched-off layer in an
    // ordinary rack in the test before.
    EXPECT_EQ(InstrumentCallLog::get().countOf("solo", InstrumentCall::IdleTick), 1);
    EXPECT_TRUE(rig.instrument->noLayerWasTicked());
}

TEST(InstrumentTick, AForcedTickRunsBeforeTheNextSpan)
{
    InstrumentRig rig;
    rig.addLayer("layer");
    rig.instrument->requestFullTick();
    // The block is shorter than the period of 128, so the single tick it shows must be the forced
    // one. The second block completes the period and brings the regular tick.
    StereoBlock block(64);
    InstrumentCallLog::get().clear();
    rig.process(block);
    EXPECT_EQ(InstrumentCallLog::get().countOf("layer", InstrumentCall::Tick), 1);
    rig.process(block);
    EXPECT_EQ(InstrumentCallLog::get().countOf("layer", InstrumentCall::Tick), 2) << "the period's own tick at 128";
}

// A host flushes parameters with a block of no samples: the parameters reach the instrument, but
// no time passes, so nothing ticks, and the forced tick a loaded state asks for is still there for
// the first block that renders.
TEST(InstrumentTick, ABlockOfNoSamplesAppliesTheParametersAndLeavesTheForcedTickToTheFirstBlockThatRenders)
{
    InstrumentRig rig(R"({"instrumentOutputGain":1.0})");
    rig.addLayer("layer");
    rig.instrument->addModulator("@ITestMod", "mod");
    rig.instrument->requestFullTick();
    StereoBlock none(0);
    StereoBlock block(64);
    InstrumentCallLog::get().clear();
    rig.instrument->setParameter(VorInstrument::kLevelParameter, 0.25f);
    rig.process(none);
    // Read straight after the empty block, so the new Level cannot have come from a later block or
    // a control tick.
    EXPECT_FLOAT_EQ(rig.instrument->getLevelGain(), 0.25f);
    for (const char* name : {"mod", "layer"})
        EXPECT_EQ(InstrumentCallLog::get().countOf(name, InstrumentCall::Tick), 0) << name;
    rig.process(block);
    // 64 samples do not reach the regular tick at 128, so one tick per module means that the
    // forced tick was kept and spent once.
    for (const char* name : {"mod", "layer"})
        EXPECT_EQ(InstrumentCallLog::get().countOf(name, InstrumentCall::Tick), 1) << name;
}

// ---- Transport -----------------------------------------------------------------------

TEST(InstrumentTransport, ReachesTransportAwareModulesLayersFirst)
{
    InstrumentRig rig;
    // The modules are added in the exact reverse of the expected order, so calls in order of
    // creation would fail the check. The effect "deaf" and the layer "unaware" must not appear in
    // either list.
    rig.instrument->addUtility("@ITestTransport", "util");
    rig.instrument->addMidiPlayer("@ITestTransport", "player");
    rig.instrument->addModulator("@ITestTransport", "mod");
    rig.instrument->addEffect("@ITestTransport", "fx");
    rig.instrument->addEffect("@ITestFx", "deaf");
    rig.addLayer("layer")->setTransportAware(true);
    rig.addLayer("unaware");
    InstrumentCallLog::get().clear();
    rig.instrument->playbackStarted();
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::PlaybackStarted),
              (std::vector<std::string> { "layer", "fx", "mod", "player", "util" }));
    // Stopping uses the same order as starting, layers first, and not the reverse.
    rig.instrument->playbackStopped();
    EXPECT_EQ(InstrumentCallLog::get().namesOf(InstrumentCall::PlaybackStopped),
              (std::vector<std::string> { "layer", "fx", "mod", "player", "util" }));
}

} // namespace
