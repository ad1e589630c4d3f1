/*
 * Stresses a patch with two threads at once, one of them running audio blocks, MIDI and tempo
 * calls. In the first scenario the other thread edits the part list at random, and a count of live
 * modules taken before and after shows whether every part was released. In the second the audio
 * thread mutes and unmutes one watched part while the calling thread keeps idling, and the watched
 * module counts its resets and the calls that overlapped them. Atomic counters and flags pace the
 * threads, and each scenario joins its audio thread before the patch goes out of scope.
 */
#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5Assignment.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5VoiceManager.h"

#include "tests/support/HangGuard.h"
#include "tests/support/Z5ResetWatchModule.h"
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
// Edit rounds 0, 3, 6 and so on up to 297 wait for the audio thread, which makes 100 waits in 300
// rounds.
constexpr int kEditsPerAudioRound = 3;
// A fixed seed repeats the same sequence of random draws on each run; how the threads interleave
// still varies.
constexpr std::uint32_t kSeed = 20261217;

// The audio thread processes and takes MIDI while the editing thread inserts, replaces and
// removes parts and idles; every array and slot must outlive the audio thread's last look.
void editWhileProcessing()
{
    registerPatchTestModules();
    vqStreamInfo info;
    Z5VoiceManager voices(256, 16);
    voices.setPolyphony(16);
    // The count is taken as a baseline, so modules already alive elsewhere in the process do not
    // disturb the comparison at the end.
    const int aliveBefore = patchTestModulesAlive().load();
    {
        // The patch lives in an inner scope so that its destructor has released the remaining
        // parts before the live count is compared.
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
                // Counted after all three calls, so one step means a complete round of processing,
                // MIDI and tempo.
                audioRounds.fetch_add(1, std::memory_order_relaxed);
            }
        });

        std::printf("seed %u\n", kSeed);
        std::mt19937 random(kSeed);
        const char* types[] = {PatchTestType::kGain, PatchTestType::kSynth, PatchTestType::kMidi};
        for (int round = 0; round < kEditRounds; ++round) {
            const std::string text = partText(types[random() % 3], "p");
            const int count = patch.getNumParts();
            // Two of the four cases insert, so the list tends to grow. Replacing and removing are
            // skipped on an empty list, which also avoids a modulo by zero.
            switch (random() % 4) {
            case 0:
            case 1:
                // The modulo by count + 1 allows the index one past the last part: with 2 parts
                // the index is 0, 1 or 2, and 2 appends.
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
                // Two rounds are needed because the one in progress when the counter was read may
                // have called process before the edit; the second must have started after it. On a
                // timeout the break leaves the edit loop, so the audio thread is still stopped and
                // joined.
                if (!waitUntil([&] { return audioRounds.load(std::memory_order_acquire) >= seen + 2; },
                               "two audio rounds after an edit"))
                    break;
            }
        }
        editing.store(false, std::memory_order_release);
        // The join has to come before the end of the scope, since the audio thread uses the patch
        // by reference.
        audio.join();
        EXPECT_GT(audioRounds.load(), 0);
    }
    EXPECT_EQ(patchTestModulesAlive().load(), aliveBefore) << "every part is released once";
}

constexpr int kResetWatchResets = 40;
// Block 0 mutes, block 48 unmutes, block 96 mutes again. Each state lasts 48 blocks of 32 frames,
// or 1536 frames.
constexpr int kResetWatchBlocksPerMute = 48;

// The audio thread mutes and unmutes a part, so it fades out and comes back, and sends it MIDI
// and tempo changes, while the idle thread resets the faded-out part: no call of the audio
// thread may reach the part while its reset runs, and the part plays again afterwards. The audio
// thread keeps playing until the idle thread has made its resets and the part has come back,
// however the threads are scheduled.
void resetWhileTheAudioThreadBringsThePartBack()
{
    Z5ResetWatchModule::registerType();
    vqStreamInfo info;
    info.blockSize = kFrames;
    Z5VoiceManager voices(256, 16);
    Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
    const std::string text = partText(Z5ResetWatchModule::kType, "watched");
    ASSERT_TRUE(patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true));
    auto* watched = dynamic_cast<Z5ResetWatchModule*>(patch.getPartModule(0));
    // The ASSERT checks return from this function, so they stand before the thread starts; leaving
    // with a joinable std::thread would terminate the process. The checks after the join use
    // EXPECT.
    ASSERT_NE(watched, nullptr);
    patch.prepare(&info);

    HangGuard guard("the idle thread's resets of the faded-out part and the part's return");
    std::atomic<bool> running{true};
    // -1 means that no reset has been seen yet, as 0 would be a possible count of processed
    // blocks.
    std::atomic<int> processedAtFirstReset{-1};
    std::thread audio([&] {
        float left[kFrames] = {};
        float right[kFrames] = {};
        float* channels[] = {left, right};
        const std::uint8_t noteOn[] = {0x90, 60, 100};
        const std::uint8_t noteOff[] = {0x80, 60, 0};
        const std::uint8_t bend[] = {0xE0, 0, 80};
        for (int block = 0; running.load() && !guard.expired(); ++block) {
            if (block % kResetWatchBlocksPerMute == 0)
                patch.setPartParameter(0, Ysk::Z5M::Z5Assignment::kMuteIndex,
                                       (block / kResetWatchBlocksPerMute) % 2 == 0 ? 1.0f : 0.0f);
            std::uint64_t flags = 0;
            patch.process(channels, channels, kFrames, &flags, 0);
            patch.handleMidi(block % 2 == 0 ? noteOn : noteOff);
            patch.handleMidi(bend);
            patch.tempoChanged(0, 0.0);
            // Stored once, at the first block that sees a reset. Any later growth of the processed
            // count then shows that the part was played again after being reset.
            if (processedAtFirstReset.load() < 0 && watched->resets.load() > 0)
                processedAtFirstReset.store(watched->processed.load());
        }
        // When the guard expires, this store is what ends the idle loop on the other thread, which
        // does not look at the guard itself.
        running.store(false);
    });
    const auto enough = [&] {
        const int first = processedAtFirstReset.load();
        return watched->resets.load() >= kResetWatchResets && first >= 0 && watched->processed.load() > first;
    };
    // The calling thread plays the idle thread here, without pausing between calls, so that resets
    // meet as many audio calls as possible.
    while (running.load() && !enough())
        patch.idle();
    running.store(false);
    audio.join();

    EXPECT_GE(watched->resets.load(), kResetWatchResets) << "the idle thread reset the faded-out part";
    EXPECT_EQ(watched->overlaps.load(), 0) << "calls that reached the part during its reset";
    EXPECT_GE(processedAtFirstReset.load(), 0);
    EXPECT_GT(watched->processed.load(), processedAtFirstReset.load()) << "the part came back after a reset";
}

TEST(Z5PatchConcurrencyTest, IdleResetsAFadedOutPartOnlyWhileTheAudioThreadLeavesItAlone)
{
    resetWhileTheAudioThreadBringsThePartBack();
}

TEST(Z5PatchConcurrencyTest, PartEditsWhileTheAudioThreadProcesses)
{
    editWhileProcessing();
}

// Same scenario under a second suite name, so a test filter can select it separately.
TEST(Z5PatchSanitizedTest, PartEditsWhileTheAudioThreadProcesses)
{
    editWhileProcessing();
}

} // namespace
