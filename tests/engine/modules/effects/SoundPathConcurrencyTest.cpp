#include "engine/modules/effects/routing/ParallelEffectChain.h"
#include "engine/modules/effects/VorVstToEffectWrapper.h"

#include "tests/engine/modules/effects/ChainRig.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/TestWrappedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

using namespace Felu::Test;

namespace {

constexpr int kReplacements = 60;
// Blocks the audio thread may render past each of the editing thread's waits, so
// the run is bounded by rounds. Enough that blocks keep rendering while each edit
// runs; few enough that the edits get the block mutex, which a thread re-taking it
// in a loop withholds for an unbounded time on two cores under ThreadSanitizer.
constexpr int kBlocksPerEditStep = 8;

class SoundPathConcurrencyTest : public SingletonFixture {};

picojson::value descriptionWithGain(double gain)
{
    picojson::object description;
    description["gain"] = picojson::value(gain);
    description["parameters"] = picojson::value(std::int64_t(2));
    return picojson::value(description);
}

} // namespace

TEST_F(SoundPathConcurrencyTest, ReplacingTheHostedPluginWhileAnotherThreadRendersIsClean)
{
    ScopedManualTime time;
    ScopedUiThread ui;
    TestInstrument instrument;
    auto wrapper = makeRunningModule<TestWrapper>(VorPlugin::kGlobalLevel, &instrument, "wrap");
    wrapper->setWrappedPlugin(std::make_unique<TestWrappedPlugin>(1.0f, 2), true);
    wrapper->getWrapperSettings().dryWetMode = 2;

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        StereoBuffer buffer(128, 0.5f, -0.5f);
        float** io = buffer.channels();
        const unsigned char noteOn[3] = { 0x90, 64, 90 };
        while (!done.load()) {
            {
                // The engine's block: the processing mutex is held while it renders.
                std::lock_guard<std::mutex> block(instrument.processingMutex);
                wrapper->processMidiEvent(noteOn);
                wrapper->renderSubBlock(io, io, 0, 128);
            }
            blocks.fetch_add(1);
        }
    });

    // Each replacement waits for the audio thread to render at least once more.
    auto waitForBlock = [&blocks](int seen) {
        while (blocks.load() <= seen)
            std::this_thread::yield();
    };
    picojson::value state;
    wrapper->getProgramState(state, false);
    for (int i = 0; i < kReplacements; ++i) {
        waitForBlock(blocks.load());
        if (i % 2 == 0) {
            wrapper->setWrappedPlugin(std::make_unique<TestWrappedPlugin>(0.5f + 0.01f * i, 2), true);
        } else {
            state.get<picojson::object>()["wrappedPlugin"] = descriptionWithGain(2.0 + i);
            wrapper->setProgramStateFromJson(state, false);
        }
    }
    done.store(true);
    audio.join();
    EXPECT_GE(blocks.load(), kReplacements);
    ASSERT_NE(wrapper->hosted(), nullptr);
    EXPECT_FLOAT_EQ(wrapper->hosted()->gain, 2.0f + (kReplacements - 1));
}

// The UI thread switches the bypass, the mix and the routing while a second thread renders the
// chain: every block stays finite and no louder than the chain can make its input, and the
// chain holds what the last changes set.
TEST_F(SoundPathConcurrencyTest, BypassAndMixChangesFromTheUiReachARenderingChainCleanly)
{
    constexpr int kChanges = 2000;
    constexpr int kMixSteps = 10;
    constexpr int kRoutings = 4;
    constexpr int kFrames = 128;
    constexpr float kInputLevel = 0.5f;
    // The quietest the chain gets: both gains in series at full wet.
    constexpr float kFirstGain = 0.5f;
    constexpr float kSecondGain = 0.25f;
    constexpr float kQuietestPeak = kInputLevel * kFirstGain * kSecondGain;
    const auto bypassedAt = [](int change) { return change % 3 == 0; };
    const auto mixAt = [](int change) { return static_cast<float>(change % kMixSteps) / kMixSteps; };
    const auto routingAt = [](int change) { return static_cast<float>(change % kRoutings) / (kRoutings - 1); };
    ChainRig<ParallelEffectChain> rig;
    rig.add(kFirstGain);
    rig.add(kSecondGain);
    rig.run();

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    // The audio thread's, read once it has ended.
    float loudest = 0.0f;
    float quietestPeak = kInputLevel;
    bool finite = true;
    std::thread audio([&] {
        StereoBuffer buffer(kFrames, kInputLevel, -kInputLevel);
        float** io = buffer.channels();
        while (!done.load()) {
            std::fill(buffer.samples[0].begin(), buffer.samples[0].end(), kInputLevel);
            std::fill(buffer.samples[1].begin(), buffer.samples[1].end(), -kInputLevel);
            rig.chain->processControlRate();
            rig.chain->renderSubBlock(io, io, 0, kFrames);
            float peak = 0.0f;
            for (const auto& channel : buffer.samples)
                for (const float sample : channel) {
                    finite = finite && std::isfinite(sample);
                    peak = std::max(peak, std::fabs(sample));
                }
            loudest = std::max(loudest, peak);
            quietestPeak = std::min(quietestPeak, peak);
            blocks.fetch_add(1);
        }
    });

    for (int i = 0; i < kChanges; ++i) {
        // Each change waits for one more block, so that the changes fall among the blocks.
        const int seen = blocks.load();
        while (blocks.load() <= seen)
            std::this_thread::yield();
        rig.chain->setBypassed(bypassedAt(i));
        rig.chain->setParameter(VorEffect::kDryWetParameter, mixAt(i));
        rig.chain->setParameter(ParallelEffectChain::kModeParameter, routingAt(i));
    }
    done.store(true);
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_LE(loudest, kInputLevel);
    EXPECT_GE(quietestPeak, kQuietestPeak) << "every block sounds";
    rig.chain->processControlRate();
    EXPECT_EQ(rig.chain->isBypassed(), bypassedAt(kChanges - 1));
    EXPECT_FLOAT_EQ(rig.chain->getParameter(VorEffect::kDryWetParameter), mixAt(kChanges - 1));
    EXPECT_FLOAT_EQ(rig.chain->getParameter(ParallelEffectChain::kModeParameter), routingAt(kChanges - 1));
}

TEST_F(SoundPathConcurrencyTest, ChangingTheChainsChildrenWhileItPlaysNotesIsClean)
{
    registerTestEffectKinds();
    ChainRig<ParallelEffectChain> rig;
    GainEffect* first = rig.add(0.5f);
    rig.run(VorPlugin::kPerVoiceLevel);
    ConstantModulator* modulator = rig.addModulator(VorPlugin::kPerVoiceLevel);
    modulator->linkTo(first, VorEffect::kDryWetParameter);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    // Relaxed, so that the limit orders nothing for ThreadSanitizer: the two threads
    // still meet only through the block mutex.
    std::atomic<int> blockLimit { kBlocksPerEditStep };
    std::thread audio([&] {
        StereoBuffer buffer(128, 0.5f, -0.5f);
        float** io = buffer.channels();
        int note = 0;
        while (!done.load()) {
            if (blocks.load() >= blockLimit.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
                continue;
            }
            {
                std::lock_guard<std::mutex> block(rig.instrument.processingMutex);
                rig.chain->noteOn(0, 60 + note, 100);
                rig.chain->processControlRate();
                rig.chain->renderSubBlock(io, io, 0, 128);
                rig.chain->noteOff(0, 60 + (note + 4) % 8, 0);
            }
            blocks.fetch_add(1);
            note = (note + 1) % 8;
            // Leaves the block mutex free between blocks, as a host's period does.
            std::this_thread::yield();
        }
    });

    auto waitForBlock = [&blocks, &blockLimit](int seen) {
        blockLimit.store(seen + 1 + kBlocksPerEditStep, std::memory_order_relaxed);
        while (blocks.load() <= seen)
            std::this_thread::yield();
    };
    for (int i = 0; i < kReplacements; ++i) {
        waitForBlock(blocks.load());
        VorEffect* added = rig.chain->addEffect(kGainEffectInfo.key, "");
        VorModulator* lfo = rig.chain->addModulator(kConstantModulatorInfo.key, "");
        waitForBlock(blocks.load());
        VorPlugin* copy = rig.chain->duplicateChild(first);
        if (added == nullptr || lfo == nullptr || copy == nullptr) {
            ADD_FAILURE() << "a child could not be added in round " << i;
            break;
        }
        waitForBlock(blocks.load());
        for (VorPlugin* child : { static_cast<VorPlugin*>(added), static_cast<VorPlugin*>(lfo), copy }) {
            VorPlugin* detached = rig.chain->detachChild(child->getUid());
            EXPECT_EQ(detached, child);
            if (detached != nullptr)
                detached->destroy();
        }
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(rig.chain->getEffects().getNumPlugins(), 1u);
    EXPECT_EQ(rig.chain->getModulators().getNumPlugins(), 1u);
}
