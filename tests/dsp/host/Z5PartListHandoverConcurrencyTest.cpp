#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5Assignment.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5PartSlot.h"
#include "dsp/host/Z5VoiceManager.h"

#include "tests/support/HangGuard.h"
#include "tests/support/Z5PatchTestModules.h"
#include "tests/support/Z5ResetWatchModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

using namespace Felu::Test;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5PartEntry;
using Ysk::Z5M::Z5Patch;
using Ysk::Z5M::Z5VoiceManager;

namespace {

constexpr int kHandoverFrames = 32;
constexpr int kHandoverResets = 40;

} // namespace

// The editing thread mutes and unmutes the watched part, keeps publishing part lists that hold
// it (another part comes and goes before it) and idles, resetting it whenever it has faded out;
// the audio thread processes and sends MIDI and tempo changes. No call, the handed-over entry included,
// may reach the part while its reset runs, and the part ends up with its entry of the list in use.
TEST(Z5PartListHandoverConcurrencyTest, APartListTakenDuringAResetReachesThePartOnlyAfterIt)
{
    registerPatchTestModules();
    Z5ResetWatchModule::registerType();
    vqStreamInfo info;
    info.blockSize = kHandoverFrames;
    Z5VoiceManager voices(256, 16);
    Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
    const std::string watchedText = partText(Z5ResetWatchModule::kType, "watched");
    const std::string otherText = partText(PatchTestType::kGain, "other");
    ASSERT_TRUE(patch.insertPart(0, watchedText.c_str(), static_cast<int>(watchedText.size()), true));
    auto* watched = dynamic_cast<Z5ResetWatchModule*>(patch.getPartModule(0));
    ASSERT_NE(watched, nullptr);
    patch.prepare(&info);

    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    float left[kHandoverFrames] = {};
    float right[kHandoverFrames] = {};
    float* channels[] = {left, right};
    std::thread audio([&] {
        const std::uint8_t noteOn[] = {0x90, 60, 100};
        const std::uint8_t noteOff[] = {0x80, 60, 0};
        for (int block = 0; running.load(); ++block) {
            std::uint64_t flags = 0;
            patch.process(channels, channels, kHandoverFrames, &flags, 0);
            patch.handleMidi(block % 2 == 0 ? noteOn : noteOff);
            patch.tempoChanged(0, 0.0);
            blocks.fetch_add(1);
        }
    });
    const auto watchedIndex = [&] { return patch.getNumParts() - 1; };
    bool muted = false;
    int edits = 0;
    // Edits go on until idle has made its resets, however the threads are scheduled.
    HangGuard guard("idle's resets of the faded-out part");
    for (; watched->resets.load() < kHandoverResets && !guard.expired(); ++edits) {
        // Mute the playing part; unmute it once idle has reset it, so that it fades out again.
        const std::uint32_t state = patch.getPartSlot(watchedIndex())->runState.load();
        if (muted ? state == Ysk::Z5M::Z5PartSlot::kReady : state == Ysk::Z5M::Z5PartSlot::kActive) {
            muted = !muted;
            patch.setPartParameter(watchedIndex(), Ysk::Z5M::Z5Assignment::kMuteIndex, muted ? 1.0f : 0.0f);
        }
        if (patch.getNumParts() > 1)
            patch.removePart(0);
        else
            patch.insertPart(0, otherText.c_str(), static_cast<int>(otherText.size()), true);
        // The audio thread takes the list at its next call; the reset may be running by then.
        const int seen = blocks.load();
        patch.idle();
        while (blocks.load() < seen + 1 && !guard.expired())
            std::this_thread::yield();
    }
    running.store(false);
    audio.join();

    EXPECT_GE(watched->resets.load(), kHandoverResets) << "idle reset the faded-out part (" << edits << " edits)";
    EXPECT_EQ(watched->overlaps.load(), 0) << "calls that reached the part during its reset";
    // The last list is taken and its entry handed over by the next call.
    std::uint64_t flags = 0;
    patch.process(channels, channels, kHandoverFrames, &flags, 0);
    const Z5PartEntry* entry = watched->entry.load();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->slot, patch.getPartSlot(patch.getNumParts() - 1));
    EXPECT_EQ(entry->slot->module, watched);
}
