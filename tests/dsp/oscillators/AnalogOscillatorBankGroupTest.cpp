// Banks run as a group (bank b in lane b of one vector per oscillator lane) against each
// bank's own addBlock: the same samples into every bank's buffers, the same phases and last
// outputs, bit for bit, for every shape, mixes of shapes and silent lanes, and block lengths.

#include "dsp/oscillators/AnalogOscillatorBank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Ysk::Z5M::AnalogOscillatorBank;
using Ysk::Z5M::Float4;

constexpr int kBanks = 4;
constexpr std::size_t kLengths[] = { 1, 3, 64, 101, 256 };
// Rounds of blocks, so phases wrap and shapes change between blocks.
constexpr int kRounds = 3;

bool sameBits(const float* a, const float* b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

struct Setting {
    const char* name;
    // Shape of lane i of bank b: shapes[(b + i) % 8] or one shape everywhere.
    int shapes[8];
    // Levels of the lanes (the same for every bank, lane 0 scaled by the bank).
    float levels[4];
};

const Setting kSettings[] = {
    { "saw alone", { 4, 4, 4, 4, 4, 4, 4, 4 }, { 0.8f, 0.0f, 0.0f, 0.0f } },
    { "every shape", { 0, 1, 2, 3, 4, 5, 6, 7 }, { 1.0f, 0.5f, 0.25f, 0.125f } },
    { "pulses and triangles", { 5, 0, 6, 1, 7, 0, 5, 1 }, { 0.0f, 0.7f, 0.0f, 0.3f } },
    { "silent", { 2, 2, 2, 2, 2, 2, 2, 2 }, { 0.0f, 0.0f, 0.0f, 0.0f } },
};

void setUp(AnalogOscillatorBank& bank, const Setting& setting, int b, int round)
{
    for (int i = 0; i < AnalogOscillatorBank::kNumLanes; ++i)
        bank.setShape(i, setting.shapes[(b + i + round) % 8]);
}

TEST(AnalogOscillatorBankGroup, AddsWhatEachBanksOwnBlockAddsBitForBit)
{
    for (const Setting& setting : kSettings) {
        for (std::size_t length : kLengths) {
            for (int numBanks = 1; numBanks <= kBanks; ++numBanks) {
                AnalogOscillatorBank alone[kBanks];
                AnalogOscillatorBank grouped[kBanks];
                Float4 steps[kBanks];
                Float4 levels[kBanks];
                float gainsLeft[kBanks];
                float gainsRight[kBanks];
                for (int b = 0; b < kBanks; ++b) {
                    alone[b].reset();
                    alone[b].phase = Float4 { 0.1f * b, 0.9f, 0.5f, 0.0f };
                    steps[b] = Float4 { 0.01f + 0.013f * b, 0.003f, 0.31f, 0.6f };
                    levels[b] = Float4 { setting.levels[0] * (1.0f + 0.1f * b), setting.levels[1], setting.levels[2],
                                         setting.levels[3] };
                    gainsLeft[b] = 0.7f + 0.05f * b;
                    gainsRight[b] = 0.3f - 0.05f * b;
                }
                for (int round = 0; round < kRounds; ++round) {
                    for (int b = 0; b < kBanks; ++b) {
                        setUp(alone[b], setting, b, round);
                        if (round == 0)
                            grouped[b] = alone[b];
                        else
                            setUp(grouped[b], setting, b, round);
                    }
                    std::vector<float> expected(2 * kBanks * length, 0.25f);
                    std::vector<float> got(expected);
                    float* lefts[kBanks];
                    float* rights[kBanks];
                    AnalogOscillatorBank* banks[kBanks];
                    for (int b = 0; b < numBanks; ++b) {
                        alone[b].addBlock(steps[b], levels[b], gainsLeft[b], gainsRight[b], &expected[2 * b * length],
                                          &expected[(2 * b + 1) * length], length);
                        lefts[b] = &got[2 * b * length];
                        rights[b] = &got[(2 * b + 1) * length];
                        banks[b] = &grouped[b];
                    }
                    AnalogOscillatorBank::addBlocks(banks, numBanks, steps, levels, gainsLeft, gainsRight, lefts, rights,
                                                    length);
                    ASSERT_TRUE(sameBits(expected.data(), got.data(), expected.size()))
                        << setting.name << ", " << length << " samples, " << numBanks << " banks, round " << round;
                    for (int b = 0; b < numBanks; ++b) {
                        ASSERT_TRUE(sameBits(&alone[b].phase[0], &grouped[b].phase[0], 4)) << setting.name;
                        for (int w = 0; w < AnalogOscillatorBank::kNumWaveforms; ++w)
                            ASSERT_TRUE(sameBits(&alone[b].output[w][0], &grouped[b].output[w][0], 4))
                                << setting.name << " waveform " << w;
                    }
                }
            }
        }
    }
}

} // namespace
