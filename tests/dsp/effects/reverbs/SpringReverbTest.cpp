#include "dsp/effects/reverbs/SpringReverb.h"

#include "dsp/base/FourCharCode.h"
#include "tests/dsp/effects/delays/DelayTestKit.h"
#include "tests/dsp/effects/reverbs/ReverbImpulseRig.h"
#include "tests/support/SpectrumAnalysis.h"
#include "tools/SpringTableGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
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


// With no pre-delay or diffusion an impulse's chirp comes back as separate copies: the 38 ms
// echo of the pre-delay line; the feedback network's short tap once the chirp has passed the
// first two allpasses of the main line (0.275 and 0.198 of the network's 0.2 s) and the tap
// (0.05 × 0.72³ of it): 98.3 ms; then once more through the last allpass, 0.275 × 0.72³ × 0.2 s =
// 20.5 ms later. Each copy starts once the one before has faded, at any rate and behind the
// longest pre-delay as well.
TEST(SpringReverb, AnImpulseComesBackThroughTheEchoTheAllpassesAndTheNetworkTap)
{
    constexpr float kHeard = 1e-6f;
    constexpr double kEchoSeconds = 0.038;
    constexpr double kNetworkTapSeconds = (0.275 + 0.275 * 0.72 + 0.05 * 0.72 * 0.72 * 0.72) * 0.2;
    constexpr double kLastAllpassSeconds = 0.275 * 0.72 * 0.72 * 0.72 * 0.2;
    constexpr double kToleranceSeconds = 0.00015;
    for (const float rate : { 44100.0f, 96000.0f })
        for (const float preDelay : { 0.0f, 1.0f }) {
            SpringRig rig(rate, { { SpR::kPreDelay, preDelay }, { SpR::kDiffusion, 0.0f }, { SpR::kRevTime, 0.0f },
                                  { SpR::kWidth, 1.0f }, { SpR::kMix, 1.0f } });
            const DspChannels out = rig.impulse(0.75);
            const auto frames = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
            const std::size_t chirp = firstAbove(out[0], kHeard);
            const std::size_t echo = firstAbove(out[0], kHeard, chirp + frames(0.025));
            const std::size_t networkTap = firstAbove(out[0], kHeard, echo + frames(0.025));
            const std::size_t lastAllpass = firstAbove(out[0], kHeard, networkTap + frames(0.018));
            const double expectedChirp = rig.reverb.getPreDelaySamples();
            EXPECT_NEAR(static_cast<double>(chirp), expectedChirp, frames(0.001)) << rate << ", pre-delay " << preDelay;
            EXPECT_NEAR(static_cast<double>(echo - chirp) / rate, kEchoSeconds, kToleranceSeconds) << rate;
            EXPECT_NEAR(static_cast<double>(networkTap - chirp) / rate, kNetworkTapSeconds, kToleranceSeconds) << rate;
            EXPECT_NEAR(static_cast<double>(lastAllpass - networkTap) / rate, kLastAllpassSeconds, kToleranceSeconds)
                << rate;
        }
}

// The feedback lines shorten by 0.72 each from the network's 0.2 s; the dispersion runs at a
// third of the rate up to 64 kHz (halving again above it) with the table of its working rate.
TEST(SpringReverb, TheNetworkLinesAndTheDispersionFollowTheRate)
{
    SpringRig rig(44100.0f);
    std::int32_t delays[5] = {};
    rig.reverb.getNetworkDelays(delays);
    const std::int32_t expected[4] = { 8820, 6350, 4572, 3292 };
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(delays[k], expected[k]) << k;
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
        { true, 266, { -0.03754, -0.08682, -0.11377 }, 18, -0.9505, 0.1349 },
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

// The long table is the short one's chirp sampled at 48000/44100 the density: the short table's
// band-limited interpolation at its taps, to the rounding step, and interpolated back at the short
// table's taps it gives the short table again to 0.0007 of full scale (measured).
TEST(SpringReverb, TheLongDispersionTableIsTheShortChirpAtTheDenserRate)
{
    constexpr double kRoundTripTolerance = 0.002 * 32768.0;
    int shortTaps = 0, longTaps = 0;
    const std::int16_t* shortTable = SpR::dispersionTable(false, shortTaps);
    const std::int16_t* longTable = SpR::dispersionTable(true, longTaps);
    const std::vector<std::int16_t> expected = FeluTools::generateLongSpringTable(shortTable, shortTaps, longTaps);
    for (int m = 0; m < longTaps; ++m)
        EXPECT_NEAR(longTable[m], expected[static_cast<std::size_t>(m)], 1) << "tap " << m;

    FeluTools::SpringTableRecipe back;
    back.shortRate = 48000.0;
    back.longRate = 44100.0;
    const double spacing = back.shortRate / back.longRate;
    double worst = 0.0;
    for (int n = 0; n < shortTaps; ++n) {
        // The long table holds nothing above the short one's band: the same interpolation serves.
        const double position = (n - FeluTools::SpringTableRecipe().startOffset) * spacing;
        worst = std::max(worst, std::abs(FeluTools::springTableAt(longTable, longTaps, position, back) - shortTable[n]));
    }
    EXPECT_LT(worst, kRoundTripTolerance);
}

// What the dispersion does to the sound does not depend on the working rate: the opening of the
// wet impulse response (the dispersed chirp, before the 38 ms echo) has the same band levels at
// 44.1 and 48 kHz but for the denser table's 48000/44100 (+0.74 dB; measured within 0.04 dB of it
// from 150 Hz to 4.8 kHz); so has the whole tail, which the dispersion feeds.
TEST(SpringReverb, TheWetBandsMatchAt44And48KHz)
{
    const double denserGainDb = 20.0 * std::log10(48000.0 / 44100.0);
    constexpr double kToleranceDb = 0.2;
    constexpr double kOpeningSeconds = 0.035;
    constexpr double kTailSeconds = 2.0;
    constexpr std::size_t kSpectrumSize = 1 << 17;
    const double bands[][2] = { { 150, 300 }, { 300, 600 }, { 600, 1200 }, { 1200, 2400 }, { 2400, 4800 } };
    for (const double seconds : { kOpeningSeconds, kTailSeconds }) {
        std::vector<double> levels[2];
        const float rates[2] = { 44100.0f, 48000.0f };
        for (int r = 0; r < 2; ++r) {
            SpringRig rig(rates[r], { { SpR::kPreDelay, 0.0f }, { SpR::kMix, 1.0f } });
            std::vector<float> response = rig.impulse(seconds)[0];
            response.resize(kSpectrumSize, 0.0f);
            std::vector<double> power(kSpectrumSize / 2 + 1);
            std::vector<std::complex<double>> frame(response.begin(), response.end());
            fftInPlace(frame);
            for (std::size_t k = 0; k < power.size(); ++k)
                power[k] = std::norm(frame[k]);
            for (const auto& band : bands)
                levels[r].push_back(bandLevelDb(power, rates[r], band[0], band[1]));
        }
        for (std::size_t b = 0; b < levels[0].size(); ++b) {
            EXPECT_NEAR(levels[1][b] - levels[0][b], denserGainDb, kToleranceDb)
                << seconds << " s, " << bands[b][0] << ".." << bands[b][1] << " Hz";
        }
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
