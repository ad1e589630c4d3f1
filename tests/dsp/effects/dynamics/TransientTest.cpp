/*
 * Sends bursts of decaying noise through a Transient and compares the output with the input, or
 * reads the meters and key filters afterwards. The helper rendered makes a new rig and shaper for
 * every call, so two renders share no envelope state and differ only in their settings. Tests that
 * need the shaper after rendering, for its meters, tail flag or filters, build the rig and the
 * shaper themselves. In all of them prepare comes before the first block.
 */
#include "dsp/effects/dynamics/Transient.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"
#include "tests/support/SignalLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Felu::Test;
using namespace Felu::Test::DynamicsSignals;
using namespace Ysk::Z5M;

namespace {
namespace TransientTestHelpers {
// Hits of decaying noise every 0.25 s: sharp onsets and falling tails for both envelope pairs.
DspChannels hits(float level, double seconds)
{
    const std::size_t n = framesOf(seconds);
    const std::size_t period = framesOf(0.25);
    DspChannels s = noise(level, seconds, 7);
    for (std::size_t i = 0; i < n; ++i) {
        // The remainder restarts the decay at every hit. With a time constant of 0.04 s the noise
        // has fallen to exp(-6.25), about 0.002 of its start, when the next hit comes.
        const auto decay = static_cast<float>(std::exp(-static_cast<double>(i % period) / (0.04 * kRate)));
        s[0][i] *= decay;
        s[1][i] *= decay;
    }
    return s;
}

DspChannels rendered(std::initializer_list<std::pair<int, float>> settings, const DspChannels& in)
{
    DspBlockRig rig;
    Transient shaper(nullptr, &rig.info);
    for (const auto& [index, value] : settings)
        shaper.setParameter(index, value);
    shaper.prepare(&rig.info);
    return rig.rendered(shaper, in);
}

// RMS of a channel between two times.
double rms(const std::vector<float>& x, double from, double to)
{
    return rmsLinear(x, framesOf(from), framesOf(to));
}
} // namespace TransientTestHelpers

} // namespace

TEST(Transient, AtTheCentreOnlyTheOutputGainApplies)
{
    const DspChannels in = TransientTestHelpers::hits(0.2f, 1.0);
    const DspChannels out = TransientTestHelpers::rendered({ { Transient::kOutput, 0.75f }, { Transient::kLimit, 0.0f } }, in);
    // Decibels become a factor by 10^(dB / 20), so 10 dB gives 10^0.5, about 3.16.
    const double gain = std::pow(10.0, 0.5); // +10 dB
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < in[c].size(); i += 37)
            ASSERT_NEAR(out[c][i], in[c][i] * gain, 1e-5 + 1e-5 * std::fabs(in[c][i])) << c << ' ' << i;
}

TEST(Transient, SofteningIsTheExactInverseOfTheUncompressedBoost)
{
    using TransientTestHelpers::hits;
    using TransientTestHelpers::rendered;
    // With Curve at 100 % no ratio is compressed: the attack gains at -100 % and +100 % are
    // 1 / ((r - 1) 2.5 + 1) and (r - 1) 2.5 + 1, so the two outputs multiply to the input squared.
    const DspChannels in = hits(0.2f, 1.0);
    const DspChannels boosted = rendered({ { Transient::kAttack, 1.0f }, { Transient::kCurve, 1.0f }, { Transient::kLimit, 0.0f } }, in);
    const DspChannels softened = rendered({ { Transient::kAttack, 0.0f }, { Transient::kCurve, 1.0f }, { Transient::kLimit, 0.0f } }, in);
    float largestGain = 1.0f;
    for (std::size_t i = 0; i < in[0].size(); ++i) {
        const float x = in[0][i];
        // Near zero the division by x * x would blow rounding errors up past the tolerance, and at
        // zero it is undefined.
        if (std::fabs(x) < 1e-3f)
            continue;
        // For a ratio r of 2 the boost is 1 * 2.5 + 1 = 3.5 and the softening 1 / 3.5. The gains
        // cancel, which leaves x * x.
        ASSERT_NEAR(boosted[0][i] * softened[0][i] / (x * x), 1.0f, 1e-3f) << i;
        largestGain = std::max(largestGain, boosted[0][i] / x);
    }
    // Without this check a shaper that does nothing would pass, since gains of 1 also multiply to
    // 1.
    EXPECT_GT(largestGain, 2.0f); // the onsets were boosted
    // At the default Curve the boost's ratios above 2 are compressed, the softening's not.
    const DspChannels curved = rendered({ { Transient::kAttack, 1.0f }, { Transient::kLimit, 0.0f } }, in);
    float curvedLargest = 1.0f;
    for (std::size_t i = 0; i < in[0].size(); ++i)
        if (std::fabs(in[0][i]) >= 1e-3f)
            curvedLargest = std::max(curvedLargest, curved[0][i] / in[0][i]);
    EXPECT_LT(curvedLargest, largestGain);
}

TEST(Transient, SustainShortensOrLengthensTheTails)
{
    using TransientTestHelpers::hits;
    using TransientTestHelpers::rendered;
    using TransientTestHelpers::rms;
    const DspChannels in = hits(0.2f, 1.0);
    // Hits fall at 0, 0.25, 0.5 and 0.75 s. The window runs from 0.1 to 0.24 s after the third, so
    // it holds only its tail and ends before the next onset.
    const double inTail = rms(in[0], 0.6, 0.74);
    const double shorter = rms(rendered({ { Transient::kSustain, 0.0f } }, in)[0], 0.6, 0.74);
    const double longer = rms(rendered({ { Transient::kSustain, 1.0f } }, in)[0], 0.6, 0.74);
    EXPECT_LT(decibels(shorter / inTail), -3.0);
    EXPECT_GT(decibels(longer / inTail), 3.0);
}

TEST(Transient, TheLimitHoldsEverySampleAtFullScaleAndIsMetered)
{
    DspBlockRig rig;
    Transient shaper(nullptr, &rig.info);
    // The full attack boost and +20 dB of output push hits of level 0.5 far beyond full scale, so
    // the limiter has work to do. Limit is left at its default.
    shaper.setParameter(Transient::kAttack, 1.0f);
    shaper.setParameter(Transient::kOutput, 1.0f); // +20 dB
    shaper.prepare(&rig.info);
    const DspChannels out = rig.rendered(shaper, TransientTestHelpers::hits(0.5f, 1.0));
    for (const auto& channel : out)
        for (const float x : channel)
            ASSERT_LE(std::fabs(x), 1.0f);
    std::int64_t size = 0;
    const auto* limiting = static_cast<const float*>(shaper.getData(Transient::kLimitingId, &size));
    ASSERT_NE(limiting, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_LT(*limiting, -0.1f); // more than 10 dB of limiting
    const auto* change = static_cast<const float*>(shaper.getData(MeterId::kReduction, &size));
    ASSERT_NE(change, nullptr);
    EXPECT_GT(*change, 0.0f); // the boost shows as a positive change
}

TEST(Transient, OneSecondOfSilenceEndsTheTailAndResetsTheMeters)
{
    DspBlockRig rig;
    Transient shaper(nullptr, &rig.info);
    shaper.prepare(&rig.info);
    rig.rendered(shaper, TransientTestHelpers::hits(0.5f, 0.3));
    // The same rig and shaper carry on, so the silence adds up: 0.99 s leaves the tail bit (value
    // 2) clear, and the further 0.02 s takes it past one second and sets it.
    rig.rendered(shaper, constant(0.0f, 0.99), 1);
    EXPECT_EQ(rig.lastFlags & 2u, 0u);
    rig.rendered(shaper, constant(0.0f, 0.02), 1);
    EXPECT_EQ(rig.lastFlags & 2u, 2u);
    std::int64_t size = 0;
    const auto* peak = static_cast<const float*>(shaper.getData(MeterId::kOutputLeft, &size));
    ASSERT_NE(peak, nullptr);
    EXPECT_FLOAT_EQ(*peak, 0.0f);
}

TEST(Transient, EachCutoffRetunesOnlyItsOwnKeyFilter)
{
    DspBlockRig rig;
    Transient shaper(nullptr, &rig.info);
    shaper.prepare(&rig.info);
    const float attackBefore = shaper.attackKeyFilter().getFrequency();
    const float sustainBefore = shaper.sustainKeyFilter().getFrequency();
    // No block is processed between setting a cutoff and reading the filters, so setParameter
    // itself has to retune them.
    shaper.setParameter(Transient::kHpFilterCutoff, 0.9f);
    EXPECT_NE(shaper.attackKeyFilter().getFrequency(), attackBefore);
    EXPECT_EQ(shaper.sustainKeyFilter().getFrequency(), sustainBefore);
    shaper.setParameter(Transient::kSustainHpFilterCutoff, 0.9f);
    EXPECT_NE(shaper.sustainKeyFilter().getFrequency(), sustainBefore);
    // Equal parameter values must give exactly equal frequencies, so both cutoffs have to use the
    // same mapping.
    EXPECT_EQ(shaper.attackKeyFilter().getFrequency(), shaper.sustainKeyFilter().getFrequency());
}
