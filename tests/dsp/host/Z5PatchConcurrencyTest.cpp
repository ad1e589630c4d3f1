#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5VoiceManager.h"

#include "tests/support/Z5PatchTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

using namespace Felu::Test;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5Patch;
using Ysk::Z5M::Z5VoiceManager;

namespace {

constexpr int kEditRounds = 300;
constexpr int kFrames = 32;
constexpr int kEditsPerAudioRound = 3;
constexpr std::uint32_t kSeed = 20261217;

// The audio thread processes and takes MIDI while the editing thread inserts, replaces and
// removes parts and idles; every array and slot must outlive the audio thread's last look.
void editWhileProcessing()
{
    registerPatchTestModules();
    vqStreamInfo info;
    Z5VoiceManager voices(256, 16);
    voices.setPolyphony(16);
    const int aliveBefore = patchTestModulesAlive().load();
    {
        Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
        std::atomic<bool> editing{true};
        std::atomic<int> audioRounds{0};

        std::thread audio([&] {
            float left[kFrames] = {};
            float right[kFrames] = {};
            float* channels[] = {left, right};
            const std::uint8_t note[] = {0x90, 60, 100};
            while (editing.load(std::memory_order_acquire)) {
                std::uint64_t flags = 0;
                patch.process(channels, channels, kFrames, &flags, 0);
                patch.handleMidi(note);
                patch.tempoChanged(0, 0.0);
                audioRounds.fetch_add(1, std::memory_order_relaxed);
            }
        });

        std::printf("seed %u\n", kSeed);
        std::mt19937 random(kSeed);
        const char* types[] = {PatchTestType::kGain, PatchTestType::kSynth, PatchTestType::kMidi};
        for (int round = 0; round < kEditRounds; ++round) {
            const std::string text = partText(types[random() % 3], "p");
            const int count = patch.getNumParts();
            switch (random() % 4) {
            case 0:
            case 1:
                patch.insertPart(static_cast<int>(random() % static_cast<unsigned>(count + 1)), text.c_str(),
                                 static_cast<int>(text.size()), true);
                break;
            case 2:
                if (count > 0)
                    patch.replacePart(static_cast<int>(random() % static_cast<unsigned>(count)), text.c_str(),
                                      static_cast<int>(text.size()), true);
                break;
            default:
                if (count > 0)
                    patch.removePart(static_cast<int>(random() % static_cast<unsigned>(count)));
                break;
            }
            if (round % 7 == 0)
                patch.idle();
            if (round % kEditsPerAudioRound == 0) {
                // Let the audio thread take what was published before editing on.
                const int seen = audioRounds.load(std::memory_order_acquire);
                while (audioRounds.load(std::memory_order_acquire) < seen + 2)
                    std::this_thread::yield();
            }
        }
        editing.store(false, std::memory_order_release);
        audio.join();
        EXPECT_GT(audioRounds.load(), 0);
    }
    EXPECT_EQ(patchTestModulesAlive().load(), aliveBefore) << "every part is released once";
}

TEST(Z5PatchConcurrencyTest, PartEditsWhileTheAudioThreadProcesses)
{
    editWhileProcessing();
}

TEST(Z5PatchSanitizedTest, PartEditsWhileTheAudioThreadProcesses)
{
    editWhileProcessing();
}

} // namespace
