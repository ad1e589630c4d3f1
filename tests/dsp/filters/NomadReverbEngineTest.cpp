/*
 * Exercises a stereo reverb built from banks of delay lines: early taps, a diffuser and a decaying
 * network, with a pre-delay and cut filters. Some tests compare line sizes and times with fixed
 * figures, while others feed an impulse or noise through tick, which replaces its two arguments
 * with the output. Decay is measured from a wet-only impulse response that is band-passed and
 * integrated backwards. Settings go in before the impulse, because the tail depends on them from
 * the first sample.
 */
#include "dsp/filters/NomadReverbEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using Vudarar::Dsp::NomadReverbEngine;
using Line = NomadReverbEngine::DelayLine;

namespace {
namespace NomadReverbEngineTestHelpers {
constexpr float kRate = 44100.0f;
} // namespace NomadReverbEngineTestHelpers

// The wet output (left + right) for an impulse on both inputs, `frames` long.
std::vector<float> impulseResponse(NomadReverbEngine& engine, int frames)
{
    // Dry at 0 and wet at 1, so the input impulse itself does not appear in the result. The mix
    // and the ringing tail stay in the engine afterwards, which the clearing and rate-change tests
    // build on.
    engine.setMix(0.0f, 1.0f);
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        float left = i == 0 ? 1.0f : 0.0f;
        float right = left;
        engine.tick(left, right);
        out[static_cast<std::size_t>(i)] = left + right;
    }
    return out;
}

// Decay time (s) of `signal` after a band-pass at `hz`: the Schroeder curve's slope
// between -5 and -25 dB, extended to 60 dB.
double decaySeconds(const std::vector<float>& signal, float hz, float rate)
{
    // Filters in double, because the tail is followed far down and its squares are summed over the
    // whole signal.
    Vudarar::Dsp::BiquadFilter<double, double> band(rate);
    band.type = Vudarar::Dsp::BiquadFilter<double, double>::BandPass;
    band.frequency = hz;
    band.q = 2.0;
    // Must come after the fields above are set, since it turns them into the coefficients that
    // step uses.
    band.computeCoefficients();
    // One element longer than the signal, so the backward sum can read a zero after the last
    // sample.
    std::vector<double> energy(signal.size() + 1, 0.0);
    std::vector<double> filtered(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        filtered[i] = band.step(0, signal[i]);
    // Testing before decrementing lets an unsigned index run from size - 1 down to 0 without
    // wrapping, and an empty signal skips the loop.
    for (std::size_t i = signal.size(); i-- > 0;)
        energy[i] = energy[i + 1] + filtered[i] * filtered[i];
    std::size_t start = 0, end = 0;
    for (std::size_t i = 0; i < signal.size(); ++i) {
        // The remaining energy relative to the total starts at 0 dB and cannot rise. For a silent
        // signal this is 0/0, both comparisons fail on NaN and the result is 0.
        const double db = 10.0 * std::log10(energy[i] / energy[0]);
        // Zero doubles as "not found yet", so this records the first sample below -5 dB and skips
        // the uneven start of the response.
        if (start == 0 && db < -5.0)
            start = i;
        if (db < -25.0) {
            end = i;
            break;
        }
    }
    // The span covers 20 dB, and three times that is 60 dB. For example, 14700 samples at 44100 Hz
    // are a third of a second, giving 1.0 s. A signal that does not reach -25 dB yields 0.
    return end > start ? 3.0 * static_cast<double>(end - start) / rate : 0.0;
}

} // namespace

// The size is the longest delay in samples plus one: 40 ms is 1764 + 1, 80 ms is 3528 + 1, 240 ms
// is 10584 + 1 and 250 ms is 11025 + 1.
TEST(NomadReverbEngine, LinesAreSizedOneSampleAboveTheirLongestDelayAt44100)
{
    const NomadReverbEngine engine(NomadReverbEngineTestHelpers::kRate);
    EXPECT_EQ(engine.getEarlyTaps().lines[0].getSize(), 1765);
    EXPECT_EQ(engine.getDiffuser().lines[0].getSize(), 3529);
    EXPECT_EQ(engine.getNetwork().lines[0].getSize(), 10585);
    EXPECT_EQ(engine.getPreDelay().getSize(), 11026);
}

TEST(NomadReverbEngine, StartsWithItsSpreadTimesAndCuts)
{
    const NomadReverbEngine engine(NomadReverbEngineTestHelpers::kRate);
    const float earlyMs[] = { 20, 40, 36.7612686f, 27.7128143f, 34.1016846f, 24.8862267f, 31.1496773f, 23.0955257f };
    const float diffuserMs[] = { 0, 45, 37.7128487f, 17.3538342f, 31.7287865f, 10.9940109f, 25.0867767f, 6.96493149f };
    const float networkMs[] = { 10,         152.5f,     129.424011f, 64.953804f,
                                110.474487f, 44.8143654f, 89.4414597f, 32.0556183f };
    for (int i = 0; i < NomadReverbEngine::kNumLines; ++i) {
        EXPECT_NEAR(engine.getEarlyTaps().lines[i].getTime(), earlyMs[i], 1e-4f) << i;
        EXPECT_NEAR(engine.getDiffuser().lines[i].getTime(), diffuserMs[i], 1e-4f) << i;
        EXPECT_NEAR(engine.getNetwork().lines[i].getTime(), networkMs[i], 1e-4f) << i;
    }
    EXPECT_EQ(engine.getLowCut().frequency, 20.0f);
    EXPECT_EQ(engine.getHighCut().frequency, 20000.0f);
    const NomadReverbEngine slow(22050.0f);
    // The default of 20000 Hz lies above half of this rate, so it is held at 0.499 × 22050 =
    // 11002.95 Hz.
    EXPECT_FLOAT_EQ(slow.getHighCut().frequency, 0.499f * 22050.0f);
}

TEST(NomadReverbEngine, SpansSpreadTheBankTimes)
{
    NomadReverbEngine engine(NomadReverbEngineTestHelpers::kRate);
    engine.setDiffuserSpan(10.0f);
    const float diffuserMs[] = { 0, 10, 8.380633f, 3.8564074f, 7.05084145f, 2.44311348f, 5.57483912f, 1.5477626f };
    for (int i = 0; i < NomadReverbEngine::kNumLines; ++i)
        EXPECT_NEAR(engine.getDiffuser().lines[i].getTime(), diffuserMs[i], 1e-5f) << i;
    for (float span : { 65.0f, 240.0f }) {
        engine.setNetworkSpan(span);
        float shortest = 1e9f, longest = 0.0f;
        for (float t : engine.getNetwork().times) {
            shortest = std::min(shortest, t);
            longest = std::max(longest, t);
        }
        // The network's shortest time stays at 10 ms whatever the span; the span sets the longest
        // time directly.
        EXPECT_EQ(shortest, 10.0f) << span;
        EXPECT_EQ(longest, span) << span;
    }
}

TEST(NomadReverbEngine, EveryLineDelaysByItsSetTimeAtEveryRate)
{
    const float rates[] = { 8000, 16000, 22050, 32000, 44100, 48000, 64000, 88200, 96000, 128000, 192000 };
    const float maxima[] = { 40.0f, 80.0f, 240.0f, 250.0f };
    for (float rate : rates) {
        for (float maximum : maxima) {
            for (float time : { maximum, maximum * 0.5f, 1.0f }) {
                Line line(maximum, rate);
                line.setTime(time);
                // Computed in double and rounded down: 1 ms at 22050 Hz is 22.05, so 22 samples.
                const int expected = static_cast<int>(std::floor(static_cast<double>(time) * rate / 1000.0));
                ASSERT_EQ(line.getDelay(), expected) << rate << " Hz, " << time << " of " << maximum << " ms";
                // A buffer no longer than the delay would overwrite a sample before it was read.
                ASSERT_GT(line.getSize(), expected);
                int heardAt = -1;
                // Runs one sample past the expected arrival, so an impulse that comes one late is
                // still heard and reported with its position.
                for (int i = 0; i <= expected + 1; ++i) {
                    if (line.tick(i == 0 ? 1.0f : 0.0f) == 1.0f)
                        heardAt = i;
                }
                EXPECT_EQ(heardAt, expected) << rate << " Hz, " << time << " of " << maximum << " ms";
            }
        }
    }
}

// A delay of zero means the line stores its input before it reads; reading first would return an
// old sample.
TEST(NomadReverbEngine, ALineOfTimeZeroPassesTheSampleJustWritten)
{
    Line line(NomadReverbEngine::kPreDelayMaximumMs, NomadReverbEngineTestHelpers::kRate);
    line.setTime(0.0f);
    EXPECT_EQ(line.tick(0.25f), 0.25f);
    EXPECT_EQ(line.tick(-0.5f), -0.5f);
}

TEST(NomadReverbEngine, LeftAndRightInputsGiveTheSameWetSignal)
{
    NomadReverbEngine fromLeft(NomadReverbEngineTestHelpers::kRate), fromRight(NomadReverbEngineTestHelpers::kRate);
    fromLeft.setMix(0.0f, 1.0f);
    fromRight.setMix(0.0f, 1.0f);
    for (int i = 0; i < 20000; ++i) {
        // A short burst followed by silence, so most of the comparison covers the tail. The 20000
        // samples last about 0.45 s, well beyond the longest network time of 152.5 ms.
        const float x = i < 100 ? std::sin(0.3f * static_cast<float>(i)) : 0.0f;
        float l1 = x, r1 = 0.0f, l2 = 0.0f, r2 = x;
        fromLeft.tick(l1, r1);
        fromRight.tick(l2, r2);
        // Compared for exact equality, so both inputs have to enter the wet path with the same
        // weight.
        ASSERT_EQ(l1, l2) << i;
        ASSERT_EQ(r1, r2) << i;
    }
}

TEST(NomadReverbEngine, TheMiddleBandDecaysInTheSetTime)
{
    for (float seconds : { 1.0f, 5.0f }) {
        NomadReverbEngine engine(NomadReverbEngineTestHelpers::kRate);
        engine.setLowCut(20.0f);
        engine.setHighCut(20000.0f);
        engine.setDecayTime(seconds);
        // A ratio of 1 asks for highs that last as long as the middle, so damping does not disturb
        // the measurement.
        engine.setHighDecayRatio(1.0f);
        // The response runs 20 percent past the decay time. Cutting it off makes the backward
        // energy sum drop too early, and this margin keeps that error well below the -25 dB point.
        const std::vector<float> response = impulseResponse(engine, static_cast<int>(NomadReverbEngineTestHelpers::kRate * seconds * 1.2f));
        const double measured = decaySeconds(response, 1000.0f, NomadReverbEngineTestHelpers::kRate);
        std::printf("decay %.1f s measured %.3f s\n", seconds, measured);
        EXPECT_NEAR(measured, seconds, 0.1 * seconds);
    }
}

TEST(NomadReverbEngine, DampingShortensTheHighBandsDecay)
{
    using NomadReverbEngineTestHelpers::kRate;
    NomadReverbEngine engine(kRate);
    engine.setHighCut(20000.0f);
    engine.setDecayTime(2.0f);
    // Highs are to decay in 0.2 of the middle band's time, so 0.4 s against 2 s.
    engine.setHighDecayRatio(0.2f);
    const std::vector<float> response = impulseResponse(engine, static_cast<int>(kRate * 2.5f));
    const double middle = decaySeconds(response, 1000.0f, kRate);
    const double high = decaySeconds(response, 16000.0f, kRate);
    std::printf("middle %.3f s high %.3f s\n", middle, high);
    // First-order shelves: the bands meet gradually, so the ratio is near five, not exact.
    EXPECT_GT(middle / high, 3.5);
    EXPECT_LT(middle / high, 6.0);
}

TEST(NomadReverbEngine, ClearSilencesTheTailAndKeepsTheTimes)
{
    NomadReverbEngine engine(NomadReverbEngineTestHelpers::kRate);
    // Run just to fill the lines with a tail; the returned samples are not needed.
    impulseResponse(engine, 10000);
    engine.clear();
    // Long enough for whatever remained in the longest line to come out, so leftover state would
    // be heard.
    for (int i = 0; i < 20000; ++i) {
        float left = 0.0f, right = 0.0f;
        engine.tick(left, right);
        ASSERT_EQ(left, 0.0f) << i;
        ASSERT_EQ(right, 0.0f) << i;
    }
    EXPECT_NEAR(engine.getNetwork().lines[1].getTime(), 152.5f, 1e-4f);
}

TEST(NomadReverbEngine, ARateChangeRebuildsSilentLinesAndKeepsTheTimesInMilliseconds)
{
    NomadReverbEngine engine(NomadReverbEngineTestHelpers::kRate);
    impulseResponse(engine, 10000);
    engine.setSampleRate(96000.0f);
    // 250 ms at 96000 Hz is 24000 samples plus one. In the same way, 152.5 ms becomes 14640
    // samples below.
    EXPECT_EQ(engine.getPreDelay().getSize(), 24001);
    EXPECT_NEAR(engine.getNetwork().lines[1].getTime(), 152.5f, 1e-4f);
    EXPECT_EQ(engine.getNetwork().lines[1].getDelay(), 14640);
    EXPECT_EQ(engine.getNetwork().decayFilters[0].rate, 96000.0f);
    // Declared outside the loop, so each output becomes the next input, which is harmless as long
    // as silence gives silence.
    float left = 0.0f, right = 0.0f;
    for (int i = 0; i < 30000; ++i) {
        engine.tick(left, right);
        ASSERT_EQ(left + right, 0.0f) << i;
    }
}

TEST(NomadReverbEngine, NoiseAtExtremeSettingsStaysFinite)
{
    constexpr unsigned kSeed = 6101;
    std::printf("noise seed %u\n", kSeed);
    // One generator serves all four combinations, so each run continues the sequence and gets
    // different noise.
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (float seconds : { 0.1f, 10.0f }) {
        for (float ratio : { 1.0f, 0.2f }) {
            NomadReverbEngine engine(48000.0f);
            engine.setDecayTime(seconds);
            engine.setHighDecayRatio(ratio);
            engine.setNetworkSpan(240.0f);
            engine.setDiffuserSpan(0.0f);
            engine.setPreDelay(250.0f);
            // The cuts are first pushed far out of range and past each other, then set wide open,
            // so the limits are exercised on the way to the final settings.
            engine.setLowCut(1e6f);
            engine.setHighCut(0.0f);
            engine.setLowCut(8.0f);
            engine.setHighCut(1e6f);
            engine.setMix(1.0f, 1.0f);
            for (int i = 0; i < 480000; ++i) {
                float left = noise(random), right = noise(random);
                engine.tick(left, right);
                ASSERT_TRUE(std::isfinite(left) && std::isfinite(right)) << i;
                // A feedback loop that gains energy would pass this bound long before it
                // overflowed to infinity.
                ASSERT_LT(std::fabs(left), 100.0f) << i;
            }
        }
    }
}
