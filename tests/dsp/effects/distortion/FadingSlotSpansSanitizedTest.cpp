#include "dsp/blocks/FadingEffectSlot.h"
#include "dsp/effects/distortion/ProfiledDistortion.h"
#include "dsp/effects/distortion/TrindleMKII.h"
#include "tests/dsp/effects/distortion/DriveTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kSpansRate = 48000.0f;
constexpr int kSpansScratch = 128;
constexpr int kSpansHostBlock = 512;

// A fading stage over a distortion, its scratch exactly `scratch` frames long (on the heap, so
// that AddressSanitizer sees any access past it).
struct FadingStage {
    explicit FadingStage(int scratch) : left(new float[static_cast<std::size_t>(scratch)]), right(new float[static_cast<std::size_t>(scratch)])
    {
        DspBlockRig rig(kSpansRate, scratch);
        module.setParameter(ProfiledDistortion::kDepth, 0.8f);
        module.prepare(&rig.info);
        slot.module = &module;
        slot.prepare(kSpansRate, left.get(), right.get(), scratch);
        slot.on = true;
    }
    ProfiledDistortion module { nullptr, nullptr };
    std::unique_ptr<float[]> left, right;
    FadingEffectSlot slot;
};

} // namespace

// Run under AddressSanitizer: a fade in spans at offsets into host-sized buffers, and a call
// longer than the scratch, sound as the same fade rendered at offset 0.
TEST(FadingSlotSpansSanitized, AFadeAtAnOffsetOrLongerThanTheScratchStaysInsideIt)
{
    struct Case { int offset; int frames; };
    const Case cases[] = { { 0, 128 }, { 300, 128 }, { 384, 128 }, { 0, 512 } };
    for (const Case& c : cases) {
        FadingStage stage(kSpansScratch);
        FadingStage reference(kSpansHostBlock);
        DspChannels host = Drive::stereo(Drive::noise(0.5f, kSpansHostBlock, 3), Drive::noise(0.5f, kSpansHostBlock, 4));
        DspChannels alone = Drive::stereo(std::vector<float>(host[0].begin() + c.offset, host[0].begin() + c.offset + c.frames),
                                          std::vector<float>(host[1].begin() + c.offset, host[1].begin() + c.offset + c.frames));
        float* hostChannels[2] = { host[0].data(), host[1].data() };
        float* aloneChannels[2] = { alone[0].data(), alone[1].data() };
        std::uint64_t flags = 0;
        stage.slot.process(hostChannels, hostChannels, c.frames, &flags, c.offset);
        // The reference renders from offset 0 in calls of the scratch's length: the pieces a longer
        // call is cut into.
        for (int done = 0; done < c.frames; done += kSpansScratch) {
            float* piece[2] = { aloneChannels[0] + done, aloneChannels[1] + done };
            flags = 0;
            reference.slot.process(piece, piece, std::min(kSpansScratch, c.frames - done), &flags, 0);
        }
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.frames; ++i)
                ASSERT_EQ(host[static_cast<std::size_t>(ch)][static_cast<std::size_t>(c.offset + i)],
                          alone[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)])
                    << "offset " << c.offset << " frames " << c.frames << " at " << i;
        EXPECT_NEAR(stage.slot.position, c.frames * 50.0f / kSpansRate, 1e-5f);
    }
}

// The same through the multi-effect: prepared for blocks of 128, given spans of a 512-frame block.
TEST(FadingSlotSpansSanitized, TheMultiEffectFadesStagesInSpansOfALargerBlock)
{
    DspBlockRig rig(kSpansRate, kSpansScratch);
    TrindleMKII trindle(nullptr, nullptr);
    trindle.setParameter(TrindleMKII::kFirstDistortion, 0.8f);
    trindle.setParameter(TrindleMKII::kFirstDigital, 0.8f);
    trindle.prepare(&rig.info);
    DspChannels host = Drive::stereo(Drive::noise(0.5f, kSpansHostBlock, 3), Drive::noise(0.5f, kSpansHostBlock, 4));
    float* channels[2] = { host[0].data(), host[1].data() };
    for (int round = 0; round < 12; ++round) {
        trindle.setParameter(TrindleMKII::kDistortionOn, round % 4 < 2 ? 1.0f : 0.0f);
        trindle.setParameter(TrindleMKII::kDigitalOn, round % 3 == 0 ? 1.0f : 0.0f);
        for (const int offset : { 0, 300, 384 }) {
            std::uint64_t flags = 0;
            trindle.process(channels, channels, 128, &flags, offset);
        }
        std::uint64_t flags = 0;
        trindle.process(channels, channels, kSpansHostBlock, &flags, 0);
    }
    EXPECT_TRUE(Drive::finite(host));
}
