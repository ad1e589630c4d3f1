/*
 * Tests the equaliser band and the plain gain section against measured responses, exact copies and
 * glide timing. With smoothing off, a set-up takes effect at once, which the response and
 * coefficient tests use through immediateBand. With smoothing on, a set-up waits for the next
 * processing call, which starts a glide of about 20 ms, and isRamping tells when it has ended. The
 * later tests build on this to check set-ups that arrive before or during a glide, and to compare
 * five-channel with stereo processing.
 */
#include "dsp/filters/sections/EQBand.h"
#include "dsp/filters/sections/EQGain.h"

#include "tests/support/BlockTestSignals.h"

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
    // The band is passed by value, so the filter memory built up here stays in the copy and the
    // caller's band is unchanged.
    std::vector<float> left(length, 0.0f), right(length, 0.0f);
    left[0] = 1.0f;
    for (std::size_t start = 0; start < length; start += static_cast<std::size_t>(blockSize)) {
        // The last block may be shorter: a length of 600 gives blocks of 256, 256 and 88.
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blockSize), length - start));
        band.processStereo(left.data() + start, right.data() + start, n);
    }
    return left;
}

// With smoothing off, a following setup changes the coefficients directly, without a processing
// call or a glide.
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
    // A peak within 0.05 dB of zero counts as no peak: the stored gain becomes exactly 0 and the
    // band switches off.
    for (float gain : {0.05f, -0.05f}) {
        EQBand band = immediateBand(44100.0f);
        band.setup(EQBand::kPeaking, true, 0.2f, 1.0f, gain);
        EXPECT_FALSE(band.isActive());
        EXPECT_FALSE(band.isActiveTarget());
        const float* c = band.getCoefficients();
        // The order is b0, b1, b2, a1, a2, with the feedback terms added. These equalities make
        // numerator and denominator the same polynomial, so the response is 1 at all frequencies.
        EXPECT_EQ(c[0], 1.0f);
        EXPECT_EQ(c[1], -c[3]);
        EXPECT_EQ(c[2], -c[4]);
        EXPECT_EQ(band.getGainDb(), 0.0f);
    }
}

TEST(EQBand, SixDecibelPeakReachesItsGainAtTheBandFrequency)
{
    const float f = 0.1f; // of Nyquist
    // At 192 kHz the query takes frequencies as they are; at 48 kHz it halves them, as a later
    // test shows, and would not match a measured response directly.
    EQBand band = immediateBand(192000.0f);
    band.setup(EQBand::kPeaking, true, f, 1.0f, 6.0f);
    ASSERT_TRUE(band.isActive());
    // The second point is DC, where a peaking band must leave the level at 1.
    const float x[2] = {f, 0.0f};
    float mag[2] = {};
    // The last argument is the highest index, not the count: 1 fills two values.
    band.getMagnitudes(x, mag, 1);
    // 6 dB is a factor of 10^(6 / 20) = 1.995.
    EXPECT_NEAR(mag[0], 1.995f, 1e-3f);
    EXPECT_NEAR(mag[1], 1.0f, 1e-4f);
    const auto ir = bandResponse(band, 16384);
    // The band counts frequency in fractions of Nyquist and the measurement in fractions of the
    // sample rate, hence the division by two.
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
        // The points lie below, at and well above the band frequency of 0.05, so passband, corner
        // and far side are all compared.
        const float x[4] = {0.01f, 0.05f, 0.2f, 0.7f};
        float mag[4] = {};
        band.getMagnitudes(x, mag, 3);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(mag[i], magnitudeAt(ir, x[i] / 2.0), 2e-3) << "type " << type << " at " << x[i];
    }
}

TEST(EQBand, AfterPrepareTheBandPassesTheSignalAndTheQueryWritesNothing)
{
    // Without a setup the band is inactive: it passes samples through and gives the query no
    // response to report.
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
    // No magnitude is negative, so a changed -7 would prove a write.
    float mag[3] = {-7.0f, -7.0f, -7.0f};
    band.getMagnitudes(x, mag, 2);
    for (float m : mag)
        EXPECT_EQ(m, -7.0f);
}

TEST(EQBand, OutOfRangeFrequencyAndDampingDesignAsTheLimits)
{
    struct Case {
        float f, d, expectedF, expectedD;
    };
    // Frequency is limited to 0.0001 to 0.999 of Nyquist and damping to 0.0004 to 5. The other
    // value of the pair stays valid, so one limit is tested at a time.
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
        // Bit equality with a band set up at the limit shows that the limiting comes before the
        // design, not just in the getters.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(band.getCoefficients()[i], reference.getCoefficients()[i]) << c.f << ", " << c.d;
    }
}

TEST(EQBand, ResponseQueryHalvesFrequenciesUpToNinetySixKilohertz)
{
    const float x[3] = {0.05f, 0.2f, 0.6f};
    EQBand at48 = immediateBand(48000.0f);
    // The band frequency is halved along with the queried ones: 0.4 at 48 kHz answers like 0.2 at
    // 192 kHz, provided the query points are halved as well.
    at48.setup(EQBand::kPeaking, true, 0.4f, 1.0f, 9.0f);
    EQBand at192 = immediateBand(192000.0f);
    at192.setup(EQBand::kPeaking, true, 0.2f, 1.0f, 9.0f);
    const float halved[3] = {x[0] / 2, x[1] / 2, x[2] / 2};
    float mag48[3] = {}, mag192[3] = {};
    at48.getMagnitudes(x, mag48, 2);
    at192.getMagnitudes(halved, mag192, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(mag48[i], mag192[i], 1e-5f) << i;
    // At 192 kHz the peak sits at the band frequency itself.
    const float atBand[1] = {0.2f};
    float peak[1] = {};
    // An n of 0 still writes one value. The expected peak is 10^(9 / 20), about 2.818.
    at192.getMagnitudes(atBand, peak, 0);
    EXPECT_NEAR(peak[0], std::pow(10.0f, 9.0f / 20.0f), 1e-3f);
}

TEST(EQBand, SmoothedSetupRampsOverAboutTwentyMilliseconds)
{
    EQBand band;
    band.prepare(44100.0f);
    band.setup(EQBand::kPeaking, true, 0.1f, 1.0f, 12.0f);
    // With smoothing on, setup alone changes nothing audible; the band becomes active through
    // processing.
    EXPECT_FALSE(band.isActive());
    float l = 0.0f, r = 0.0f;
    band.processStereo(&l, &r, 1); // the block that sees the change starts the ramp
    ASSERT_TRUE(band.isRamping());
    // Counts one sample per call and leaves out the call that started the ramp. The limit makes a
    // ramp that does not end fail the test instead of hanging it.
    int samples = 0;
    while (band.isRamping()) {
        band.processStereo(&l, &r, 1);
        ++samples;
        ASSERT_LT(samples, 10000);
    }
    EXPECT_GE(samples, 880);
    EXPECT_LE(samples, 890);
    // The expression comes to 1.7918 / 89.376 = 0.02005 s, or about 884 samples at 44.1 kHz.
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
    // The gain moves by -6 dB where the band moved by 12, yet the count is equal: the glide length
    // depends on the rate, not on the size of the change.
    EXPECT_EQ(gainSamples, samples);
    // The glide ends on the target itself, 10^(-0.3) or about 0.501.
    EXPECT_FLOAT_EQ(gain.getCurrentGain(), std::pow(10.0f, -6.0f / 20.0f));
}

TEST(EQBand, StatesBelowTheFlushLevelAreZeroAfterEachBlock)
{
    EQBand band = immediateBand(44100.0f);
    band.setup(EQBand::kLowpass, true, 0.01f, 1.0f, 0.0f);
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    // One impulse excites both channels; from the second block on the input is silence and the
    // filter only decays.
    left[0] = right[0] = 1.0f;
    bool reachedZero = false;
    for (int block = 0; block < 20000 && !reachedZero; ++block) {
        band.processStereo(left.data(), right.data(), 64);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        reachedZero = true;
        // The stereo call is checked through its first four state words. After a block each must
        // be exactly zero or at least kStateFlush in size, so a decaying tail ends in true zeros
        // after finitely many blocks.
        for (int i = 0; i < 4; ++i) {
            const double s = band.getState()[i];
            EXPECT_TRUE(s == 0.0 || std::fabs(s) >= EQBand::kStateFlush) << s;
            reachedZero = reachedZero && s == 0.0;
        }
    }
    EXPECT_TRUE(reachedZero);
}

TEST(EQGain, ImmediateGainScalesAndZeroDecibelsIsInactive)
{
    EQGain gain;
    gain.setSmooth(false);
    gain.setGain(6.0f);
    EXPECT_TRUE(gain.isActive());
    float l = 1.0f, r = -0.5f;
    gain.processStereo(&l, &r, 1);
    EXPECT_FLOAT_EQ(l, std::pow(10.0f, 0.3f));
    EXPECT_FLOAT_EQ(r, -0.5f * std::pow(10.0f, 0.3f));
    // As with the peaking band, 0.05 dB counts as zero and switches the section off.
    gain.setGain(0.05f);
    EXPECT_FALSE(gain.isActive());
    // Gains above the range are limited to 48 dB.
    gain.setGain(100.0f);
    EXPECT_EQ(gain.getGainDb(), 48.0f);
}

namespace {

// Calls until the glide started by the previous call ends; answers the samples it took.
template <typename Section>
int samplesUntilGlideEnds(Section& section, float* l, float* r)
{
    // The glide must already have been started by a processing call, or the answer is 0. If it
    // does not end, the loop gives up and answers 100001, which fails a timing check.
    int samples = 0;
    while (section.isRamping()) {
        section.processStereo(l, r, 1);
        ++samples;
        if (samples > 100000)
            break;
    }
    return samples;
}

// Coefficients an immediate set-up of the same band gives.
std::vector<float> immediateCoefficients(float rate, int type, float f, float d, float gain)
{
    EQBand band = immediateBand(rate);
    band.setup(type, true, f, d, gain);
    // Copies the five coefficients into the result, because the pointer belongs to a local band
    // that ends with this function.
    return {band.getCoefficients(), band.getCoefficients() + 5};
}

std::vector<float> coefficientsOf(const EQBand& band)
{
    return {band.getCoefficients(), band.getCoefficients() + 5};
}

} // namespace

TEST(EQBand, GlideLastsAboutTwentyMillisecondsAtFortyEightKilohertz)
{
    EQBand band;
    band.prepare(48000.0f);
    band.setup(EQBand::kLowShelf, true, 0.01f, 1.0f, 6.0f);
    float l = 0.0f, r = 0.0f;
    band.processStereo(&l, &r, 1);
    ASSERT_TRUE(band.isRamping());
    // 0.02005 s x 48000 is about 962 samples; the tolerance accepts 959 to 963.
    EXPECT_NEAR(samplesUntilGlideEnds(band, &l, &r), 961, 2);

    EQGain gain;
    gain.prepare(48000.0f);
    gain.setGain(3.0f);
    gain.processStereo(&l, &r, 1);
    EXPECT_NEAR(samplesUntilGlideEnds(gain, &l, &r), 961, 2);
}

TEST(EQBand, InactiveSectionsLeaveTheSignalBitExact)
{
    const std::vector<float> input = noise(512);
    EQBand fresh;
    fresh.prepare(48000.0f);
    EQBand switchedOff;
    switchedOff.prepare(48000.0f);
    switchedOff.setup(EQBand::kPeaking, true, 0.1f, 1.0f, 6.0f);
    std::vector<float> scratchL(2048, 0.25f), scratchR(2048, -0.25f);
    switchedOff.processStereo(scratchL.data(), scratchR.data(), 2048); // starts the glide on
    // 2048 samples are more than twice the glide length, so this call carries the glide to its
    // end.
    switchedOff.processStereo(scratchL.data(), scratchR.data(), 2048);
    ASSERT_TRUE(switchedOff.isActive());
    switchedOff.setup(EQBand::kPeaking, false, 0.1f, 1.0f, 6.0f);
    switchedOff.processStereo(scratchL.data(), scratchR.data(), 2048); // starts the glide off
    switchedOff.processStereo(scratchL.data(), scratchR.data(), 2048);
    ASSERT_FALSE(switchedOff.isRamping());
    ASSERT_FALSE(switchedOff.isActive());
    // One band has had no setup and the other was on and faded out. Both must copy exactly, so no
    // rest of the filter memory or of a gain near 1 may reach the output.
    for (EQBand* band : {&fresh, &switchedOff}) {
        std::vector<float> l = input, r = input;
        band->processStereo(l.data(), r.data(), static_cast<int>(l.size()));
        EXPECT_EQ(l, input);
        EXPECT_EQ(r, input);
    }
}

TEST(EQBand, TwoSetupsInOneBlockGiveOneGlideToTheLastTarget)
{
    EQBand band;
    band.prepare(48000.0f);
    band.setup(EQBand::kPeaking, true, 0.1f, 1.0f, 12.0f);
    // Both set-ups come before any processing, so the second replaces the first and is not queued
    // behind it.
    band.setup(EQBand::kPeaking, true, 0.2f, 0.5f, -6.0f);
    float l = 0.0f, r = 0.0f;
    band.processStereo(&l, &r, 1);
    ASSERT_TRUE(band.isRamping());
    samplesUntilGlideEnds(band, &l, &r);
    // Bit equality with an immediate band shows that the glide finishes on the designed
    // coefficients and not merely close to them.
    EXPECT_EQ(coefficientsOf(band), immediateCoefficients(48000.0f, EQBand::kPeaking, 0.2f, 0.5f, -6.0f));
    band.processStereo(&l, &r, 1);
    EXPECT_FALSE(band.isRamping()) << "the second set-up must not start a second glide";
}

TEST(EQBand, SetupDuringAGlideStartsAfterItAndOneMoreCall)
{
    EQBand band;
    band.prepare(48000.0f);
    band.setup(EQBand::kHighShelf, true, 0.3f, 1.0f, 6.0f);
    std::vector<float> l(100, 0.0f), r(100, 0.0f);
    band.processStereo(l.data(), r.data(), 1);
    // 100 of about 962 samples leave the glide well under way for the next setup.
    band.processStereo(l.data(), r.data(), 100);
    ASSERT_TRUE(band.isRamping());
    // Only the gain changes sign, so the two coefficient sets are easy to tell apart: the running
    // glide must still end at +6 dB before the -6 dB set is taken up.
    band.setup(EQBand::kHighShelf, true, 0.3f, 1.0f, -6.0f);
    samplesUntilGlideEnds(band, l.data(), r.data());
    EXPECT_EQ(coefficientsOf(band), immediateCoefficients(48000.0f, EQBand::kHighShelf, 0.3f, 1.0f, 6.0f));
    band.processStereo(l.data(), r.data(), 100); // the one more call: filters with the first set
    EXPECT_EQ(coefficientsOf(band), immediateCoefficients(48000.0f, EQBand::kHighShelf, 0.3f, 1.0f, 6.0f));
    ASSERT_TRUE(band.isRamping()) << "the waiting set-up starts at the end of that call";
    samplesUntilGlideEnds(band, l.data(), r.data());
    EXPECT_EQ(coefficientsOf(band), immediateCoefficients(48000.0f, EQBand::kHighShelf, 0.3f, 1.0f, -6.0f));
}

TEST(EQGain, ZeroDecibelsIsABitExactCopyAlsoInPlace)
{
    const std::vector<float> input = noise(256);
    EQGain gain;
    gain.prepare(48000.0f);
    gain.setSmooth(false);
    gain.setGain(0.0f);
    std::vector<float> l = input, r = input;
    gain.processStereo(l.data(), r.data(), 256);
    EXPECT_EQ(l, input);
    EXPECT_EQ(r, input);

    // Outputs start at 9 so that a channel left out of the copy shows. All five inputs may point
    // at the same buffer, since the outputs are separate.
    std::vector<std::vector<float>> out(5, std::vector<float>(256, 9.0f));
    const float* in[5] = {input.data(), input.data(), input.data(), input.data(), input.data()};
    float* outs[5] = {out[0].data(), out[1].data(), out[2].data(), out[3].data(), out[4].data()};
    gain.processFiveChannels(in, outs, 256);
    for (const auto& channel : out)
        EXPECT_EQ(channel, input);
}

namespace {

// Holds the processed audio of both ways. The pairs are laid out so that pair p uses buffers 2p
// and 2p + 1.
struct FiveChannelRun {
    std::vector<std::vector<float>> five;
    std::vector<std::vector<float>> pairs; // stereo runs over channels 0/1, 2/3 and 4/4
};

// Runs the same blocks through a five-channel and three stereo copies of a section, changing
// the settings between blocks so that glides are covered.
template <typename Section, typename Change, typename Five, typename Stereo>
FiveChannelRun runFiveAndStereo(Change change, Five five, Stereo stereo)
{
    const std::size_t length = 6000;
    FiveChannelRun run;
    for (std::uint32_t c = 0; c < 5; ++c)
        run.five.push_back(noise(length, kNoiseSeed + c));
    // Copied before any processing, so both ways start from the same noise. The fifth channel has
    // no partner and is paired with a second copy of itself.
    run.pairs = {run.five[0], run.five[1], run.five[2], run.five[3], run.five[4], run.five[4]};
    Section fiveSection;
    fiveSection.prepare(48000.0f);
    // A stereo section keeps memory for one pair, so three pairs need three sections.
    Section stereoSections[3];
    for (Section& s : stereoSections)
        s.prepare(48000.0f);
    // The sizes add up to the length of 6000; a change here must keep that sum, or the run leaves
    // samples out or goes past the buffers. Very short and long blocks make glides begin and end
    // at different places within a block.
    const int blocks[] = {1, 128, 37, 900, 1000, 4, 2000, 1930};
    std::size_t start = 0;
    int index = 0;
    for (int n : blocks) {
        // The change goes to all four sections before the same block, so their glides stay in
        // step.
        change(fiveSection, index);
        for (Section& s : stereoSections)
            change(s, index);
        float* channels[5];
        for (int c = 0; c < 5; ++c)
            channels[c] = run.five[static_cast<std::size_t>(c)].data() + start;
        five(fiveSection, channels, n);
        for (int p = 0; p < 3; ++p)
            stereo(stereoSections[p], run.pairs[static_cast<std::size_t>(2 * p)].data() + start,
                   run.pairs[static_cast<std::size_t>(2 * p + 1)].data() + start, n);
        start += static_cast<std::size_t>(n);
        ++index;
    }
    return run;
}

// Exact equality is required, so both paths must do the same arithmetic in the same order. The
// sixth buffer is only the duplicate of the fifth channel and is not compared.
void expectFiveEqualsStereo(const FiveChannelRun& run)
{
    EXPECT_EQ(run.five[0], run.pairs[0]);
    EXPECT_EQ(run.five[1], run.pairs[1]);
    EXPECT_EQ(run.five[2], run.pairs[2]);
    EXPECT_EQ(run.five[3], run.pairs[3]);
    EXPECT_EQ(run.five[4], run.pairs[4]);
}

} // namespace

TEST(EQBand, FiveChannelsEqualTheStereoCallPerChannelPair)
{
    const auto run = runFiveAndStereo<EQBand>(
        [](EQBand& band, int block) {
            if (block == 0)
                band.setup(EQBand::kPeaking, true, 0.05f, 0.7f, 9.0f);
            // Blocks 1 and 2 carry the first glide only 165 samples far, so this set-up arrives in
            // the middle of it and has to wait.
            if (block == 3)
                band.setup(EQBand::kLowShelf, true, 0.01f, 1.0f, -6.0f);
            if (block == 6)
                band.setup(EQBand::kLowShelf, false, 0.01f, 1.0f, -6.0f);
        },
        [](EQBand& band, float* const* channels, int n) { band.processFiveChannels(channels, n); },
        [](EQBand& band, float* l, float* r, int n) { band.processStereo(l, r, n); });
    expectFiveEqualsStereo(run);
}

TEST(EQGain, FiveChannelsEqualTheStereoCallPerChannelPair)
{
    const auto run = runFiveAndStereo<EQGain>(
        [](EQGain& gain, int block) {
            if (block == 0)
                gain.setGain(-9.0f);
            // Blocks 1 to 3 hold 1065 samples, more than the glide of about 962, so the return to
            // 0 dB starts from a settled -9 dB.
            if (block == 4)
                gain.setGain(0.0f);
        },
        [](EQGain& gain, float* const* channels, int n) { gain.processFiveChannels(channels, channels, n); },
        [](EQGain& gain, float* l, float* r, int n) { gain.processStereo(l, r, n); });
    expectFiveEqualsStereo(run);
}

TEST(EQBand, FiveChannelStatesBelowTheFlushLevelAreZeroAfterEachCall)
{
    EQBand band = immediateBand(48000.0f);
    band.setup(EQBand::kLowpass, true, 0.01f, 1.0f, 0.0f);
    std::vector<std::vector<float>> buffers(5, std::vector<float>(64, 0.0f));
    // Impulses of 1, 1.5, 2, 2.5 and 3 give the channels different decays, so their states reach
    // the flush level at different times.
    for (int c = 0; c < 5; ++c)
        buffers[static_cast<std::size_t>(c)][0] = 1.0f + 0.5f * static_cast<float>(c);
    float* channels[5];
    for (int c = 0; c < 5; ++c)
        channels[c] = buffers[static_cast<std::size_t>(c)].data();
    bool allZero = false;
    for (int block = 0; block < 20000 && !allZero; ++block) {
        band.processFiveChannels(channels, 64);
        for (auto& b : buffers)
            std::fill(b.begin(), b.end(), 0.0f);
        allZero = true;
        // Five channels use ten state words, two per channel, and all of them must follow the
        // flush rule.
        for (int i = 0; i < 10; ++i) {
            const double s = band.getState()[i];
            ASSERT_TRUE(s == 0.0 || std::fabs(s) >= EQBand::kStateFlush) << "word " << i << ": " << s;
            allZero = allZero && s == 0.0;
        }
    }
    EXPECT_TRUE(allZero);
}
