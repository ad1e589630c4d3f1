/*
 * Pins how the reverb turns parameter settings into delay lengths, gains and filter coefficients,
 * and how it behaves when a delay changes while it runs. Each case builds a fresh rig from a
 * sample rate and a list of settings, then reads the reverb's getters or the output of an impulse.
 * The last test depends on call order: it renders, changes a parameter, then steps on in small
 * blocks until the hold has passed. Expected sample counts belong to the rate given to the rig.
 */
#include "dsp/effects/reverbs/EconomyReverb.h"

#include "tests/dsp/effects/reverbs/ReverbImpulseRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using ER = EconomyReverb;
using EconomyRig = ReverbImpulseRig<ER>;



} // namespace

TEST(EconomyReverb, SizeSetsTheDiffusionSegmentsAndTheNetworkDelays)
{
    struct EconomySizeCase {
        float size;
        std::array<std::int32_t, 6> segments;
        std::int32_t network;
    };
    // Size 0 shortens the delays to about 45 % of their Size 1 lengths, not to zero: 122 / 269 and
    // 3969 / 8731 both come to roughly 0.45.
    const EconomySizeCase cases[] = {
        { 1.0f, { 269, 408, 528, 675, 1155, 1580 }, 8731 },
        { 0.0f, { 122, 185, 240, 306, 525, 718 }, 3969 },
    };
    for (const EconomySizeCase& c : cases) {
        EconomyRig rig(44100.0f, { { ER::kSize, c.size } });
        const auto segments = rig.reverb.getSegments();
        for (std::size_t k = 0; k < c.segments.size(); ++k)
            EXPECT_EQ(segments[k], c.segments[k]) << "Size " << c.size << ", segment " << k;
        EXPECT_EQ(segments[6], 1) << "no pre-delay: the diffused signal is read one sample on";
        EXPECT_EQ(rig.reverb.getNetworkDelays()[0], c.network) << "Size " << c.size;
    }
    // No settings are passed, so these three lengths hold for the default Size.
    EconomyRig full(44100.0f);
    const auto delays = full.reverb.getNetworkDelays();
    EXPECT_EQ(delays[1], 6898);
    EXPECT_EQ(delays[2], 5449);
    EXPECT_EQ(delays[3], 4305);
}

TEST(EconomyReverb, MixWidthTimeAndFiltersFollowTheirLaws)
{
    struct EconomyMixCase {
        float mix, width, wet, dry;
    };
    // The wet column is mix * (0.37 - 0.1 * width), for example 0.5 * 0.27 = 0.135. The dry column
    // is not linear in mix: half mix still leaves 0.75.
    const EconomyMixCase cases[] = {
        { 1.0f, 0.0f, 0.37f, 0.0f }, { 1.0f, 1.0f, 0.27f, 0.0f }, { 0.5f, 0.0f, 0.185f, 0.75f }, { 0.5f, 1.0f, 0.135f, 0.75f },
    };
    for (const EconomyMixCase& c : cases) {
        EconomyRig rig(44100.0f, { { ER::kWidth, c.width }, { ER::kMix, c.mix } });
        EXPECT_NEAR(rig.reverb.getWetTarget(), c.wet, 1e-6f) << c.mix << " / " << c.width;
        EXPECT_NEAR(rig.reverb.getDryTarget(), c.dry, 1e-6f) << c.mix << " / " << c.width;
    }
    EconomyRig still(44100.0f, { { ER::kRevTime, 0.0f }, { ER::kHighCut, 0.995f }, { ER::kDamping, 0.995f } });
    EXPECT_FLOAT_EQ(still.reverb.getFeedback(), 0.0f);
    EXPECT_FLOAT_EQ(still.reverb.getCoefficientA(), 0.35f);
    EXPECT_FLOAT_EQ(still.reverb.getCoefficientB(), 0.3f);
    EXPECT_FLOAT_EQ(still.reverb.getHighCutCoefficient(), 1.0f);
    EXPECT_FLOAT_EQ(still.reverb.getDampingCoefficient(), 1.0f);
    EconomyRig longest(44100.0f, { { ER::kRevTime, 1.0f } });
    EXPECT_NEAR(longest.reverb.getFeedback(), 0.918f, 0.001f);
    EXPECT_NEAR(longest.reverb.getCoefficientA(), 0.828f, 0.001f);

    // Width 0: both outputs alike.
    EconomyRig mono(44100.0f, { { ER::kWidth, 0.0f }, { ER::kMix, 1.0f } });
    const DspChannels out = mono.impulse(0.3);
    for (std::size_t i = 0; i < out[0].size(); ++i)
        ASSERT_NEAR(out[0][i], out[1][i], 1e-6f) << i;
    EconomyRig wide(44100.0f, { { ER::kWidth, 1.0f }, { ER::kMix, 1.0f } });
    const DspChannels apart = wide.impulse(0.3);
    double difference = 0.0;
    // Keeps the largest gap between the two sides, so one clearly different sample is enough.
    for (std::size_t i = 0; i < apart[0].size(); ++i)
        difference = std::max(difference, static_cast<double>(std::fabs(apart[0][i] - apart[1][i])));
    EXPECT_GT(difference, 1e-4);
}

TEST(EconomyReverb, AnImpulseLeavesATailThatDecays)
{
    EconomyRig rig(48000.0f, { { ER::kMix, 1.0f }, { ER::kRevTime, 0.3f } });
    // At 48 kHz 4800 and 24000 samples are 0.1 s and 0.5 s; they must be rescaled if the rig's
    // rate changes.
    expectReverbTailDecays(rig.impulse(3.0), 4800, 24000, 24000);
}

TEST(EconomyReverb, APreDelayOrSizeChangeMutesTheWetPathForItsHold)
{
    EconomyRig rig(44100.0f, { { ER::kMix, 1.0f } });
    DspChannels noise(2, std::vector<float>(4410, 0.25f));
    rig.rig.render(rig.reverb, noise);
    rig.reverb.setParameter(ER::kPreDelay, 0.0005f);
    EXPECT_FALSE(rig.reverb.hasPendingChange()) << "a change below 0.001 does nothing";
    EXPECT_EQ(rig.reverb.getMuteHold(), 0);

    rig.reverb.setParameter(ER::kPreDelay, 0.5f);
    EXPECT_TRUE(rig.reverb.hasPendingChange());
    // 0.2 s at 44100 Hz, set by setParameter itself before any further block is rendered.
    EXPECT_EQ(rig.reverb.getMuteHold(), 8820);
    // Blocks of 64 from the change: laid out once the wet path has faded, held silent to the end
    // of the 0.2 s hold, back after it.
    DspChannels block(2, std::vector<float>(64, 0.25f));
    // 0 stands for "not laid out yet", which is unambiguous because the loop counts from 64.
    std::size_t laidOutAt = 0;
    float wetBeforeHoldEnds = 1.0f;
    for (std::size_t done = 64; done <= 17640; done += 64) {
        rig.rig.render(rig.reverb, block);
        if (laidOutAt == 0 && !rig.reverb.hasPendingChange()) {
            laidOutAt = done;
            EXPECT_EQ(rig.reverb.getSegments()[6], static_cast<std::int32_t>(62.5f * 0.001f * 44100.0f) + 1);
        }
        // Overwritten on each block, so the value kept is the last one inside the hold, at sample
        // 8768 (137 blocks of 64).
        if (done <= 8820)
            wetBeforeHoldEnds = rig.reverb.getWet();
    }
    EXPECT_GT(laidOutAt, 0u);
    EXPECT_LT(laidOutAt, 8820u);
    EXPECT_LT(wetBeforeHoldEnds, 0.01f) << "still held";
    EXPECT_GT(rig.reverb.getWet(), 0.1f) << "back after the hold";

    rig.reverb.setParameter(ER::kSize, 0.2f);
    // 0.5 s at 44100 Hz: a Size change holds longer than the 0.2 s of a pre-delay change.
    EXPECT_EQ(rig.reverb.getMuteHold(), 22050);
}
