/*
 * Requires that rendering through the effect chain, the bus, the plugin wrapper and the latency
 * effect allocates no memory. Each test builds its modules and buffers first, then opens a
 * counting scope, renders in short sub-blocks and expects a count of zero. Only what follows the
 * scope's declaration is counted, so setup has to stay above it.
 */
#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "engine/modules/effects/VorVstToEffectWrapper.h"

#include "tests/engine/modules/effects/ChainRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestWrappedPlugin.h"

#include <gtest/gtest.h>

using namespace Felu::Test;

namespace {

class SoundPathAllocationTest : public SingletonFixture {};

} // namespace

TEST_F(SoundPathAllocationTest, ChainVoicesRenderEveryRoutingAndTheFadeWithoutAllocating)
{
    ChainRig<ParallelEffectChain> rig;
    rig.add(0.5f);
    rig.add(1.5f, &kAnalysisEffectInfo);
    rig.run();
    // One render ahead of the scope keeps whatever the chain allocates the first time out of the
    // count.
    StereoBuffer warm(64, 0.1f, 0.1f);
    rig.render(warm);
    StereoBuffer buffer(1024, 0.25f, -0.25f);
    rig.chain->setParameter(ParallelEffectChain::kModeParameter, 0.67f);

    CountingAllocator::Scope scope;
    // The values are thirds of the parameter's range, one for each of the four routings.
    for (const float mode : { 0.0f, 0.33f, 0.67f, 1.0f }) {
        rig.chain->setParameter(ParallelEffectChain::kModeParameter, mode);
        rig.chain->processControlRate();
        rig.render(buffer, 128);
    }
    // Switching the bypass on and off again makes the chain fade in both directions. Neither 100
    // nor 700 divides the 1024 frames evenly.
    rig.chain->setBypassed(true);
    rig.render(buffer, 100);
    rig.chain->setBypassed(false);
    rig.render(buffer, 700);
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST_F(SoundPathAllocationTest, TheBusClearsAndRendersWithoutAllocating)
{
    ChainRig<EffectsBus> rig;
    rig.add(0.5f);
    rig.add(2.0f);
    rig.run();
    StereoBuffer outputs(512, 0.0f, 0.0f);

    CountingAllocator::Scope scope;
    for (int start = 0; start < 512; start += 128) {
        // The bus input is cleared before every sub-block, and the render gets no input pointer.
        rig.chain->clearInput(128);
        rig.chain->renderSubBlock(nullptr, outputs.channels(), start, 128);
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST_F(SoundPathAllocationTest, TheWrapperTakesMidiAndRendersWithoutAllocating)
{
    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
    auto wrapper = makeRunningModule<TestWrapper>(VorPlugin::kGlobalLevel, &instrument, "wrap");
    // Creating the hosted plugin allocates, so it is put in place before counting starts.
    wrapper->setWrappedPlugin(std::make_unique<TestWrappedPlugin>(0.5f, 2), true);
    StereoBuffer buffer(512, 0.25f, 0.25f);
    float** io = buffer.channels();
    const unsigned char noteOn[3] = { 0x90, 60, 100 };

    CountingAllocator::Scope scope;
    // Both mix modes run inside one scope, with four sub-blocks each and a note-on before every
    // one.
    for (const std::int64_t mode : { std::int64_t(0), std::int64_t(2) }) {
        wrapper->getWrapperSettings().dryWetMode = mode;
        for (int start = 0; start < 512; start += 128) {
            wrapper->processMidiEvent(noteOn);
            wrapper->renderSubBlock(io, io, start, 128);
        }
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

TEST_F(SoundPathAllocationTest, TheLatencyVoiceRendersWithoutAllocating)
{
    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
    auto effect = makeRunningModule<BlockLatencyEffect>(VorPlugin::kGlobalLevel, &instrument, "lat", 256, true);
    StereoBuffer buffer(1000, 0.25f, 0.25f);
    float** io = buffer.channels();

    CountingAllocator::Scope scope;
    // Steps of 100 frames don't divide the 256 given to the effect, so its block boundaries fall
    // inside sub-blocks.
    for (int start = 0; start < 1000; start += 100)
        effect->renderSubBlock(io, io, start, 100);
    EXPECT_EQ(scope.allocations(), 0u);
}
