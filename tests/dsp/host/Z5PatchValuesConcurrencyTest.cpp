#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5Assignment.h"
#include "dsp/host/Z5VoiceManager.h"

#include "tests/support/Z5PatchTestModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

using namespace Felu::Test;
using Ysk::Z5M::vqStreamInfo;
using Ysk::Z5M::Z5Assignment;
using Ysk::Z5M::Z5Patch;
using Ysk::Z5M::Z5VoiceManager;

namespace {

constexpr int kPatchValueRounds = 2000;

} // namespace

// The thread that processes the patch sets one of the patch's own parameters and a part's mute
// back and forth while the editing thread shows both: each reading is one of the values set.
TEST(Z5PatchValuesConcurrencyTest, PatchAndPartValuesSetOnOneThreadAreReadWholeOnAnother)
{
    registerPatchTestModules();
    vqStreamInfo info;
    Z5VoiceManager voices(256, 16);
    Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
    const std::string text = partText(PatchTestType::kGain, "gain");
    ASSERT_TRUE(patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true));
    patch.prepare(&info);
    struct Value {
        float first;
        float second;
    };
    const Value glide{0.25f, 0.75f};
    const Value mute{0.0f, 1.0f};
    const float glideBefore = patch.getParameter(Z5Patch::kGlideTime);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int round = 0; round < kPatchValueRounds; ++round) {
            const bool second = (round & 1) != 0;
            patch.setParameter(Z5Patch::kGlideTime, second ? glide.second : glide.first);
            patch.setPartParameter(0, Z5Assignment::kMuteIndex, second ? mute.second : mute.first);
        }
        done.store(true);
    });
    bool glideWhole = true;
    bool muteWhole = true;
    for (int round = 0; round < kPatchValueRounds || !done.load(); ++round) {
        const float g = patch.getParameter(Z5Patch::kGlideTime);
        glideWhole = glideWhole && (g == glide.first || g == glide.second || g == glideBefore);
        const float m = patch.getPartParameter(0, Z5Assignment::kMuteIndex);
        muteWhole = muteWhole && (m == mute.first || m == mute.second);
    }
    audio.join();
    EXPECT_TRUE(glideWhole);
    EXPECT_TRUE(muteWhole);
    EXPECT_FLOAT_EQ(patch.getParameter(Z5Patch::kGlideTime), glide.second);
    EXPECT_FLOAT_EQ(patch.getPartParameter(0, Z5Assignment::kMuteIndex), mute.second);
}

// The audio thread processes a synth part that produces a steady half-scale signal while the
// editing thread reads the mono and stereo levels (each reading clears the peaks): every level
// is one that peaks up to half scale give (0 right after a reading), never a torn one.
TEST(Z5PatchValuesConcurrencyTest, LevelsReadWhileTheAudioThreadRaisesThePeaksStayWhole)
{
    constexpr int kMeterFrames = 64;
    constexpr int kMeterBlocks = 2000;
    constexpr float kProduce = 0.5f;
    registerPatchTestModules();
    vqStreamInfo info;
    info.blockSize = kMeterFrames;
    Z5VoiceManager voices(256, 16);
    Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
    const std::string text = partText(PatchTestType::kSynth, "synth");
    ASSERT_TRUE(patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true));
    auto* synth = dynamic_cast<PatchTestModule*>(patch.getPartModule(0));
    ASSERT_NE(synth, nullptr);
    synth->produce = kProduce;
    patch.prepare(&info);
    // The level of a half-scale peak; quieter peaks (the fade-in, the panned halves) read lower.
    const float halfScale = 1.0f + 0.14f * std::log(kProduce);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        float left[kMeterFrames] = {};
        float right[kMeterFrames] = {};
        float* channels[] = {left, right};
        for (int block = 0; block < kMeterBlocks; ++block) {
            std::uint64_t flags = 0;
            patch.process(channels, channels, kMeterFrames, &flags, 0);
        }
        done.store(true);
    });
    bool whole = true;
    const auto known = [&](float level) {
        return std::isfinite(level) && level >= 0.0f && level <= halfScale + 1e-4f;
    };
    for (int round = 0; round < kMeterBlocks || !done.load(); ++round) {
        std::int64_t size = 0;
        const auto* mono = static_cast<const float*>(patch.getData(Z5Patch::kMonoLevelId, &size));
        whole = whole && mono != nullptr && known(mono[0]);
        const auto* stereo = static_cast<const float*>(patch.getData(Z5Patch::kStereoLevelsId, &size));
        whole = whole && stereo != nullptr && known(stereo[0]) && known(stereo[1]);
    }
    audio.join();
    EXPECT_TRUE(whole);
}

// The audio thread solos and unsolos an instrument part between blocks, so that each block sets
// the patch's solo state anew, while the editing thread asks for that state: one byte, 0 or 1.
TEST(Z5PatchValuesConcurrencyTest, TheSoloStateReadWhileTheAudioThreadSetsItIsOneOrZero)
{
    constexpr int kSoloFrames = 32;
    constexpr int kSoloBlocks = 2000;
    constexpr int kBlocksPerSolo = 3;
    registerPatchTestModules();
    vqStreamInfo info;
    info.blockSize = kSoloFrames;
    Z5VoiceManager voices(256, 16);
    Z5Patch patch(nullptr, &info, nullptr, &voices, nullptr);
    const std::string text = partText(PatchTestType::kSynth, "synth");
    ASSERT_TRUE(patch.insertPart(0, text.c_str(), static_cast<int>(text.size()), true));
    patch.prepare(&info);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        float left[kSoloFrames] = {};
        float right[kSoloFrames] = {};
        float* channels[] = {left, right};
        for (int block = 0; block < kSoloBlocks; ++block) {
            if (block % kBlocksPerSolo == 0)
                patch.setPartParameter(0, Z5Assignment::kSoloIndex, (block / kBlocksPerSolo) % 2 == 0 ? 1.0f : 0.0f);
            std::uint64_t flags = 0;
            patch.process(channels, channels, kSoloFrames, &flags, 0);
        }
        done.store(true);
    });
    bool oneOrZero = true;
    for (int round = 0; round < kSoloBlocks || !done.load(); ++round) {
        std::int64_t size = 0;
        const auto* state = static_cast<const std::uint8_t*>(patch.getData(Z5Patch::kSoloActiveId, &size));
        oneOrZero = oneOrZero && state != nullptr && size == 1 && *state <= 1;
    }
    audio.join();
    EXPECT_TRUE(oneOrZero);
    // The last blocks ran soloed.
    std::int64_t size = 0;
    const auto* last = static_cast<const std::uint8_t*>(patch.getData(Z5Patch::kSoloActiveId, &size));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, 1);
}
