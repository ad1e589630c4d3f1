/*
 * Renders the same settings with AnalogOscillatorBank::addBlock and with a reference loop and
 * requires equal samples. bankFor builds two banks in the same state, and both then run through
 * the same series of block lengths without a reset, so a difference in the state carried from
 * block to block shows up in later ones. Phases and last outputs are compared at the end. A second
 * test covers a block of length zero.
 */
#include "dsp/oscillators/AnalogOscillatorBank.h"

#include "tests/dsp/oscillators/AnalogOscillatorBankReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Vudarar::Dsp::Float4;

namespace {

using BlockBank = Ysk::Z5M::AnalogOscillatorBank;

// One setting of the four lanes: shapes (0 … 7, as the shape switch takes them), width
// offsets, levels and the notes they play.
struct BankBlockCase {
    const char* name;
    int shapes[4];
    float widthOffsets[4];
    float levels[4];
    float frequencies[4];
};

// Zero levels stand in different lanes, so silent lanes are met at the start, in the middle and at
// the end. One level is negative. At 48 kHz the row above half the rate has steps of 0.625, about
// 1.04, 0.5 and 1, so a phase can pass a whole period in one sample.
const BankBlockCase kBankBlockCases[] = {
    { "saw alone", { 4, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0.8f, 0, 0, 0 }, { 110.0f, 220.0f, 330.0f, 440.0f } },
    { "every shape once", { 0, 1, 2, 3 }, { 0, 0, 0, 0 }, { 1, 0.5f, 0.25f, 0.7f }, { 55.0f, 261.6f, 1000.0f, 7040.0f } },
    { "saw and pulses", { 4, 5, 6, 7 }, { 0, 0.1f, -0.1f, 0.2f }, { 1, 1, 1, 1 }, { 98.0f, 98.3f, 196.5f, 12000.0f } },
    { "pulse widths", { 5, 5, 5, 2 }, { -0.4f, 0.3f, 0.49f, -0.3f }, { 1, -0.5f, 0.3f, 1 }, { 440.0f, 880.0f, 60.0f, 3000.0f } },
    { "silent middle lanes", { 1, 4, 5, 0 }, { 0, 0, 0, 0 }, { 1, 0, 0, 0.4f }, { 30.0f, 440.0f, 440.0f, 17000.0f } },
    { "last lane only", { 0, 0, 0, 5 }, { 0, 0, 0, 0.2f }, { 0, 0, 0, 1 }, { 20.0f, 20.0f, 20.0f, 23000.0f } },
    { "above half the rate", { 3, 4, 5, 1 }, { 0, 0, 0, 0 }, { 1, 1, 1, 1 }, { 30000.0f, 50000.0f, 24000.0f, 48000.0f } },
    { "all silent", { 4, 5, 0, 1 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 100.0f, 200.0f, 300.0f, 400.0f } },
};

const float kBankBlockRates[] = { 44100.0f, 48000.0f, 96000.0f };
// Lengths that leave every remainder of a four-sample chunk, as a layer's split blocks do.
const int kBankBlockLengths[] = { 1, 3, 4, 5, 64, 127, 512, 130 };

BlockBank bankFor(const BankBlockCase& c)
{
    BlockBank bank;
    bank.reset();
    for (int lane = 0; lane < BlockBank::kNumLanes; ++lane) {
        bank.pulseWidthOffset[lane] = c.widthOffsets[lane];
        bank.setShape(lane, c.shapes[lane]);
        // Start phases spread over the period, the saw's quarter offset included.
        bank.phase[lane] = BlockBank::wrapPhase(Float4 { bank.phase[lane] + 0.13f * static_cast<float>(lane) })[0];
    }
    return bank;
}

} // namespace

TEST(AnalogOscillatorBankBlock, RendersWhatEveryLanesSixOutputsGave)
{
    using namespace Felu::Test::BankReference;
    for (const BankBlockCase& c : kBankBlockCases) {
        for (const float rate : kBankBlockRates) {
            BlockBank fast = bankFor(c);
            BlockBank reference = bankFor(c);
            Float4 step, levels;
            for (int lane = 0; lane < BlockBank::kNumLanes; ++lane) {
                // Periods per sample: 440 Hz at 48 kHz is about 0.0092.
                step[lane] = c.frequencies[lane] / rate;
                levels[lane] = c.levels[lane];
            }
            const std::string where = std::string(c.name) + " at " + std::to_string(rate) + " Hz";
            int mismatches = 0;
            // One round is 846 samples, and the banks keep their phases from block to block and
            // round to round.
            for (int round = 0; round < 3; ++round) {
                for (const int length : kBankBlockLengths) {
                    // Both loops add into what the buffers hold.
                    std::vector<float> fastLeft(length, 0.25f), fastRight(length, -0.5f);
                    std::vector<float> refLeft(fastLeft), refRight(fastRight);
                    // The two gains differ, so swapped channels would not go unnoticed.
                    fast.addBlock(step, levels, 0.7f, 0.3f, fastLeft.data(), fastRight.data(), length);
                    referenceAddBlock(reference, step, levels, 0.7f, 0.3f, refLeft.data(), refRight.data(), length);
                    for (int i = 0; i < length; ++i)
                        mismatches += (fastLeft[i] != refLeft[i]) + (fastRight[i] != refRight[i]);
                }
            }
            // Mismatches are counted and reported once per setting and rate, not per sample. A NaN
            // counts as one, since it is unequal even to itself.
            EXPECT_EQ(mismatches, 0) << where;
            for (int lane = 0; lane < BlockBank::kNumLanes; ++lane) {
                EXPECT_EQ(fast.phase[lane], reference.phase[lane]) << where << ", lane " << lane;
                for (int k = 0; k < BlockBank::kNumWaveforms; ++k)
                    EXPECT_EQ(fast.output[k][lane], reference.output[k][lane]) << where << ", output " << k;
            }
        }
    }
}

TEST(AnalogOscillatorBankBlock, AnEmptyBlockLeavesTheBankAlone)
{
    BlockBank bank = bankFor(kBankBlockCases[1]);
    const BlockBank before = bank;
    float left = 1.0f, right = 2.0f;
    // The steps and levels are not zero, so a single sample too many would move the phases and
    // change left and right.
    bank.addBlock(Float4 { 0.01f, 0.02f, 0.03f, 0.04f }, Float4 { 1, 1, 1, 1 }, 1.0f, 1.0f, &left, &right, 0);
    EXPECT_EQ(left, 1.0f);
    EXPECT_EQ(right, 2.0f);
    for (int lane = 0; lane < BlockBank::kNumLanes; ++lane)
        EXPECT_EQ(bank.phase[lane], before.phase[lane]);
}
