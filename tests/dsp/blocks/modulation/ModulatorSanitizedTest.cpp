// Shape blocks from patch state that are not valid shapes: each must restore the default
// triangle without reading past the block. Each block is an exact-size heap copy so that
// AddressSanitizer sees any overread.

#include "dsp/blocks/modulation/ModulatorParams.h"
#include "dsp/blocks/modulation/ModulatorState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Ysk::Z5M;

namespace {

// Builds a 32-byte block that is accepted: an 8-byte header followed by three points, each a time
// and a value as floats. The points start at bytes 8, 16 and 24. Byte 0 is the version, byte 3 the
// point count, and bytes 4 and 5 the loop start and the release point.
std::vector<std::uint8_t> validBlock()
{
    const float points[] = { 0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f };
    std::vector<std::uint8_t> block(8 + sizeof(points), 0);
    block[0] = 1;
    block[2] = 33;
    block[3] = 3;
    block[5] = 2;
    std::memcpy(block.data() + 8, points, sizeof(points));
    return block;
}

// The default shape has four points and the valid block three, so the count alone tells whether
// the earlier shape was replaced.
void expectDefaultTriangle(const ModulatorParams& params, const char* label)
{
    ASSERT_EQ(params.pointCount(), 4) << label;
    EXPECT_EQ(params.timeOf(1), 0.25f) << label;
    EXPECT_EQ(params.valueOf(2), -1.0f) << label;
}

} // namespace

TEST(ModulatorSanitized, InvalidShapeBlocksRestoreTheDefaultShape)
{
    struct Case {
        const char* label;
        void (*spoil)(std::vector<std::uint8_t>&);
    };
    // Each entry breaks one rule of the valid block. With three points the last index is 2, so a
    // loop start or release of 3 is just out of range; a middle time of 1.5 lies after the final
    // time of 1.
    const Case cases[] = {
        { "version 2", [](std::vector<std::uint8_t>& b) { b[0] = 2; } },
        { "count 34", [](std::vector<std::uint8_t>& b) { b[3] = 34; } },
        { "count 255", [](std::vector<std::uint8_t>& b) { b[3] = 255; } },
        { "count 1", [](std::vector<std::uint8_t>& b) { b[3] = 1; } },
        { "size below the points", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 1); } },
        { "shorter than 24 bytes", [](std::vector<std::uint8_t>& b) { b.resize(20); } },
        { "first time not 0", [](std::vector<std::uint8_t>& b) { const float t = 0.1f; std::memcpy(&b[8], &t, 4); } },
        { "last time not 1", [](std::vector<std::uint8_t>& b) { const float t = 0.9f; std::memcpy(&b[24], &t, 4); } },
        { "times falling", [](std::vector<std::uint8_t>& b) { const float t = 1.5f; std::memcpy(&b[16], &t, 4); } },
        { "loop start at the count", [](std::vector<std::uint8_t>& b) { b[4] = 3; } },
        { "release at the count", [](std::vector<std::uint8_t>& b) { b[5] = 3; } },
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> block = validBlock();
        c.spoil(block);
        const std::size_t size = block.size();
        // Shrinking a vector keeps its capacity, so a read past the end could still land inside
        // its allocation; an array of exactly this size leaves no such slack.
        auto exact = std::make_unique<std::uint8_t[]>(size);
        std::memcpy(exact.get(), block.data(), size);

        ModulatorParams params;
        const auto good = validBlock();
        // A good shape goes in first, so the triangle found later must come from the refusal and
        // not from construction.
        ASSERT_TRUE(params.setData(good.data(), static_cast<std::int64_t>(good.size())));
        const auto counter = params.changeCounter;
        EXPECT_FALSE(params.setData(exact.get(), static_cast<std::int64_t>(size))) << c.label;
        // The counter moves even though setData() returns false, because the stored shape has
        // changed from the good one to the default.
        EXPECT_EQ(params.changeCounter, counter + 1) << c.label;
        expectDefaultTriangle(params, c.label);

        // The stored shape still runs.
        params.setParameter(ModulatorParams::kOn, 1.0f);
        ModulatorState state;
        state.start(&params, true);
        // The ticks run on the restored shape.
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(std::isfinite(state.tick())) << c.label;
    }
    ModulatorParams params;
    // The size claims 100 bytes, so the null pointer itself has to be the reason for the refusal.
    EXPECT_FALSE(params.setData(nullptr, 100));
    expectDefaultTriangle(params, "null block");
}
