// ModernAnalogV2 with the owner's thread beside the audio thread: voice cuts, step-preset loads
// on idle, descriptor queries and data reads while blocks render.
#include "dsp/voice-managed-synths/modernanalog/ModernAnalogV2.h"

#include "tests/support/SynthPartRig.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Felu::Test;
using namespace Ysk::Z5M;
namespace P = ModernAnalogV2Index;

// The closing counts only show that both threads ran; the real check is that the overlapping calls
// neither crash nor hang, nor trip a thread checker.
TEST(ModernAnalogV2Concurrency, CutsPresetLoadsAndQueriesBesideRenderingBlocks)
{
    TempDir dir;
    // The folder name has to match the bank name set below.
    dir.write("LFO/Bank A/Triangle.lfo", "Param 3: 0.5\nParam 0: 0.25\n");
    SynthPatchDriver driver(SynthStream::Settings{}, {}, ModernAnalogV2::VoiceState::kBlockBytes);
    auto* synth = dynamic_cast<ModernAnalogV2*>(driver.insert("ModernAnalogV2"));
    ASSERT_NE(synth, nullptr);
    driver.prepare();
    const std::string folder = dir.str();
    synth->setData(ModernAnalogV2::kContentFolderId, folder.c_str(), static_cast<std::int64_t>(folder.size() + 1));
    // The size counts the terminating zero, as for the folder above: six characters plus one.
    synth->setData(ModernAnalogV2::kBank1Id, "Bank A", 7);
    std::atomic<bool> done{ false };
    std::atomic<int> blocks{ 0 };
    std::thread audio([&] {
        for (int k = 0; k < 400; ++k) {
            // A note-on in every eighth block, 50 in all, cycling through keys 40, 48, 56, 64 and
            // 72.
            if (k % 8 == 0)
                driver.midi(0x90, 40 + k % 40, 100);
            driver.block(128);
            blocks.fetch_add(1);
        }
        done.store(true);
    });
    int rounds = 0;
    // The cap bounds this thread's work; if it is reached first, join waits for the remaining
    // blocks.
    while (!done.load() && rounds < 4000) {
        synth->setData(ModernAnalogV2::kCutVoiceId, nullptr, 0);
        if (rounds % 16 == 0)
            synth->setParameter(P::kMod1, 1.0f / 16.0f);
        synth->idle();
        std::int64_t size = 0;
        synth->getData(ModernAnalogV2::kVoiceCountId, &size);
        synth->getData(ModernAnalogV2::kTrace1Id, &size);
        synth->getData(1120, &size);
        synth->getParameterInfo(P::kGlideTime);
        const float control = static_cast<float>(rounds % 7);
        synth->setData(ModernAnalogV2::kSeqControl1Id, &control, sizeof control);
        ++rounds;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(blocks.load(), 400);
    EXPECT_GT(rounds, 0);
}
