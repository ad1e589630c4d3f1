/*
 * Tests the period detector and the grain voice that follows it, through a rig that feeds samples
 * and records the requests the voice makes of its owner. Tests that need a tone from the start
 * call fill first, which gives the detector some history, and then either run the voice or call
 * the detector directly. The checks cover the pitch found, the rules for locking and unlocking,
 * the delay before a lock, the grains after it, and repeated prepares.
 */
#include "dsp/effects/vocal/AutoTuneVoice.h"

#include "tests/dsp/effects/vocal/VocalVoiceRig.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;

TEST(PitchPeriodDetector, FindsSinesAcrossEveryVoiceRangeWithinATenthOfASemitone)
{
    for (const float rate : { 44100.0f, 48000.0f }) {
        for (int range = 0; range < AutoTuneVoice::kRanges; ++range) {
            const auto& row = AutoTuneVoice::kVoiceRanges[range];
            // The probes stay inside the range, and the geometric mean lies halfway between its
            // ends in semitones.
            const double probes[] = { 1.2 * row.low, std::sqrt(row.low * row.high), 0.9 * row.high };
            for (const double hz : probes) {
                // A new rig for each probe keeps the lock and history of one pitch from helping
                // the next.
                VocalVoiceRig rig(rate, range);
                rig.fill(rig.sine(hz, 0.1));
                rig.run(rig.sine(hz, 0.3));
                const float found = rig.lastVoicedFrequency();
                // A frequency that is not positive has no distance in semitones, so the test stops
                // here when nothing voiced was found.
                ASSERT_GT(found, 0.0f) << row.name << " " << hz << " Hz at " << rate;
                EXPECT_NEAR(semitonesBetween(found, hz), 0.0, 0.1) << row.name << " " << hz << " Hz at " << rate;
            }
        }
    }
}

// The lowest notes a range names are tracked like the others.
TEST(PitchPeriodDetector, TracksTheBottomNotesOfEveryVoiceRange)
{
    for (const float rate : { 44100.0f, 48000.0f }) {
        for (int range = 0; range < AutoTuneVoice::kRanges; ++range) {
            const auto& row = AutoTuneVoice::kVoiceRanges[range];
            // At 1.02 times the lowest note the period is about 98 % of the longest the range
            // allows, so the search has to work almost at its end.
            for (const double share : { 1.02, 1.05, 1.1 }) {
                const double hz = share * row.low;
                VocalVoiceRig rig(rate, range);
                rig.fill(rig.sine(hz, 0.1));
                rig.run(rig.sine(hz, 0.3));
                const float found = rig.lastVoicedFrequency();
                ASSERT_GT(found, 0.0f) << row.name << " " << hz << " Hz at " << rate;
                EXPECT_NEAR(semitonesBetween(found, hz), 0.0, 0.1) << row.name << " " << hz << " Hz at " << rate;
            }
        }
    }
}

TEST(PitchPeriodDetector, SilenceHasNoPeriodAndTheVoiceStaysUnvoiced)
{
    VocalVoiceRig rig(44100.0f, 2);
    float quality = -1.0f;
    // The expected lag of −1 means none. Quality starts at −1, so reading 0 afterwards shows that
    // the detector wrote it even though it found no period.
    EXPECT_LT(rig.voice.detectPeriod(-1, rig.voice.getBaseDelay(), quality), 1);
    EXPECT_EQ(quality, 0.0f);
    rig.run(std::vector<float>(rig.rings.fullCapacity() * 2, 0.0f));
    // Without any request the loop below would pass having checked nothing.
    ASSERT_FALSE(rig.owner.requests.empty());
    for (const VoiceRequest& r : rig.owner.requests) {
        EXPECT_FALSE(r.voiced);
        EXPECT_EQ(r.frequency, -1.0f);
    }
}

TEST(PitchPeriodDetector, TheShortestPeriodScoringFourFifthsOfTheBestWins)
{
    struct OctaveCase {
        const char* what;
        double fundamental;
        double secondHarmonic; // level of 2f
    };
    // A sine also repeats at twice its period, which the octave check turns back to the period;
    // a strong second harmonic does not make half the period win, as that scores poorly.
    const OctaveCase cases[] = { { "sine", 150.0, 0.0 }, { "with its octave", 110.0, 0.8 } };
    for (const OctaveCase& c : cases) {
        VocalVoiceRig rig(44100.0f, 0);
        std::vector<float> x = rig.sine(c.fundamental, 0.4);
        // The second row adds 2f at a level of 0.5 × 0.8 = 0.4; the first adds zeros and stays a
        // plain sine.
        const std::vector<float> octave = rig.sine(2.0 * c.fundamental, 0.4, static_cast<float>(0.5 * c.secondHarmonic));
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] += octave[i];
        // 4410 samples are 0.1 s, which holds 15 whole cycles at 150 Hz and 11 at 110 Hz, so the
        // tone runs on without a jump when run starts again from the beginning of x.
        rig.fill(std::vector<float>(x.begin(), x.begin() + 4410));
        rig.run(x);
        EXPECT_NEAR(semitonesBetween(rig.lastVoicedFrequency(), c.fundamental), 0.0, 0.1) << c.what;
    }
}

TEST(PitchPeriodDetector, TheContinuityWeightIsAtMostOneAndAHalfAndOnlyForAnExpectedLagInsideTheBounds)
{
    VocalVoiceRig rig(44100.0f, 0); // lags 36.75 .. 200.45 decimated samples
    rig.fill(rig.sine(150.0, 0.1));
    const float position = rig.voice.getBaseDelay();
    // The score with no expected lag is the reference the weighted scores are compared with.
    const float free = rig.voice.measureLag(74, -1, position);
    ASSERT_GT(free, 0.5f);
    EXPECT_FLOAT_EQ(rig.voice.measureLag(74, 74, position), free);
    // The score is divided by the square root of the ratio of the lags: 148 / 74 = 2 gives 1.414,
    // still under the limit of 1.5.
    EXPECT_NEAR(rig.voice.measureLag(74, 148, position), free / std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(rig.voice.measureLag(74, 190, position), free / 1.5f, 1e-6f); // sqrt(190 / 74) > 1.5
    // Expected lags on or outside the bounds weigh nothing.
    EXPECT_FLOAT_EQ(rig.voice.measureLag(74, 36, position), free);
    // 200 is the whole part of the upper bound 200.45 and already counts as on it. Were it
    // weighted, 200 / 74 would reach the limit and divide the score by 1.5.
    EXPECT_FLOAT_EQ(rig.voice.measureLag(74, 200, position), free);
}

TEST(AutoTuneVoice, BeforeItLocksTheOutputIsTheInputDelayedByTheCaptureDelay)
{
    VocalVoiceRig rig(44100.0f, 2);
    rig.voice.setDetection(4); // "Blind": noise never locks
    std::vector<float> noise(44100);
    std::uint32_t seed = 3;
    for (float& v : noise) {
        // Unsigned arithmetic wraps, and the seed is fixed, so each run of the test gets the same
        // noise.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly; dividing by 2^23 and subtracting 1 gives −1 to 1,
        // halved to −0.5 to 0.5.
        v = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * 0.5f;
    }
    const std::vector<float> out = rig.run(noise);
    EXPECT_FALSE(rig.voice.isLocked());
    const float delay = rig.voice.getCaptureDelay();
    // 2 × 44100 / 108 + 10 is about 826.7 samples.
    EXPECT_NEAR(delay, 2.0f * 44100.0f / 108.0f + 10.0f, 1.0f);
    // The cross-correlation of output and input peaks next to the capture delay, the capture
    // interpolating between two neighbouring samples; those two lags hold nearly all of it.
    std::vector<double> correlation(2000);
    int bestLag = 0;
    for (int lag = 0; lag < 2000; ++lag) {
        double sum = 0.0;
        // Starting at 4000 skips the start, where the delay still holds no noise, and keeps the
        // index i − lag at 2001 or above.
        for (std::size_t i = 4000; i < noise.size(); ++i)
            sum += static_cast<double>(out[i]) * noise[i - static_cast<std::size_t>(lag)];
        correlation[static_cast<std::size_t>(lag)] = sum;
        if (sum > correlation[static_cast<std::size_t>(bestLag)])
            bestLag = lag;
    }
    EXPECT_NEAR(bestLag, static_cast<int>(delay) + 1, 1);
    double energy = 0.0;
    for (std::size_t i = 4000; i < noise.size(); ++i)
        energy += static_cast<double>(noise[i]) * noise[i];
    const auto at = [&](int lag) { return correlation[static_cast<std::size_t>(lag)]; };
    // Interpolation splits a sample between two neighbours with weights that add up to 1, so the
    // two correlations together come close to the energy of the noise.
    EXPECT_GT(at(bestLag) + std::max(at(bestLag - 1), at(bestLag + 1)), 0.95 * energy);
}

TEST(AutoTuneVoice, LocksAfterTenGoodPeriodsOrOneVeryGoodOneAndAPoorPeriodUnlocks)
{
    struct LockCase {
        const char* what;
        double hz;
        int range;
        int firstVoiced; // the request that first comes voiced
    };
    // Default thresholds (0.7, 1.1). The quality counts up to twice at the long end of the range: a
    // pitch at its short end scores about 1 (good), one at its long end nearly 2 (very good).
    const LockCase cases[] = { { "short end", 550.0, 2, 9 }, { "long end", 130.0, 2, 0 } };
    // Requests count from 0, so 9 is the tenth period and 0 the very first.
    for (const LockCase& c : cases) {
        VocalVoiceRig rig(44100.0f, c.range);
        rig.fill(rig.sine(c.hz, 0.1));
        rig.run(rig.sine(c.hz, 0.2));
        ASSERT_TRUE(rig.voice.isLocked()) << c.what;
        int first = -1;
        for (std::size_t i = 0; i < rig.owner.requests.size() && first < 0; ++i)
            if (rig.owner.requests[i].voiced)
                first = static_cast<int>(i);
        EXPECT_EQ(first, c.firstVoiced) << c.what;
        // The tone stops: the first period analysed after it (about the capture delay later) is
        // poor and unlocks the voice.
        const std::size_t before = rig.owner.requests.size();
        // 3000 zeros outlast the capture delay, so the end of the tone reaches the analysis within
        // this run.
        rig.run(std::vector<float>(3000, 0.0f));
        bool unlocked = false;
        // Only requests made after the tone stopped count, as the short-end case also starts with
        // unvoiced ones.
        for (std::size_t i = before; i < rig.owner.requests.size(); ++i)
            unlocked = unlocked || !rig.owner.requests[i].voiced;
        EXPECT_TRUE(unlocked) << c.what;
    }
}

TEST(AutoTuneVoice, AnOwnerAskingForTheSourcePitchKeepsBothGrainsAtRatioOneWithShortCrossfades)
{
    VocalVoiceRig rig(44100.0f, 2);
    // Rounding the period to a whole number of samples asks for the pitch of exactly that lag: a
    // period of 220 samples comes as about 4.989 ms, rounds back to 220 and asks for 200.45 Hz.
    // That lets the ratios be compared with 1 exactly.
    rig.owner.answer = [&](float, float periodMs) {
        const auto lag = static_cast<int>(std::lround(periodMs * 44100.0f / 1000.0f));
        return 44100.0f / static_cast<float>(lag);
    };
    rig.fill(rig.sine(200.0, 0.1));
    rig.run(rig.sine(200.0, 0.3));
    ASSERT_TRUE(rig.voice.isLocked());
    EXPECT_EQ(rig.voice.getGrain(0).ratio, 1.0f);
    EXPECT_EQ(rig.voice.getGrain(1).ratio, 1.0f);
    EXPECT_EQ(rig.voice.getCrossfadeLength(), 22); // trunc(0.0005 × 44100)
}

TEST(AutoTuneVoice, FormantSpeedIsOneUpToARatioOf1Point8AndTheFullRatioFromAbout2Point63)
{
    struct SpeedCase {
        float ratio;
        float speed;
    };
    // Between the two limits the speed blends from 1 to the ratio. For 2.2 the share is (2.2 −
    // 1.8) × 1.2 = 0.48, giving 1 + 0.48 × (2.2 − 1) = 1.576. Ratios below 1 mirror this: 1 / 1.8
    // still gives 1, and 1 / 3 is taken whole.
    const SpeedCase cases[] = { { 1.0f, 1.0f },       { 1.8f, 1.0f },      { 1.0f / 1.8f, 1.0f },
                                { 2.2f, 1.576f },     { 1.8f + 1.0f / 1.2f, 1.8f + 1.0f / 1.2f },
                                { 3.5f, 3.5f },       { 1.0f / 3.0f, 1.0f / 3.0f } };
    for (const SpeedCase& c : cases)
        EXPECT_NEAR(AutoTuneVoice::formantSpeed(c.ratio), c.speed, 1e-4f) << c.ratio;
}

TEST(AutoTuneVoice, ASecondFullPrepareAtTheSameRateAllocatesNothing)
{
    VocalVoiceRig rig(44100.0f, 2);
    // The scope opens after the rig is built, so only the repeated prepares are counted.
    CountingAllocator::Scope scope;
    rig.voice.prepare(true, 44100.0f, 2.0f);
    rig.voice.prepare(false, 44100.0f, 2.0f);
    rig.rings.prepare(44100.0f, 0.1f);
    EXPECT_EQ(scope.allocations(), 0u);
}
