/*
 * Checks pitch tracks that are either computed from audio or loaded from stored bytes. A track
 * holds one period and confidence per hop, plus a repeated last entry, and a negative confidence
 * marks a pitch jump. Synthetic sines check the analysis at two sample rates that take different
 * paths, while hand-made tracks check interpolation and length validation. The round-trip test
 * joins both halves by storing an analysed track and loading it again, with and without swapped
 * bytes.
 */
#include "dsp/blocks/spectral/PitchAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Ysk::Z5M;

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// A sine of `frequency` that switches to `laterFrequency` at frame `switchAt`, phase-continuous.
std::vector<float> sine(double frequency, double rate, int count, double laterFrequency = 0.0, int switchAt = -1)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    double phase = 0.0;
    for (int i = 0; i < count; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(phase));
        // Only the phase step changes at the switch, never the phase itself, so the wave has no
        // click that could disturb the analysis.
        const double f = switchAt >= 0 && i >= switchAt ? laterFrequency : frequency;
        phase += kTwoPi * f / rate;
    }
    return out;
}

std::vector<PitchAnalysis::Entry> entries(const PitchAnalysis& analysis)
{
    std::vector<PitchAnalysis::Entry> out;
    // The bound is inclusive because getCount leaves out the repeated final entry, which sits at
    // that index.
    for (int i = 0; i <= analysis.getCount(); ++i)
        out.push_back(analysis.entry(i));
    return out;
}

// Copies the entries as raw bytes in the machine's own byte order, the form that the loading
// constructor takes when no swap is requested.
std::vector<std::uint8_t> storedBytes(const std::vector<PitchAnalysis::Entry>& track)
{
    std::vector<std::uint8_t> bytes(track.size() * sizeof(PitchAnalysis::Entry));
    std::memcpy(bytes.data(), track.data(), bytes.size());
    return bytes;
}

} // namespace

TEST(PitchAnalysis, TwentyTwoSecondsAt44100GiveOneEntryPerHopPlusTheFinalCopy)
{
    const int frames = 22 * 44100;
    const auto audio = sine(220.0, 44100.0, frames);
    PitchAnalysis analysis(audio.data(), frames, nullptr, 44100.0f);
    ASSERT_TRUE(analysis.isValid());
    // 970200 frames / 256 gives 3789 whole hops, plus one for the remainder: 3790. With the final
    // copy that is 3791 entries of 8 bytes.
    EXPECT_EQ(analysis.getCount(), 3790);
    std::uint32_t id = 0, size = 0;
    EXPECT_NE(analysis.getData(&id, &size), nullptr);
    EXPECT_EQ(id, PitchAnalysis::kId);
    EXPECT_EQ(size, 3791u * 8u);
}

TEST(PitchAnalysis, TracksSteadySinesOnBothPaths)
{
    struct Case {
        const char* path;
        double frequency;
        float rate;
    };
    const Case cases[] = {{"decimated", 220.0, 44100.0f}, {"direct", 110.0, 12000.0f}};
    for (const auto& c : cases) {
        const int frames = static_cast<int>(c.rate * 2.0f);
        const auto audio = sine(c.frequency, c.rate, frames);
        PitchAnalysis analysis(audio.data(), frames, nullptr, c.rate);
        ASSERT_TRUE(analysis.isValid()) << c.path;
        // Periods are in samples of the original audio on both paths: about 200.5 for the first
        // case and 109.1 for the second.
        const double period = c.rate / c.frequency;
        const auto track = entries(analysis);
        // Entry 0 is left out of the steady-pitch check.
        for (std::size_t i = 1; i < track.size(); ++i) {
            EXPECT_NEAR(track[i].period, period, 0.02 * period) << c.path << " entry " << i;
            EXPECT_GE(track[i].confidence, 0.0f) << c.path << " entry " << i;
        }
        // The extra 100 frames put the position between two hops, so the value comes from
        // interpolation.
        EXPECT_NEAR(analysis.pitchAt(frames / 2.0 + 100.0), period, 0.02 * period) << c.path;
        EXPECT_GT(analysis.confidenceAt(frames / 2.0), 0.5f) << c.path;
    }
}

TEST(PitchAnalysis, JumpMarksTheEntryBeforeItWithANegativeConfidence)
{
    constexpr float kRate = 44100.0f;
    constexpr int kFrames = 44100;
    constexpr int kJumpEntry = 80;
    // The pitch doubles at frame 80 × 256 = 20480.
    const auto audio = sine(220.0, kRate, kFrames, 440.0, kJumpEntry * PitchAnalysis::kHop);
    PitchAnalysis analysis(audio.data(), kFrames, nullptr, kRate);
    const auto track = entries(analysis);
    // The analysis frames around the switch see both pitches; the jump shows within two entries of it.
    int marked = -1;
    // Keeps the last marked entry in 76..82; if none is marked, the value stays -1 and the
    // assertion below stops the test before it is used as an index.
    for (int i = kJumpEntry - 4; i <= kJumpEntry + 2; ++i)
        if (track[static_cast<std::size_t>(i)].confidence < 0.0f)
            marked = i;
    ASSERT_GE(marked, kJumpEntry - 4);
    // The period drops from about 200 samples to about 100, well beyond the 1.25 ratio required
    // here.
    EXPECT_GT(track[static_cast<std::size_t>(marked)].period, 1.25f * track[static_cast<std::size_t>(marked) + 1].period);
    EXPECT_NEAR(track[static_cast<std::size_t>(marked) + 1].period, kRate / 440.0f, 0.02f * kRate / 440.0f);
    for (int i = 2; i < kJumpEntry - 6; ++i)
        EXPECT_GE(track[static_cast<std::size_t>(i)].confidence, 0.0f) << i;
}

TEST(PitchAnalysis, AudioTooShortForAnyFrameGivesOneRepeatedDefault)
{
    struct Case {
        const char* path;
        float rate;
        int frames;
        float period;
    };
    // Without a full frame to analyse, each path reports its own fixed period: 450 samples when
    // decimated and 171 when direct.
    const Case cases[] = {{"decimated", 44100.0f, 2000, 75.0f * 6.0f}, {"direct", 12000.0f, 600, 171.0f}};
    for (const auto& c : cases) {
        const auto audio = sine(300.0, c.rate, c.frames);
        PitchAnalysis analysis(audio.data(), c.frames, nullptr, c.rate);
        ASSERT_TRUE(analysis.isValid()) << c.path;
        // 2000 frames give 7 + 1 = 8 entries and 600 give 2 + 1 = 3, so short audio still yields a
        // track of the normal length.
        EXPECT_EQ(analysis.getCount(), c.frames / 256 + 1) << c.path;
        for (const auto& e : entries(analysis)) {
            EXPECT_EQ(e.period, c.period) << c.path;
            EXPECT_EQ(e.confidence, 0.0f) << c.path;
        }
    }
}

// At 12000 Hz the lags run 10..170; a 70.1 Hz sine peaks at lag 170, whose upper neighbour is
// never computed, so the integer lag is kept.
TEST(PitchAnalysis, DirectPeakAtTheLastLagKeepsTheIntegerLag)
{
    constexpr float kRate = 12000.0f;
    constexpr int kFrames = 12000;
    // The true period is 12000 / 70.1, about 171.2, just past the last lag, so the match is still
    // improving where the search ends.
    const auto audio = sine(70.1, kRate, kFrames);
    PitchAnalysis analysis(audio.data(), kFrames, nullptr, kRate);
    const auto track = entries(analysis);
    for (std::size_t i = 0; i < track.size(); ++i) {
        ASSERT_TRUE(std::isfinite(track[i].period)) << i;
        EXPECT_EQ(track[i].period, 170.0f) << i;
    }
}

TEST(PitchAnalysis, PitchAtInterpolatesOnlyFromEntriesWithoutAJumpMark)
{
    const std::vector<PitchAnalysis::Entry> track = {{100.0f, 0.9f}, {200.0f, -0.8f}, {300.0f, 0.5f}, {300.0f, 0.5f}};
    const auto bytes = storedBytes(track);
    // 767 frames need 767 / 256 + 1 = 3 entries plus the copy, which matches the four stored here.
    // The boolean third argument selects loading over analysis.
    PitchAnalysis analysis(bytes.data(), static_cast<int>(bytes.size()), false, nullptr, 3 * 256 - 1);
    ASSERT_TRUE(analysis.isValid());
    struct Case {
        double position;
        float period;
    };
    // Position 192 is 0.75 of the way from entry 0 to entry 1, giving 175. The mark on entry 1
    // stops interpolation starting from it, but not interpolation towards it.
    const Case cases[] = {
        {0.0, 100.0f}, {128.0, 150.0f}, {192.0, 175.0f}, // towards entry 1
        {256.0 + 128.0, 200.0f},                          // entry 1 is marked: no interpolation
        {2 * 256.0 + 64.0, 300.0f}, {3 * 256.0 + 100.0, 300.0f}, // last entry
        {-1.0, 100.0f}, {4 * 256.0, 100.0f}, {1e12, 100.0f},       // outside: entry 0
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(analysis.pitchAt(c.position), c.period) << c.position;
    // Position 300 falls in entry 1, whose stored -0.8 is returned without its sign: the jump mark
    // does not reach callers of confidenceAt.
    EXPECT_FLOAT_EQ(analysis.confidenceAt(300.0), 0.8f);
    EXPECT_FLOAT_EQ(analysis.confidenceAt(-5.0), 0.9f);
}

TEST(PitchAnalysis, StoredTrackRoundTripsAndIsByteSwappedOnRequest)
{
    const int frames = 5000;
    const auto audio = sine(220.0, 44100.0, frames);
    PitchAnalysis analysis(audio.data(), frames, nullptr, 44100.0f);
    std::uint32_t id = 0, size = 0;
    const void* data = analysis.getData(&id, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(id, PitchAnalysis::kId);
    // getCount omits the final copy, hence the extra 8 bytes: 5000 frames give 20 entries and 168
    // bytes.
    EXPECT_EQ(size, static_cast<std::uint32_t>(analysis.getCount()) * 8u + 8u);

    PitchAnalysis copy(data, static_cast<int>(size), false, nullptr, frames);
    ASSERT_TRUE(copy.isValid());
    ASSERT_EQ(copy.getCount(), analysis.getCount());
    std::vector<std::uint8_t> swapped(static_cast<const std::uint8_t*>(data),
        static_cast<const std::uint8_t*>(data) + size);
    // Both fields of an entry are four bytes wide, so reversing each group of four imitates a
    // track stored in the opposite byte order.
    for (std::size_t i = 0; i < swapped.size(); i += 4)
        std::reverse(swapped.begin() + static_cast<std::ptrdiff_t>(i), swapped.begin() + static_cast<std::ptrdiff_t>(i) + 4);
    PitchAnalysis unswapped(swapped.data(), static_cast<int>(size), true, nullptr, frames);
    ASSERT_TRUE(unswapped.isValid());
    for (int i = 0; i <= analysis.getCount(); ++i) {
        // Stored values must return bit for bit, so no tolerance is used.
        EXPECT_EQ(copy.entry(i).period, analysis.entry(i).period) << i;
        EXPECT_EQ(copy.entry(i).confidence, analysis.entry(i).confidence) << i;
        EXPECT_EQ(unswapped.entry(i).period, analysis.entry(i).period) << i;
        EXPECT_EQ(unswapped.entry(i).confidence, analysis.entry(i).confidence) << i;
    }
}

TEST(PitchAnalysis, StoredTrackOfTheWrongLengthIsRejected)
{
    const std::vector<PitchAnalysis::Entry> track(4, {100.0f, 0.5f}); // fits 512..767 frames
    const auto bytes = storedBytes(track);
    struct Case {
        int size;
        int frames;
        bool valid;
    };
    // A track needs frames / 256 + 2 entries: 4 for 512 to 767 frames, 3 for 511 and 5 for 768. A
    // size of 39 bytes counts as 4 whole entries and the rest is ignored, while zero or negative
    // sizes and negative frame counts are refused.
    const Case cases[] = {{32, 512, true}, {32, 767, true}, {32, 511, false}, {32, 768, false}, {24, 512, false},
        {39, 512, true}, {0, 0, false}, {-8, 512, false}, {32, -1, false}};
    for (const auto& c : cases) {
        PitchAnalysis analysis(bytes.data(), c.size, false, nullptr, c.frames);
        EXPECT_EQ(analysis.isValid(), c.valid) << c.size << " bytes, " << c.frames << " frames";
        // The size starts at 1 so that the zero expected from a rejected track must have been
        // written by getData.
        std::uint32_t id = 0, size = 1;
        EXPECT_EQ(analysis.getData(&id, &size) != nullptr, c.valid);
        if (!c.valid) {
            EXPECT_EQ(size, 0u);
        }
    }
}
