/*
 * Checks an EQ band and a gain stage by comparing what they report with what they do to a signal.
 * The filter tests mostly switch smoothing off so that setup takes effect at once, then read
 * coefficients or measure an impulse response against the band's own magnitude query. The ramp
 * test leaves smoothing on and counts samples until both stages settle. Frequencies given to the
 * band are fractions of Nyquist, while the measuring helper takes fractions of the sample rate,
 * hence the halving in its calls.
 */
#include "dsp/blocks/EQBand.h"
#include "dsp/blocks/EQGain.h"

#include "tests/dsp/blocks/BlockTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Ysk::Z5M::EQBand;
using Ysk::Z5M::EQGain;
using namespace Felu::Test::Blocks;

namespace {

// Impulse response of the band's left channel, processed in blocks of blockSize.
std::vector<float> bandResponse(EQBand band, std::size_t length, int blockSize = 256)
{
    std::vector<float> left(length, 0.0f), right(length, 0.0f);
    left[0] = 1.0f;
    for (std::size_t start = 0; start < length; start += static_cast<std::size_t>(blockSize)) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), length - start));
        band.processStereo(left.data() + start, right.data() + start, n);
    }
    return left;
}

// With smoothing off, getters and the response query show the new setting right after setup,
// without a processing call first.
EQBand immediateBand(float rate)
{
    EQBand band;
    band.prepare(rate);
    band.setSmooth(false);
    return band;
}

} // namespace

TEST(EQBand, TinyPeakingGainIsInactiveWithIdentityCoefficients)
{
    // A peak of 0.05 dB either way counts as 0 dB, and the reported gain becomes exactly 0.
    for (float gain : {0.05f, -0.05f}) {
        EQBand band = immediateBand(44100.0f);
        band.setup(EQBand::kPeaking, true, 0.2f, 1.0f, gain);
        EXPECT_FALSE(band.isActive());
        EXPECT_FALSE(band.isActiveTarget());
        const float* c = band.getCoefficients();
        EXPECT_EQ(c[0], 1.0f);
        // The feedback coefficients are stored with their sign flipped, so these two equalities
        // mean numerator and denominator are the same and the filter passes its input unchanged.
        EXPECT_EQ(c[1], -c[3]);
        EXPECT_EQ(c[2], -c[4]);
        EXPECT_EQ(band.getGainDb(), 0.0f);
    }
}

TEST(EQBand, SixDecibelPeakReachesItsGainAtTheBandFrequency)
{
    const float f = 0.1f; // of Nyquist
    // At 192 kHz the query uses frequencies as given; at the lower rates it halves them, and the
    // result could not be compared directly with the measured response.
    EQBand band = immediateBand(192000.0f);
    band.setup(EQBand::kPeaking, true, f, 1.0f, 6.0f);
    ASSERT_TRUE(band.isActive());
    const float x[2] = {f, 0.0f};
    float mag[2] = {};
    // The third argument is the index of the last point, not the number of points: 1 fills two
    // entries.
    band.getMagnitudeResponse(x, mag, 1);
    // 10^(6 / 20) is about 1.995, and a peaking band leaves DC at 1.
    EXPECT_NEAR(mag[0], 1.995f, 1e-3f);
    EXPECT_NEAR(mag[1], 1.0f, 1e-4f);
    const auto ir = bandResponse(band, 16384);
    EXPECT_NEAR(magnitudeAt(ir, f / 2.0), 1.995, 1e-3);
    EXPECT_NEAR(magnitudeAt(ir, 0.0), 1.0, 1e-4);
}

TEST(EQBand, ResponseQueryMatchesTheMeasuredResponseForEveryShape)
{
    const int types[] = {EQBand::kFirstOrderLowpass, EQBand::kFirstOrderHighpass, EQBand::kLowpass,
                         EQBand::kHighpass,          EQBand::kPeaking,            EQBand::kLowShelf,
                         EQBand::kHighShelf};
    for (int type : types) {
        EQBand band = immediateBand(192000.0f);
        band.setup(type, true, 0.05f, 0.7f, -9.0f);
        const auto ir = bandResponse(band, 16384);
        const float x[4] = {0.01f, 0.05f, 0.2f, 0.7f};
        float mag[4] = {};
        band.getMagnitudeResponse(x, mag, 3);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(mag[i], magnitudeAt(ir, x[i] / 2.0), 2e-3) << "type " << type << " at " << x[i];
    }
}

TEST(EQBand, AfterPrepareTheBandPassesTheSignalAndTheQueryWritesNothing)
{
    // No setup follows prepare, so the band is inactive and must return the samples bit for bit.
    EQBand band;
    band.prepare(48000.0f);
    auto left = noise(512);
    auto right = noise(512, kNoiseSeed + 1);
    const auto originalLeft = left;
    const auto originalRight = right;
    band.processStereo(left.data(), right.data(), 512);
    EXPECT_EQ(left, originalLeft);
    EXPECT_EQ(right, originalRight);
    const float x[3] = {0.1f, 0.2f, 0.3f};
    // No magnitude can be negative, so any write by the query would replace the -7 visibly.
    float mag[3] = {-7.0f, -7.0f, -7.0f};
    band.getMagnitudeResponse(x, mag, 2);
    for (float m : mag)
        EXPECT_EQ(m, -7.0f);
}

TEST(EQBand, OutOfRangeFrequencyAndDampingDesignAsTheLimits)
{
    struct Case {
        float f, d, expectedF, expectedD;
    };
    // Frequency is held to 0.0001 through 0.999 and damping to 0.0004 through 5. Each out-of-range
    // case must give exactly the coefficients of its limit, so the clamp has to come before the
    // design.
    const Case cases[] = {
        {0.0f, 1.0f, 0.0001f, 1.0f},
        {1.5f, 1.0f, 0.999f, 1.0f},
        {0.3f, 0.0f, 0.3f, 0.0004f},
        {0.3f, 9.0f, 0.3f, 5.0f},
    };
    for (const Case& c : cases) {
        EQBand band = immediateBand(44100.0f);
        band.setup(EQBand::kLowpass, true, c.f, c.d, 0.0f);
        EQBand reference = immediateBand(44100.0f);
        reference.setup(EQBand::kLowpass, true, c.expectedF, c.expectedD, 0.0f);
        EXPECT_EQ(band.getFrequency(), c.expectedF);
        EXPECT_EQ(band.getDamping(), c.expectedD);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(band.getCoefficients()[i], reference.getCoefficients()[i]) << c.f << ", " << c.d;
    }
}

TEST(EQBand, ResponseQueryHalvesFrequenciesUpToNinetySixKilohertz)
{
    const float x[3] = {0.05f, 0.2f, 0.6f};
    EQBand at48 = immediateBand(48000.0f);
    at48.setup(EQBand::kPeaking, true, 0.4f, 1.0f, 9.0f);
    EQBand at192 = immediateBand(192000.0f);
    at192.setup(EQBand::kPeaking, true, 0.2f, 1.0f, 9.0f);
    // A band at 0.4 asked about x at 48 kHz must answer like a band at 0.2 asked about x / 2 at
    // 192 kHz; the point 0.2, for example, is matched with 0.1.
    const float halved[3] = {x[0] / 2, x[1] / 2, x[2] / 2};
    float mag48[3] = {}, mag192[3] = {};
    at48.getMagnitudeResponse(x, mag48, 2);
    at192.getMagnitudeResponse(halved, mag192, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(mag48[i], mag192[i], 1e-5f) << i;
    // At 192 kHz the peak sits at the band frequency itself.
    const float atBand[1] = {0.2f};
    float peak[1] = {};
    at192.getMagnitudeResponse(atBand, peak, 0);
    EXPECT_NEAR(peak[0], std::pow(10.0f, 9.0f / 20.0f), 1e-3f);
}

TEST(EQBand, SmoothedSetupRampsOverAboutTwentyMilliseconds)
{
    EQBand band;
    band.prepare(44100.0f);
    // With smoothing on, setup only sets a target. The band stays inactive until the next
    // processing call picks the change up.
    band.setup(EQBand::kPeaking, true, 0.1f, 1.0f, 12.0f);
    EXPECT_FALSE(band.isActive());
    float l = 0.0f, r = 0.0f;
    band.processStereo(&l, &r, 1); // the block that sees the change starts the ramp
    ASSERT_TRUE(band.isRamping());
    int samples = 0;
    while (band.isRamping()) {
        band.processStereo(&l, &r, 1);
        ++samples;
        // The bound ends the test if a ramp never finishes, instead of looping forever.
        ASSERT_LT(samples, 10000);
    }
    EXPECT_GE(samples, 880);
    EXPECT_LE(samples, 890);
    // ln 6 / 89.37601 is about 0.02005 s, or 884 samples at 44.1 kHz.
    EXPECT_NEAR(samples, std::log(6.0) / 89.37601 * 44100.0, 2.0);
    EXPECT_TRUE(band.isActive());

    EQGain gain;
    gain.prepare(44100.0f);
    gain.setGain(-6.0f);
    gain.processStereo(&l, &r, 1);
    ASSERT_TRUE(gain.isRamping());
    int gainSamples = 0;
    while (gain.isRamping()) {
        gain.processStereo(&l, &r, 1);
        ++gainSamples;
        ASSERT_LT(gainSamples, 10000);
    }
    // The band moves by 12 dB and the gain by -6 dB, yet both take the same number of samples: the
    // ramp length does not depend on the size of the change.
    EXPECT_EQ(gainSamples, samples);
    EXPECT_FLOAT_EQ(gain.getCurrentGain(), std::pow(10.0f, -6.0f / 20.0f));
}

TEST(EQBand, StatesBelowTheFlushLevelAreZeroAfterEachBlock)
{
    EQBand band = immediateBand(44100.0f);
    band.setup(EQBand::kLowpass, true, 0.01f, 1.0f, 0.0f);
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    left[0] = right[0] = 1.0f;
    bool reachedZero = false;
    for (int block = 0; block < 20000 && !reachedZero; ++block) {
        band.processStereo(left.data(), right.data(), 64);
        // Processing is in place, so the buffers now hold output. Clearing them keeps that output
        // from being fed back as input and lets the filter ring out in silence.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        // Starts true and is cleared by any state that is not zero, so the loop stops only after a
        // block that leaves all four at exactly 0.
        reachedZero = true;
        for (int i = 0; i < 4; ++i) {
            const double s = band.getState()[i];
            // A decaying state may be small or zero, but nothing between zero and the flush level
            // may survive a block.
            EXPECT_TRUE(s == 0.0 || std::fabs(s) >= EQBand::kStateFlush) << s;
            reachedZero = reachedZero && s == 0.0;
        }
    }
    EXPECT_TRUE(reachedZero);
}

TEST(EQGain, ImmediateGainScalesAndZeroDecibelsIsInactive)
{
    EQGain gain;
    // No prepare is needed here: with smoothing off the gain applies without a ramp, so 6 dB
    // scales the first sample by 10^0.3, about 1.995.
    gain.setSmooth(false);
    gain.setGain(6.0f);
    EXPECT_TRUE(gain.isActive());
    float l = 1.0f, r = -0.5f;
    gain.processStereo(&l, &r, 1);
    EXPECT_FLOAT_EQ(l, std::pow(10.0f, 0.3f));
    EXPECT_FLOAT_EQ(r, -0.5f * std::pow(10.0f, 0.3f));
    gain.setGain(0.05f);
    EXPECT_FALSE(gain.isActive());
    // Gain is limited to 48 dB at the top.
    gain.setGain(100.0f);
    EXPECT_EQ(gain.getGainDb(), 48.0f);
}
