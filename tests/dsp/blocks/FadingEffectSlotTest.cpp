/*
 * Checks that an effect slot blends its module in and out when switched, instead of jumping. The
 * rig sends blocks of 1.0 through the slot while the module answers 2.0, so each output sample
 * shows the module's share directly: 1.25 would mean a quarter. Setting the slot's on flag takes
 * effect in the next block processed.
 */
#include "dsp/blocks/FadingEffectSlot.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ysk::Z5M;

namespace {

// Writes a constant 2.0 and counts the prepares it receives without a record.
class FadingSlotProbe : public vqDSP {
public:
    FadingSlotProbe() : vqDSP(nullptr, nullptr) {}
    bool prepare(vqStreamInfo* info) override
    {
        // A null record is the slot's way of resetting the module, so these calls are counted
        // apart from a real prepare.
        if (info == nullptr)
            ++resets;
        return vqDSP::prepare(info);
    }
    void process(float**, float** out, std::int64_t n, std::uint64_t*, std::int64_t offset) override
    {
        for (int c = 0; c < 2; ++c)
            for (std::int64_t i = 0; i < n; ++i)
                out[c][offset + i] = 2.0f;
    }
    int resets = 0;
};

// Longer than the 960-sample fade, so one block holds a whole fade and 40 settled samples.
constexpr int kFadingSlotBlock = 1000;

struct FadingSlotRig {
    FadingSlotRig()
    {
        slot.module = &probe;
        slot.prepare(48000.0f, scratchL.data(), scratchR.data(), kFadingSlotBlock);
    }
    // One block of 1.0 through the slot, in place; answers the left channel.
    std::vector<float> block()
    {
        std::vector<float> l(kFadingSlotBlock, 1.0f), r(kFadingSlotBlock, 1.0f);
        float* io[2] = { l.data(), r.data() };
        std::uint64_t flags = 0;
        slot.process(io, io, kFadingSlotBlock, &flags, 0);
        return l;
    }
    FadingSlotProbe probe;
    std::vector<float> scratchL = std::vector<float>(kFadingSlotBlock);
    std::vector<float> scratchR = std::vector<float>(kFadingSlotBlock);
    FadingEffectSlot slot;
};

} // namespace

TEST(FadingEffectSlot, SwitchingCrossfadesOverTwentyMillisecondsAndResetsAModuleFadedOut)
{
    FadingSlotRig rig;
    EXPECT_EQ(rig.block(), std::vector<float>(kFadingSlotBlock, 1.0f)); // off: the input passes

    rig.slot.on = true;
    const std::vector<float> in = rig.block();
    // 960 samples at 48 kHz: the module's share grows by 1/960 per sample.
    EXPECT_NEAR(in[0], 1.0f + 1.0f / 960.0f, 1e-5f);
    // Sample 479 has a share of 480 / 960, giving 0.5 * 1 + 0.5 * 2 = 1.5.
    EXPECT_NEAR(in[479], 1.5f, 1e-3f);
    EXPECT_FLOAT_EQ(in[980], 2.0f);
    EXPECT_EQ(rig.block(), std::vector<float>(kFadingSlotBlock, 2.0f)); // steady on
    EXPECT_EQ(rig.probe.resets, 0);

    rig.slot.on = false;
    const std::vector<float> out = rig.block();
    EXPECT_NEAR(out[479], 1.5f, 1e-3f);
    EXPECT_FLOAT_EQ(out[980], 1.0f);
    // The reset comes within the block that completes the fade-out; fading in caused none.
    EXPECT_EQ(rig.probe.resets, 1);
    EXPECT_EQ(rig.block(), std::vector<float>(kFadingSlotBlock, 1.0f));
}
