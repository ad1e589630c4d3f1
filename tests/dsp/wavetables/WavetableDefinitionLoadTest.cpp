/*
 * Checks how a WAV file becomes a spectrum and tables. loadWaveform reads the first channel,
 * resamples it to the table length, analyses it into levels and phases and builds the tables. The
 * tests assemble WAV bytes in memory, write them to a temporary folder and load them, then compare
 * the spectrum with that of a second definition given the same cycle through setWaveform. The last
 * test uses no file and checks the limit that the table length puts on the harmonics.
 */
#include "dsp/wavetables/WavetableDefinition.h"

#include "tests/support/SampleFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Vudarar::Dsp::WavetableDefinition;
using namespace Felu::Test;

namespace {

constexpr std::uint64_t kLength = 2048;
constexpr std::uint64_t kHarmonics = 1024;
constexpr double kTwoPi = 6.283185307179586;
constexpr std::uint16_t kFloatFormat = 3;

// A 32-bit float WAV of `frames` frames; value(frame, channel) gives each sample.
std::string floatWav(std::size_t frames, std::uint16_t channels, const std::function<float(std::size_t, int)>& value)
{
    std::string data;
    // WAV data is interleaved: one sample per channel for a frame, then the next frame.
    for (std::size_t frame = 0; frame < frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const float sample = value(frame, channel);
            char bytes[sizeof(float)];
            // Copies the bytes in host order; WAV data is little-endian, so this relies on a
            // little-endian host.
            std::memcpy(bytes, &sample, sizeof(float));
            data.append(bytes, sizeof(float));
        }
    }
    return Riff::wave({ Riff::fmt(kFloatFormat, channels, 44100, 32), Riff::chunk("data", data) });
}

float cycleValue(std::size_t frame, std::size_t frames)
{
    const double t = kTwoPi * static_cast<double>(frame) / static_cast<double>(frames);
    return static_cast<float>(0.6 * std::sin(t) + 0.3 * std::sin(2.0 * t + 1.0) + 0.1 * std::cos(5.0 * t));
}

// Analysis of `cycle` by a fresh definition of the same shape, for comparison.
std::unique_ptr<WavetableDefinition> analysed(const std::vector<float>& cycle)
{
    auto definition = std::make_unique<WavetableDefinition>(cycle.size(), kHarmonics, 0);
    definition->setWaveform(cycle.data(), static_cast<std::uint32_t>(cycle.size()));
    return definition;
}

std::vector<float> exactCycle(std::size_t frames)
{
    std::vector<float> cycle(frames);
    for (std::size_t i = 0; i < frames; ++i)
        cycle[i] = cycleValue(i, frames);
    return cycle;
}

void expectSameSpectrum(const WavetableDefinition& actual, const WavetableDefinition& expected, float tolerance)
{
    for (std::size_t k = 0; k < actual.levels.size(); ++k) {
        ASSERT_NEAR(actual.levels[k], expected.levels[k], tolerance) << "level " << k;
        // Where a level is close to zero its phase is mostly rounding noise, so only phases of
        // harmonics that are really present are compared.
        if (expected.levels[k] > 1e-3f) {
            ASSERT_NEAR(actual.phases[k], expected.phases[k], tolerance) << "phase " << k;
        }
    }
}

} // namespace

TEST(WavetableDefinitionLoad, StereoFileIsAnalysedFromItsFirstChannel)
{
    TempDir dir;
    // The cycle has a mean of zero, so mixing in the constant 0.9 of the second channel would show
    // up in level 0.
    const auto path = dir.write("stereo.wav",
        floatWav(kLength, 2, [](std::size_t frame, int channel) { return channel == 0 ? cycleValue(frame, kLength) : 0.9f; }));
    WavetableDefinition definition(kLength, kHarmonics, 0);
    definition.loadWaveform(path.string());
    expectSameSpectrum(definition, *analysed(exactCycle(kLength)), 1e-6f);
    EXPECT_FALSE(definition.tables.empty());
}

TEST(WavetableDefinitionLoad, SixteenBitFileIsReadAsFloats)
{
    std::vector<std::int16_t> pcm(kLength);
    for (std::size_t i = 0; i < kLength; ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(cycleValue(i, kLength) * 32767.0f));
    TempDir dir;
    // Format 1 is integer PCM, unlike the float files of the other tests.
    const auto path = dir.write("pcm16.wav", Riff::wave({ Riff::fmt(1, 1, 44100, 16), Riff::chunk("data", Riff::pcm16(pcm)) }));
    WavetableDefinition definition(kLength, kHarmonics, 0);
    definition.loadWaveform(path.string());
    // Rounding to 16 bits shifts samples by up to about 1.5e-5, hence a wider tolerance than for
    // float files.
    expectSameSpectrum(definition, *analysed(exactCycle(kLength)), 1e-3f);
    EXPECT_FALSE(definition.tables.empty());
}

TEST(WavetableDefinitionLoad, ShortFileIsResampledWithTheLastFrameRepeated)
{
    constexpr std::size_t frames = 1000;
    const std::vector<float> source = exactCycle(frames);
    TempDir dir;
    const auto path = dir.write("short.wav", floatWav(frames, 1, [&](std::size_t frame, int) { return source[frame]; }));
    // Linear interpolation at steps of frames / tableLength, written out.
    std::vector<float> expected(kLength);
    // 1000 / 2048 is 0.48828125, which a float holds exactly, so the running sum x picks up no
    // rounding error.
    const float step = static_cast<float>(frames) / static_cast<float>(kLength);
    float x = 0.0f;
    for (std::size_t i = 0; i < kLength; ++i, x += step) {
        const auto j = static_cast<std::size_t>(x);
        // Past the last frame there is nothing to blend toward, so that frame stands in for its
        // successor and the value stays flat.
        const float next = j + 1 < frames ? source[j + 1] : source[j];
        expected[i] = source[j] + (x - static_cast<float>(j)) * (next - source[j]);
    }
    // The loop leaves x one step too far, so x - step is the last position read: 2047 * 0.48828125
    // = 999.51, between frame 999 and the missing frame 1000. Without such a point the repeat rule
    // would go untested.
    ASSERT_EQ(static_cast<std::size_t>(x - step), frames - 1) << "the last point lies past the last frame";
    WavetableDefinition definition(kLength, kHarmonics, 0);
    definition.loadWaveform(path.string());
    expectSameSpectrum(definition, *analysed(expected), 1e-6f);
}

TEST(WavetableDefinitionLoad, MissingFileClearsTheSpectrumAndKeepsTheTables)
{
    WavetableDefinition definition(kLength, kHarmonics, 0);
    const std::vector<float> cycle = exactCycle(kLength);
    definition.setWaveform(cycle.data(), kLength);
    definition.buildTables();
    // The address and one sample are kept to tell an untouched table from one rebuilt with the
    // same shape.
    const auto* table = definition.tables[0].get();
    const float sample = table->data[100];
    TempDir dir;
    definition.loadWaveform((dir / "missing.wav").string());
    // Levels 0 and phases 0.5 are the state of a new definition, so a failed load leaves no trace
    // of the earlier cycle in the spectrum.
    EXPECT_EQ(definition.levels, std::vector<float>(kHarmonics, 0.0f));
    EXPECT_EQ(definition.phases, std::vector<float>(kHarmonics, 0.5f));
    ASSERT_EQ(definition.tables.size(), 1u);
    EXPECT_EQ(definition.tables[0].get(), table);
    EXPECT_EQ(table->data[100], sample);
}

TEST(WavetableDefinitionLoadSanitized, ThreeChannelFileGivesItsFirstChannel)
{
    TempDir dir;
    // A third channel makes frames of 12 bytes; a reader that assumed one or two channels would
    // pick samples from the wrong places.
    const auto path = dir.write("three.wav",
        floatWav(kLength, 3, [](std::size_t frame, int channel) { return channel == 0 ? cycleValue(frame, kLength) : -0.7f; }));
    WavetableDefinition definition(kLength, kHarmonics, 0);
    definition.loadWaveform(path.string());
    expectSameSpectrum(definition, *analysed(exactCycle(kLength)), 1e-6f);
}

TEST(WavetableDefinitionLoadSanitized, FileWithoutFramesLeavesTheSpectrumClearedAndNoTables)
{
    TempDir dir;
    const auto path = dir.write("empty.wav", floatWav(0, 1, [](std::size_t, int) { return 0.0f; }));
    WavetableDefinition definition(kLength, kHarmonics, 0);
    // Gives the load something to clear; a new definition has zero levels anyway.
    definition.setHarmonicLevel(1, 1.0f);
    definition.loadWaveform(path.string());
    EXPECT_EQ(definition.levels, std::vector<float>(kHarmonics, 0.0f));
    EXPECT_TRUE(definition.tables.empty());
}

TEST(WavetableDefinitionLoadSanitized, MoreHarmonicsThanTheTableHoldsAreBoundByItsLength)
{
    // 1024 harmonics asked of 512-sample tables: the analysis and every table keep to 256.
    constexpr std::uint64_t length = 512;
    const std::vector<float> cycle = exactCycle(length);
    // The two differ only in the harmonics asked for, 1024 against 256, and go through the same
    // calls, so their tables must agree sample for sample.
    WavetableDefinition wide(length, kHarmonics, 0), bounded(length, length / 2, 0);
    for (WavetableDefinition* definition : { &wide, &bounded }) {
        definition->setBandLimited(true, false);
        definition->setTableOptions(12, false, true, true);
        definition->setWaveform(cycle.data(), length);
        definition->buildTables();
    }
    // The level array keeps its 1024 entries, but those a 512-sample cycle can't carry stay at
    // zero.
    for (std::uint64_t k = length / 2; k < kHarmonics; ++k)
        ASSERT_EQ(wide.levels[k], 0.0f) << k;
    ASSERT_FALSE(wide.tables.empty());
    EXPECT_EQ(wide.tableHarmonics[0], length / 2);
    for (std::size_t i = 0; i < length; ++i)
        ASSERT_EQ(wide.tables[0]->data[i], bounded.tables[0]->data[i]) << i;
}
