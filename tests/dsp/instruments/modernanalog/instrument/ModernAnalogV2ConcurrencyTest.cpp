// ModernAnalogV2 with the owner's thread beside the audio thread: voice cuts, step-preset loads
// on idle, descriptor queries and data reads while blocks render.
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2.h"

#include "tests/support/HangGuard.h"
#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = ModernAnalogV2Index;

namespace {

// Each side keeps going until both have done their share, however the threads are scheduled.
constexpr int kModernAnalogV2Blocks = 400;
constexpr int kModernAnalogV2OwnerRounds = 200;
constexpr int kModernAnalogV2OwnerRoundsAtMost = 4000;
constexpr int kModernAnalogV2LoadBlocks = 300;
constexpr int kModernAnalogV2IdleRounds = 100;

} // namespace

TEST(ModernAnalogV2Concurrency, CutsPresetLoadsAndQueriesBesideRenderingBlocks)
{
    TempDir dir;
    dir.write("LFO/Bank A/Triangle.lfo", "Param 3: 0.5\nParam 0: 0.25\n");
    SynthPatchDriver driver(SynthStream::Settings{}, {}, ModernAnalogV2::VoiceState::kBlockBytes);
    auto* synth = dynamic_cast<ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
    ASSERT_NE(synth, nullptr);
    driver.prepare();
    const std::string folder = dir.str();
    synth->setData(ModernAnalogV2::kContentFolderId, folder.c_str(), static_cast<std::int64_t>(folder.size() + 1));
    synth->setData(ModernAnalogV2::kBank1Id, "Bank A", 7);
    std::atomic<bool> done{ false };
    std::atomic<int> blocks{ 0 };
    std::atomic<int> rounds{ 0 };
    HangGuard guard("the owner's rounds beside the blocks");
    std::thread audio([&] {
        for (int k = 0; (k < kModernAnalogV2Blocks || rounds.load() < kModernAnalogV2OwnerRounds) && !guard.expired();
             ++k) {
            if (k % 8 == 0)
                driver.midi(0x90, 40 + k % 40, 100);
            driver.block(128);
            blocks.fetch_add(1);
        }
        done.store(true);
    });
    while (!done.load() && rounds.load() < kModernAnalogV2OwnerRoundsAtMost) {
        synth->setData(ModernAnalogV2::kCutVoiceId, nullptr, 0);
        if (rounds.load() % 16 == 0)
            synth->setParameter(P::kMod1, 1.0f / 16.0f);
        synth->idle();
        std::int64_t size = 0;
        synth->getData(ModernAnalogV2::kVoiceCountId, &size);
        synth->getData(ModernAnalogV2::kTrace1Id, &size);
        synth->getData(1120, &size);
        synth->getParameterInfo(P::kGlideTime);
        const float control = static_cast<float>(rounds.load() % 7);
        synth->setData(ModernAnalogV2::kSeqControl1Id, &control, sizeof control);
        rounds.fetch_add(1);
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GE(blocks.load(), kModernAnalogV2Blocks);
    EXPECT_GE(rounds.load(), kModernAnalogV2OwnerRounds);
}

TEST(ModernAnalogV2Concurrency, IdleAsksForTheReclassificationAndTheBlockDoesIt)
{
    SynthPatchDriver driver(SynthStream::Settings{}, {}, ModernAnalogV2::VoiceState::kBlockBytes);
    auto* synth = dynamic_cast<ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
    ASSERT_NE(synth, nullptr);
    driver.prepare();
    // Osc1 P1 from Env2: a level slot while oscillator 1 is Electric, a plain one otherwise.
    for (int slot = 0; slot < 20; ++slot) {
        synth->setParameter(P::kMatrix1 + P::kMatrixDestination + slot, 24.0f / 68.0f);
        synth->setParameter(P::kMatrix1 + P::kMatrixSource + slot, 6.0f / 32.0f);
    }
    const auto loadShape = [&](float shape) {
        synth->setData(ModernAnalogV2::kPresetLoadingId, nullptr, 0);
        driver.setParameter(0, P::kShape1, shape);
        synth->setData(ModernAnalogV2::kPresetLoadedId, nullptr, 0);
    };
    // Without a thread beside it: a load leaves the slots as they were until idle asks and the
    // next block reclassifies them.
    loadShape(15.0f / 19.0f);
    driver.block(128);
    EXPECT_EQ(synth->getSettings().matrixKind[0], ModernAnalogV2Settings::kSlotPlain);
    synth->idle();
    driver.block(128);
    EXPECT_EQ(synth->getSettings().matrixKind[0], ModernAnalogV2Settings::kSlotLevel);
    std::atomic<bool> done{ false };
    std::atomic<int> rounds{ 0 };
    HangGuard guard("idle rounds beside the state loads");
    std::thread audio([&] {
        // It ends after an odd block, whose load leaves oscillator 1 at its default shape.
        for (int k = 0;
             (k < kModernAnalogV2LoadBlocks || rounds.load() < kModernAnalogV2IdleRounds || k % 2 != 0) &&
             !guard.expired();
             ++k) {
            // A state load on the audio thread switches Electric in and out: the destinations
            // are dirty after every block.
            loadShape(k % 2 == 0 ? 15.0f / 19.0f : 0.0f);
            if (k % 10 == 0)
                driver.midi(0x90, 60, 100);
            driver.block(128);
        }
        done.store(true);
    });
    while (!done.load()) {
        synth->idle();
        rounds.fetch_add(1);
        std::this_thread::yield();
    }
    audio.join();
    synth->idle();
    driver.block(128);
    // The last shape is oscillator 1's default saw: every Osc1 P1 slot is plain again.
    for (int slot = 0; slot < 20; ++slot)
        EXPECT_EQ(synth->getSettings().matrixKind[slot], ModernAnalogV2Settings::kSlotPlain) << slot;
    EXPECT_GE(rounds.load(), kModernAnalogV2IdleRounds);
}
