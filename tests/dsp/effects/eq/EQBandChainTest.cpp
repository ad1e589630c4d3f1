/*
 * Compares two ways of rendering the same equaliser and demands identical bits. The first test
 * runs noise through LegacyEQBand sections one after another and through
 * EQBand::processStereoChain, over several sample rates and call lengths, with settings that glide
 * during the render. The second runs a whole ParametricEQ against copies of its own gain and
 * sections processed one by one. In both, the two sides must start from the same state, get the
 * same noise and be called with the same block lengths, or the comparison means nothing.
 */
#include "dsp/filters/sections/EQBand.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "tests/dsp/effects/eq/EQBandReference.h"
#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Felu::Test;
using namespace Felu::Test::Eq;
using Ysk::Z5M::EQBand;
using Ysk::Z5M::ParametricEQ;
using Ysk::Z5M::ParametricSections;

namespace {

constexpr float kChainRates[] = {44100.0f, 48000.0f, 96000.0f};
// The lengths put call boundaries at different points of a glide: 1 splits at every sample, 7 and
// 500 are no powers of two, and 4096 renders the 17640 frames at 44.1 kHz in five calls, the last
// of 1256.
constexpr int kChainBlocks[] = {1, 7, 64, 128, 500, 512, 4096};
constexpr double kChainSeconds = 0.4;
constexpr int kChainBands = ParametricSections::kSections;

// Holds the arguments of a section's setup in their order. As the frequency is a fraction of
// Nyquist, 0.1 means 2205 Hz at 44.1 kHz and 4800 Hz at 96 kHz.
struct BandSetting {
    int type;
    bool on;
    float f; // of Nyquist
    float d;
    float gainDb;
};
using ChainSetting = std::vector<BandSetting>;

// A setting, and what it glides to a third of the way in (and back two thirds in).
struct ChainCase {
    const char* name;
    ChainSetting first;
    ChainSetting then;
};

const BandSetting kOff = {EQBand::kPeaking, false, 0.1f, 1.0f, 0.0f};

// Every setting needs one entry per section, because setUp reads kChainBands of them without
// looking at the length of the list. Between the two settings of a case the bands move, flip the
// sign of their gain or switch on and off; in the last case they jump between opposite ends of
// their ranges.
const ChainCase kChainCases[] = {
    {"cuts, shelves and bells",
     {{EQBand::kHighpass, true, 0.002f, 1.4f, 0}, {EQBand::kHighpass, true, 0.002f, 0.8f, 0},
      {EQBand::kLowShelf, true, 0.01f, 1.0f, 6.0f}, {EQBand::kPeaking, true, 0.03f, 0.7f, -9.0f},
      {EQBand::kPeaking, true, 0.2f, 0.1f, 12.0f}, {EQBand::kHighShelf, true, 0.4f, 1.0f, -4.0f},
      {EQBand::kLowpass, true, 0.8f, 1.4f, 0}, {EQBand::kLowpass, true, 0.8f, 0.8f, 0}},
     {{EQBand::kHighpass, true, 0.02f, 1.4f, 0}, {EQBand::kHighpass, true, 0.02f, 0.8f, 0},
      {EQBand::kLowShelf, true, 0.02f, 0.5f, -12.0f}, {EQBand::kPeaking, true, 0.05f, 2.0f, 9.0f},
      {EQBand::kPeaking, true, 0.1f, 0.3f, -18.0f}, {EQBand::kHighShelf, true, 0.3f, 1.5f, 8.0f},
      {EQBand::kLowpass, true, 0.5f, 1.4f, 0}, {EQBand::kLowpass, true, 0.5f, 0.8f, 0}}},
    {"bells with flat and switched-off ones between",
     {{EQBand::kPeaking, true, 0.01f, 1.0f, 3.0f}, {EQBand::kPeaking, true, 0.02f, 1.0f, 0.0f}, kOff,
      {EQBand::kPeaking, true, 0.05f, 0.05f, 24.0f}, {EQBand::kPeaking, true, 0.1f, 3.0f, -24.0f},
      {EQBand::kPeaking, true, 0.15f, 1.0f, 0.05f}, {EQBand::kPeaking, true, 0.3f, 1.0f, 6.0f},
      {EQBand::kPeaking, true, 0.6f, 1.0f, -6.0f}},
     {{EQBand::kPeaking, true, 0.01f, 1.0f, 0.0f}, {EQBand::kPeaking, true, 0.02f, 1.0f, 6.0f},
      {EQBand::kPeaking, true, 0.03f, 1.0f, 6.0f}, kOff, {EQBand::kPeaking, true, 0.1f, 3.0f, -24.0f},
      {EQBand::kPeaking, true, 0.15f, 1.0f, 9.0f}, {EQBand::kPeaking, false, 0.3f, 1.0f, 6.0f},
      {EQBand::kPeaking, true, 0.6f, 1.0f, -6.0f}}},
    {"first-order sections and no shape",
     {{EQBand::kFirstOrderHighpass, true, 0.001f, 1.0f, 0}, {EQBand::kFirstOrderLowpass, true, 0.5f, 1.0f, 0},
      {EQBand::kNone, true, 0.1f, 1.0f, 0}, {EQBand::kFirstOrderLowpass, true, 0.2f, 1.0f, 0},
      {EQBand::kHighShelf, true, 0.1f, 0.7f, 10.0f}, {EQBand::kFirstOrderHighpass, true, 0.05f, 1.0f, 0},
      {EQBand::kLowShelf, true, 0.05f, 0.7f, -10.0f}, {EQBand::kFirstOrderLowpass, true, 0.9f, 1.0f, 0}},
     {{EQBand::kFirstOrderHighpass, true, 0.01f, 1.0f, 0}, {EQBand::kFirstOrderLowpass, true, 0.3f, 1.0f, 0},
      {EQBand::kNone, true, 0.1f, 1.0f, 0}, {EQBand::kFirstOrderLowpass, false, 0.2f, 1.0f, 0},
      {EQBand::kHighShelf, true, 0.2f, 0.7f, -10.0f}, {EQBand::kFirstOrderHighpass, true, 0.1f, 1.0f, 0},
      {EQBand::kLowShelf, true, 0.1f, 0.7f, 10.0f}, {EQBand::kFirstOrderLowpass, true, 0.7f, 1.0f, 0}}},
    {"the ends of every range",
     {{EQBand::kPeaking, true, 0.0001f, 0.0004f, 48.0f}, {EQBand::kPeaking, true, 0.999f, 5.0f, -48.0f},
      {EQBand::kHighpass, true, 0.999f, 0.0004f, 0}, {EQBand::kLowpass, true, 0.0001f, 5.0f, 0},
      {EQBand::kLowShelf, true, 0.999f, 5.0f, 48.0f}, {EQBand::kHighShelf, true, 0.0001f, 0.0004f, -48.0f},
      {EQBand::kPeaking, true, 0.5f, 0.0004f, -48.0f}, {EQBand::kPeaking, true, 0.5f, 5.0f, 48.0f}},
     {{EQBand::kPeaking, true, 0.999f, 5.0f, -48.0f}, {EQBand::kPeaking, true, 0.0001f, 0.0004f, 48.0f},
      {EQBand::kHighpass, true, 0.0001f, 5.0f, 0}, {EQBand::kLowpass, true, 0.999f, 0.0004f, 0},
      {EQBand::kLowShelf, true, 0.0001f, 0.0004f, -48.0f}, {EQBand::kHighShelf, true, 0.999f, 5.0f, 48.0f},
      {EQBand::kPeaking, true, 0.5f, 5.0f, 48.0f}, {EQBand::kPeaking, true, 0.5f, 0.0004f, -48.0f}}},
};

// A template because the reference sections and the current ones are separate types that share the
// same setup call.
template <typename Band>
void setUp(Band* bands, const ChainSetting& setting)
{
    for (int b = 0; b < kChainBands; ++b) {
        const BandSetting& s = setting[static_cast<std::size_t>(b)];
        bands[b].setup(s.type, s.on, s.f, s.d, s.gainDb);
    }
}

// Noise through eight sections in calls of `block` frames, the settings applied at once on
// prepare and glided to `then` a third of the way in and back two thirds in; `run` renders a call.
template <typename Band, typename Run>
DspChannels renderChain(const ChainCase& c, float rate, int block, Run run)
{
    Band bands[kChainBands];
    for (Band& band : bands) {
        band.prepare(rate);
        // With smoothing off the first setting applies at once. It is turned on again only after
        // setUp, so that the later changes glide.
        band.setSmooth(false);
    }
    setUp(bands, c.first);
    for (Band& band : bands)
        band.setSmooth(true);
    const auto frames = static_cast<int>(kChainSeconds * rate);
    // Rendered in place. Each render fetches its own noise, so the comparison depends on
    // noiseChannels giving the same samples for the same arguments.
    DspChannels signal = noiseChannels(2, static_cast<std::size_t>(frames));
    int changes = 0;
    for (int at = 0; at < frames; at += block) {
        // Changes happen only at the start of a call. With 17640 frames they are due at 5880 and
        // 11760; calls of 4096 frames apply them at 8192 and 12288. Both sides use the same call
        // length, so the shift is the same for both.
        if (changes < 2 && at >= (changes + 1) * frames / 3)
            setUp(bands, changes++ == 0 ? c.then : c.first);
        run(bands, signal[0].data() + at, signal[1].data() + at, std::min(block, frames - at));
    }
    return signal;
}

// The largest difference between two renders, and whether they are the same bit for bit.
struct Comparison {
    double worst = 0.0;
    bool identical = true;
};

Comparison compare(const DspChannels& a, const DspChannels& b)
{
    Comparison result;
    for (std::size_t c = 0; c < a.size(); ++c) {
        // The sizes are compared first, so memcmp never reads past the shorter channel. Comparing
        // bytes is stricter than comparing values: 0.0 and -0.0 count as different, although worst
        // stays 0 for them.
        result.identical = result.identical && a[c].size() == b[c].size() &&
                           std::memcmp(a[c].data(), b[c].data(), sizeof(float) * a[c].size()) == 0;
        for (std::size_t i = 0; i < std::min(a[c].size(), b[c].size()); ++i)
            result.worst = std::max(result.worst, static_cast<double>(std::fabs(a[c][i] - b[c][i])));
    }
    return result;
}

std::string where(const char* name, float rate, int block)
{
    return std::string(name) + " at " + std::to_string(static_cast<int>(rate)) + " Hz in calls of " +
           std::to_string(block);
}

} // namespace

TEST(EQBandChain, RendersWhatTheSectionsOneAfterAnotherRenderBitForBit)
{
    for (const ChainCase& c : kChainCases)
        for (const float rate : kChainRates)
            for (const int block : kChainBlocks) {
                const DspChannels reference =
                    renderChain<LegacyEQBand>(c, rate, block, [](LegacyEQBand* bands, float* l, float* r, int n) {
                        // Each section finishes the whole call before the next one starts. This is
                        // the order whose result the chain has to match.
                        for (int b = 0; b < kChainBands; ++b)
                            bands[b].processStereo(l, r, n);
                    });
                const DspChannels chained =
                    renderChain<EQBand>(c, rate, block, [](EQBand* bands, float* l, float* r, int n) {
                        // The chain takes pointers to the sections, so their state stays in the
                        // bands array and carries over to the next call.
                        EQBand* chain[kChainBands];
                        for (int b = 0; b < kChainBands; ++b)
                            chain[b] = &bands[b];
                        EQBand::processStereoChain(chain, kChainBands, l, r, n);
                    });
                const Comparison result = compare(reference, chained);
                // The floor of 1e-30 keeps the logarithm finite when the bits differ but the
                // largest difference is 0; the message then reads -600 dBFS.
                EXPECT_TRUE(result.identical) << where(c.name, rate, block) << ": differs by up to "
                                              << 20.0 * std::log10(std::max(result.worst, 1e-30)) << " dBFS";
            }
}

TEST(EQBandChain, TheParametricEqualiserRendersItsGainAndSectionsOneAfterAnother)
{
    // Random settings of all 25 parameters, in the five-band and the three-band mode.
    std::uint32_t seed = 11;
    // The unsigned product wraps modulo 2^32, which is well defined. Dropping the low 8 bits
    // leaves 24, which a float holds exactly, and dividing by 2^24 gives a value from 0 up to but
    // not including 1. The fixed seed makes a failing setting repeatable.
    const auto draw = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int setting = 0; setting < 6; ++setting) {
        const bool threeBand = setting == 5;
        std::vector<float> values(ParametricSections::kNumParameters);
        for (float& v : values)
            v = draw();
        // Switches need a clear 0 or 1, so their random values are rounded. Setting 0 turns them
        // all on, so that at least one setting runs every switchable section.
        for (const int on : {ParametricSections::kLowCutIn, ParametricSections::kLowIn, ParametricSections::kLowMidIn,
                             ParametricSections::kHighMidIn, ParametricSections::kHighIn,
                             ParametricSections::kHighCutIn})
            values[static_cast<std::size_t>(on)] = setting == 0 ? 1.0f : std::round(values[static_cast<std::size_t>(on)]);
        for (const float rate : kChainRates)
            for (const int block : {1, 100, 512, 4096}) {
                Ysk::Z5M::vqStreamInfo info;
                info.setSampleRate(rate);
                info.blockSize = block;
                ParametricEQ eq(nullptr, nullptr);
                for (int i = 0; i < ParametricSections::kNumParameters; ++i)
                    eq.setParameter(i, values[static_cast<std::size_t>(i)]);
                // The mode is chosen before prepare, so the sections copied below are already
                // those of the chosen mode.
                if (threeBand)
                    eq.setData(ParametricEQ::kThreeBandModeId, nullptr, 0);
                eq.prepare(&info);
                ASSERT_EQ(eq.isThreeBand(), threeBand);
                // Copied after prepare and before the first process call, so the copies start from
                // the equaliser's own coefficients and state and then run on independently.
                Ysk::Z5M::EQGain gain = eq.getSections().gain;
                EQBand bands[kChainBands];
                std::copy(std::begin(eq.getSections().bands), std::end(eq.getSections().bands), bands);

                const auto frames = static_cast<int>(kChainSeconds * rate);
                const DspChannels input = noiseChannels(2, static_cast<std::size_t>(frames));
                DspChannels rendered = input;
                DspChannels reference = input;
                for (int at = 0; at < frames; at += block) {
                    const int n = std::min(block, frames - at);
                    // These pointers stay at the start of the buffers; the position goes to
                    // process as its last argument. The reference pointers below are moved by hand
                    // instead.
                    float* in[2] = {const_cast<float*>(input[0].data()), const_cast<float*>(input[1].data())};
                    float* out[2] = {rendered[0].data(), rendered[1].data()};
                    std::uint64_t flags = 0;
                    eq.process(in, out, n, &flags, at);
                    float* l = reference[0].data() + at;
                    float* r = reference[1].data() + at;
                    if (threeBand) {
                        // In this mode the expected output comes from these three sections alone,
                        // with no gain stage, working in place on the reference's copy of the
                        // input.
                        for (const int s : {ParametricSections::kLowBand, ParametricSections::kLowMidBand,
                                            ParametricSections::kHighBand})
                            bands[s].processStereo(l, r, n);
                    } else {
                        // The gain reads the input and writes the reference, and the sections then
                        // work on that in place. It reads the buffers process was just given, so
                        // the equaliser has to leave its input unchanged.
                        gain.processStereo(input[0].data() + at, input[1].data() + at, l, r, n);
                        for (EQBand& band : bands)
                            band.processStereo(l, r, n);
                    }
                }
                const Comparison result = compare(reference, rendered);
                EXPECT_TRUE(result.identical) << where(threeBand ? "three bands" : "five bands", rate, block)
                                              << ", setting " << setting << ": differs by up to " << result.worst;
            }
    }
}
