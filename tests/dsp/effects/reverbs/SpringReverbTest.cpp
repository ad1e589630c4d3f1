#include "dsp/effects/reverbs/SpringReverb.h"

#include "dsp/base/FourCharCode.h"
#include "tests/dsp/effects/reverbs/ReverbImpulseRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

using SpR = SpringReverb;
using SpringRig = ReverbImpulseRig<SpR>;



std::string springText(SpR& reverb, int index)
{
    char text[64] = {};
    reverb.getParameterInfo(index)->type->formatValue(text, sizeof text, reverb.getParameter(index));
    return text;
}

} // namespace

TEST(SpringReverb, LinesAndTapsAt44kHz)
{
    SpringRig rig(44100.0f);
    EXPECT_EQ(rig.reverb.getNetworkBase(), 8820);
    std::int32_t delays[5] = {};
    rig.reverb.getNetworkDelays(delays);
    const std::int32_t expected[5] = { 8820, 6350, 4572, 3292, 164 };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(delays[k], expected[k]) << k;
    std::int32_t start = 0;
    std::int32_t segments[4] = {};
    rig.reverb.getAllpassLayout(start, segments);
    EXPECT_EQ(start, 12789);
    const std::int32_t allpasses[4] = { 2425, 1746, 1257, 905 };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(segments[k], allpasses[k]) << k;
    EXPECT_EQ(rig.reverb.getTableTaps(), SpR::kShortTableTaps);
    EXPECT_EQ(rig.reverb.getHoldPeriod(), 3);
    SpringRig high(96000.0f);
    EXPECT_EQ(high.reverb.getTableTaps(), SpR::kLongTableTaps);
    EXPECT_EQ(high.reverb.getHoldPeriod(), 6);
}

TEST(SpringReverb, GainsFollowTheirLawsWhateverTheDisplayShows)
{
    struct SpringGainCase {
        float mix, width, dry, wet;
    };
    const SpringGainCase cases[] = {
        { 1.0f, 0.0f, 0.0f, 0.2f }, { 0.5f, 0.0f, 0.75f, 0.1f }, { 0.5f, 1.0f, 0.75f, 0.0825f },
    };
    for (const SpringGainCase& c : cases) {
        SpringRig rig(44100.0f, { { SpR::kWidth, c.width }, { SpR::kMix, c.mix } });
        EXPECT_NEAR(rig.reverb.getDryTarget(), c.dry, 1e-6f) << c.mix << " / " << c.width;
        EXPECT_NEAR(rig.reverb.getWetTarget(), c.wet, 1e-6f) << c.mix << " / " << c.width;
    }
    SpringRig shortest(44100.0f, { { SpR::kRevTime, 0.0f } });
    SpringRig longest(44100.0f, { { SpR::kRevTime, 1.0f } });
    EXPECT_FLOAT_EQ(shortest.reverb.getFeedbackTarget(), 0.5f);
    EXPECT_FLOAT_EQ(longest.reverb.getFeedbackTarget(), 0.9f);
    EXPECT_EQ(springText(shortest.reverb, SpR::kRevTime), "1.0");
    EXPECT_EQ(springText(longest.reverb, SpR::kRevTime), "10.0");
    // Low Cut 0.5 shows 141 Hz by its type but leaves the response flat.
    SpringRig flat(44100.0f);
    EXPECT_FLOAT_EQ(flat.reverb.getShelfGainTarget(), 0.0f);
    EXPECT_NE(springText(flat.reverb, SpR::kLowCut).find("141"), std::string::npos);
    SpringRig boosted(44100.0f, { { SpR::kLowCut, 0.0f } });
    SpringRig cut(44100.0f, { { SpR::kLowCut, 1.0f } });
    EXPECT_FLOAT_EQ(boosted.reverb.getShelfGainTarget(), 3.0f);
    EXPECT_FLOAT_EQ(cut.reverb.getShelfGainTarget(), -1.0f);

    // Width 0: both outputs alike.
    SpringRig mono(44100.0f, { { SpR::kMix, 1.0f } });
    const DspChannels out = mono.impulse(0.4);
    for (std::size_t i = 0; i < out[0].size(); ++i)
        ASSERT_NEAR(out[0][i], out[1][i], 1e-6f) << i;
}

TEST(SpringReverb, TheDispersionTablesHoldTheirStatedProperties)
{
    struct SpringTableCase {
        bool longTable;
        int taps;
        std::vector<double> first;
        int peakTap;
        double peak;
        double sum;
    };
    const SpringTableCase cases[] = {
        { false, 244, { -0.05267, -0.09973, -0.1118, -0.05597, 0.06332, 0.2134, 0.3519, 0.4476, 0.4878, 0.4716 }, 16, -0.9504, 0.1265 },
        { true, 266, { -0.03754, -0.08347, -0.1133 }, 18, -0.9452, 0.1309 },
    };
    for (const SpringTableCase& c : cases) {
        int taps = 0;
        const std::int16_t* table = SpR::dispersionTable(c.longTable, taps);
        ASSERT_EQ(taps, c.taps);
        for (std::size_t k = 0; k < c.first.size(); ++k)
            EXPECT_NEAR(table[k] * SpR::kTableStep, c.first[k], 0.6 * SpR::kTableStep + 1e-5) << c.taps << " tap " << k;
        int crossings = 0;
        int previousSign = 0;
        int peakAt = 0;
        double sum = 0.0;
        for (int k = 0; k < taps; ++k) {
            const int sign = (table[k] > 0) - (table[k] < 0);
            if (sign != 0 && previousSign != 0 && sign != previousSign)
                ++crossings;
            if (sign != 0)
                previousSign = sign;
            if (std::abs(table[k]) > std::abs(table[peakAt]))
                peakAt = k;
            sum += table[k] * SpR::kTableStep;
        }
        EXPECT_EQ(crossings, 108) << c.taps;
        EXPECT_EQ(peakAt, c.peakTap) << c.taps;
        EXPECT_NEAR(table[peakAt] * SpR::kTableStep, c.peak, 1e-4) << c.taps;
        EXPECT_NEAR(sum, c.sum, 0.002) << c.taps;
    }
}

TEST(SpringReverb, AnImpulseLeavesATailThatDecays)
{
    SpringRig rig(48000.0f, { { SpR::kMix, 1.0f }, { SpR::kRevTime, 0.3f } });
    expectReverbTailDecays(rig.impulse(3.0), 4800, 24000, 24000);
}

TEST(SpringReverb, APreDelayChangeMutesTheWetPathForItsHold)
{
    SpringRig rig(44100.0f, { { SpR::kMix, 1.0f } });
    DspChannels block(2, std::vector<float>(64, 0.25f));
    rig.rig.render(rig.reverb, block);
    rig.reverb.setParameter(SpR::kPreDelay, 0.1005f);
    EXPECT_FALSE(rig.reverb.hasPendingChange()) << "a change below 0.001 does nothing";
    rig.reverb.setParameter(SpR::kPreDelay, 0.5f);
    EXPECT_TRUE(rig.reverb.hasPendingChange());
    EXPECT_EQ(rig.reverb.getMuteHold(), 4410);
    std::size_t appliedAt = 0;
    float wetBeforeHoldEnds = 1.0f;
    for (std::size_t done = 64; done <= 22050; done += 64) {
        rig.rig.render(rig.reverb, block);
        if (appliedAt == 0 && !rig.reverb.hasPendingChange()) {
            appliedAt = done;
            EXPECT_EQ(rig.reverb.getPreDelaySamples(), static_cast<std::int32_t>(62.5f * 0.001f * 44100.0f));
        }
        if (done <= 4410)
            wetBeforeHoldEnds = rig.reverb.getWet();
    }
    EXPECT_GT(appliedAt, 0u);
    EXPECT_LT(wetBeforeHoldEnds, 0.01f);
    EXPECT_GT(rig.reverb.getWet(), 0.1f) << "back after the hold";
}

TEST(SpringReverb, FullyWetDataChangesOnlyThisInstancesMixDefault)
{
    DspBlockRig rig;
    SpR first(nullptr, &rig.info), second(nullptr, &rig.info);
    EXPECT_TRUE(first.setData(fourCharCode("PTCC"), nullptr, 0));
    EXPECT_FLOAT_EQ(first.getParameter(SpR::kMix), 1.0f);
    EXPECT_FLOAT_EQ(first.getParameterInfo(SpR::kMix)->defaultValue, 1.0f);
    EXPECT_FLOAT_EQ(second.getParameterInfo(SpR::kMix)->defaultValue, 0.5f);
    second.setParameter(SpR::kMix, 0.2f);
    second.resetToDefaults();
    EXPECT_FLOAT_EQ(second.getParameter(SpR::kMix), 0.5f);
    first.setParameter(SpR::kMix, 0.2f);
    first.resetToDefaults();
    EXPECT_FLOAT_EQ(first.getParameter(SpR::kMix), 1.0f);
}
