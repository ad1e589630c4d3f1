/*
 * Checks the ring buffers that let a block processor of fixed size run on spans of any length.
 * `walk` cuts a span into pieces at the ring's end; for each piece `storeAndMix` stores the input
 * and mixes in the wet signal of the previous block, and a second callback processes the rings
 * once they are full. The wet signal therefore lags by one ring, and compensation delays the dry
 * signal to match.
 */
#include "engine/model/voices/LatencyRings.h"

#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

TEST(LatencyRings, SizesArePowersOfTwoAtMostTheRequest)
{
    struct Case {
        std::int64_t request;
        std::size_t size;
    };
    // Requests round down, so 3000 gives 2048. Zero and negative requests give 0, and huge ones
    // stop at 2^31.
    const Case cases[] = { { 0, 0 },       { -5, 0 },       { 1, 1 },       { 2, 2 },
                           { 3, 2 },       { 3000, 2048 },  { 4096, 4096 }, { 4097, 4096 },
                           { 65535, 32768 }, { 65536, 65536 }, { std::int64_t(1) << 40, std::size_t(1) << 31 } };
    for (const auto& c : cases)
        EXPECT_EQ(LatencyRings::floorPowerOfTwo(c.request), c.size) << c.request;
}

TEST(LatencyRings, ResizesOnlyWhenTheSizeChanges)
{
    LatencyRings rings;
    EXPECT_TRUE(rings.ensureSize(4096));
    EXPECT_FALSE(rings.ensureSize(4096));
    EXPECT_FALSE(rings.ensureSize(5000)) << "5000 rounds down to the present 4096";
    EXPECT_EQ(rings.getAllocations(), 1u);
    // Shrinking allocates anew as well. The mask is the size minus one, which works for wrapping
    // because sizes are powers of two.
    EXPECT_TRUE(rings.ensureSize(3000));
    EXPECT_EQ(rings.size(), 2048u);
    EXPECT_EQ(rings.mask(), 2047u);
    EXPECT_EQ(rings.getAllocations(), 2u);
}

// Runs an impulse through rings whose block processing copies rings 0/1 to 2/3.
struct ImpulseRun {
    // Divides neither 64 nor 128, so some spans cross a ring's end: with 64, the span from 48 to
    // 96 is cut into 16 and 32 samples.
    static constexpr int kSpan = 48;
    LatencyRings rings;
    std::vector<float> out[2];

    ImpulseRun(std::int64_t size, float mix, bool compensate, int impulseAt, int total)
    {
        rings.ensureSize(size);
        out[0].assign(static_cast<std::size_t>(total), 0.0f);
        out[1].assign(static_cast<std::size_t>(total), 0.0f);
        std::vector<float> in[2] = { std::vector<float>(static_cast<std::size_t>(total), 0.0f),
                                     std::vector<float>(static_cast<std::size_t>(total), 0.0f) };
        // Opposite signs reveal swapped channels.
        in[0][static_cast<std::size_t>(impulseAt)] = 1.0f;
        in[1][static_cast<std::size_t>(impulseAt)] = -1.0f;
        float* inputs[2] = { in[0].data(), in[1].data() };
        float* outputs[2] = { out[0].data(), out[1].data() };
        for (int start = 0; start < total; start += kSpan) {
            const int length = std::min(kSpan, total - start);
            rings.walk(
                start, length,
                [&](int at, std::size_t piece) { rings.storeAndMix(inputs, outputs, at, piece, mix, compensate); },
                [&] {
                    // A plain copy stands in for the processing, so the output shows nothing but
                    // delay and mix.
                    for (int c = 0; c < 2; ++c)
                        std::copy_n(rings.inputRings()[c], rings.size(), rings.outputRings()[c]);
                });
        }
    }

    std::vector<int> nonZero(int channel) const
    {
        std::vector<int> at;
        for (std::size_t i = 0; i < out[channel].size(); ++i)
            if (out[channel][i] != 0.0f)
                at.push_back(static_cast<int>(i));
        return at;
    }
};

TEST(LatencyRings, TheWetSignalLagsByExactlyOneRing)
{
    const ImpulseRun wet(64, 1.0f, false, 5, 300);
    // Sample 5 leaves one ring later, at 5 + 64 = 69.
    EXPECT_EQ(wet.nonZero(0), std::vector<int>({ 69 }));
    EXPECT_EQ(wet.out[1][69], -1.0f);

    const ImpulseRun half(64, 0.5f, false, 70, 300);
    // Without compensation the dry half stays at 70 and the wet half follows at 70 + 64 = 134.
    EXPECT_EQ(half.nonZero(0), std::vector<int>({ 70, 134 }));
    EXPECT_FLOAT_EQ(half.out[0][70], 0.5f);
    EXPECT_FLOAT_EQ(half.out[0][134], 0.5f);
}

TEST(LatencyRings, CompensationDelaysTheDrySignalByTheSameRing)
{
    const ImpulseRun aligned(128, 0.5f, true, 3, 600);
    // Both halves now leave at 3 + 128 = 131 and add up to 1.
    EXPECT_EQ(aligned.nonZero(0), std::vector<int>({ 131 }));
    EXPECT_FLOAT_EQ(aligned.out[0][131], 1.0f) << "dry and wet leave at the same sample";
    EXPECT_FLOAT_EQ(aligned.out[1][131], -1.0f);

    const ImpulseRun dryOnly(128, 0.0f, true, 200, 600);
    // Even a fully dry mix keeps the delay (200 + 128), so moving the mix does not shift the
    // signal in time.
    EXPECT_EQ(dryOnly.nonZero(0), std::vector<int>({ 328 }));
}

TEST(LatencyRings, ProcessesInPlace)
{
    LatencyRings rings;
    rings.ensureSize(4);
    float left[6] = { 1, 2, 3, 4, 5, 6 };
    float right[6] = { -1, -2, -3, -4, -5, -6 };
    float* io[2] = { left, right };
    int blocks = 0;
    // Input and output are the same arrays, so each sample has to be stored before it is
    // overwritten.
    rings.walk(
        0, 6, [&](int at, std::size_t piece) { rings.storeAndMix(io, io, at, piece, 1.0f, false); },
        [&] {
            ++blocks;
            for (int c = 0; c < 2; ++c)
                std::copy_n(rings.inputRings()[c], rings.size(), rings.outputRings()[c]);
        });
    EXPECT_EQ(blocks, 1);
    // The first four samples read output rings that are still zero. The full ring is then
    // processed once, and the last two samples receive 1 and 2, leaving the write position at 6 -
    // 4 = 2.
    const float expected[6] = { 0, 0, 0, 0, 1, 2 };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(left[i], expected[i]) << i;
        EXPECT_EQ(right[i], -expected[i]) << i;
    }
    EXPECT_EQ(rings.getWritePosition(), 2u);
}

TEST(LatencyRings, WalkingAllocatesNothing)
{
    LatencyRings rings;
    rings.ensureSize(256);
    std::vector<float> buffer(1000, 0.25f);
    float* io[2] = { buffer.data(), buffer.data() + 500 };
    // Opened after the rings and the buffer have their memory, so that only `walk` and `clear` are
    // counted.
    Felu::Test::CountingAllocator::Scope scope;
    rings.walk(
        0, 500, [&](int at, std::size_t piece) { rings.storeAndMix(io, io, at, piece, 0.5f, true); }, [] {});
    rings.clear();
    EXPECT_EQ(scope.allocations(), 0u);
}

} // namespace
