#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5Assignment.h"
#include "dsp/host/Z5ModuleFactory.h"
#include "dsp/host/Z5PartSlot.h"
#include "dsp/host/Z5VoiceManager.h"

#include "tests/support/Z5PatchTestModules.h"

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

constexpr const char* kHandoverWatchType = "TestPatchHandoverWatch";
constexpr int kHandoverFrames = 32;
// A reset long enough for the audio thread to take an array meanwhile: yields, not a time.
constexpr int kHandoverResetYields = 30;
constexpr int kHandoverResets = 40;
constexpr int kHandoverMaxEdits = 200'000;

// An instrument that counts every call reaching it while its reset (a prepare without a stream
// record) runs, the part entry among them, and keeps the entry it was handed last.
class HandoverWatchModule : public Ysk::Z5M::vqDSP {
public:
    HandoverWatchModule(Ysk::Z5M::vqDSP_Parent* parentModule, vqStreamInfo* info) : vqDSP(parentModule, info) {}
    bool prepare(vqStreamInfo* info) override
    {
        if (info == nullptr) {
            resetting.store(true);
            for (int i = 0; i < kHandoverResetYields; ++i)
                std::this_thread::yield();
            resets.fetch_add(1);
            resetting.store(false);
        }
        return vqDSP::prepare(info);
    }
    bool setData(std::uint32_t id, const void* data, std::int64_t size) override
    {
        if (id != Z5PartEntry::kDataId || size != Z5Patch::kPartEntryBytes)
            return vqDSP::setData(id, data, size);
        used();
        entry.store(static_cast<const Z5PartEntry*>(data));
        entries.fetch_add(1);
        return true;
    }
    void process(float**, float** out, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) override
    {
        used();
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = 0; i < frames; ++i)
                out[c][offset + i] += 0.25f;
        *flags &= ~Ysk::Z5M::ProcessFlags::kOutputSilent;
    }
    bool handleMidi(const std::uint8_t*) override
    {
        used();
        return true;
    }
    void tempoChanged(std::uint32_t, double) override { used(); }

    std::atomic<bool> resetting{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> resets{0};
    std::atomic<int> entries{0};
    std::atomic<const Z5PartEntry*> entry{nullptr};

private:
    void used()
    {
        if (resetting.load())
            overlaps.fetch_add(1);
    }
};

} // namespace

// The editing thread mutes and unmutes the watched part, keeps publishing part lists that hold
// it (another part comes and goes before it) and idles, resetting it whenever it has faded out;
// the audio thread processes and sends MIDI and tempo changes. No call, the handed-over entry included,
// may reach the part while its reset runs, and the part ends up with its entry of the list in use.
TEST(Z5PartListHandoverConcurrencyTest, APartListTakenDuringAResetReachesThePartOnlyAfterIt)
{
    registerPatchTestModules();
    static const bool registered = [] {
        Ysk::Z5M::Z5ModuleFactory::shared().registerType(
            kHandoverWatchType,
            [](Ysk::Z5M::vqDSP_Parent* p, vqStreamInfo* i) -> Ysk::Z5M::vqDSP* { return new HandoverWatchModule(p, i); },
            Ysk::Z5M::ModuleKind::kInstrument);
        return true;
    }();
    (void)registered;
    vqStreamInfo info;
    info.blockSize = kHandoverFrames;
    Z5VoiceManager voices(256, 16);
    Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
    const std::string watchedText = partText(kHandoverWatchType, "watched");
    const std::string otherText = partText(PatchTestType::kGain, "other");
    ASSERT_TRUE(patch.insertPart(0, watchedText.c_str(), static_cast<int>(watchedText.size()), true));
    auto* watched = dynamic_cast<HandoverWatchModule*>(patch.getPartModule(0));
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
    for (; edits < kHandoverMaxEdits && watched->resets.load() < kHandoverResets; ++edits) {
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
        while (blocks.load() < seen + 1)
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
