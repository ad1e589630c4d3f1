/*
 * Checks how a state struct is laid over a raw pool voice block: the block must be big enough, the
 * state must start past the Z5Voice header on its own alignment, and reset must rebuild it
 * whatever bytes were left behind. The fits test swaps the log output for a recorder and puts the
 * default back before it ends. The reset test writes into the voice memory directly.
 */
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"

#include "dsp/host/Z5Log.h"
#include "tests/support/RecordingVoiceRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Ysk::Z5M;

namespace {

struct PooledProbeState {
    float level = 0.25f;
    double phase = 0.0;
    int key = -1;
};
using PooledProbe = PooledVoiceState<PooledProbeState>;

std::vector<std::string>& pooledLogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void recordPooledLog(const char* text)
{
    pooledLogLines().emplace_back(text);
}

} // namespace

TEST(PooledVoiceState, AcceptsBlocksThatHoldTheStateAndRefusesSmallerOnesWithOneLine)
{
    Z5SetLogOutput(&recordPooledLog);
    pooledLogLines().clear();
    // kBlockBytes is the exact limit: a block of that size fits and one byte less is refused.
    Felu::Test::RecordingVoiceRegistry large(PooledProbe::kBlockBytes, 4);
    Felu::Test::RecordingVoiceRegistry small(PooledProbe::kBlockBytes - 1, 4);
    EXPECT_TRUE(PooledProbe::fits(&large, "Probe"));
    EXPECT_TRUE(pooledLogLines().empty());
    EXPECT_FALSE(PooledProbe::fits(&small, "Probe"));
    ASSERT_EQ(pooledLogLines().size(), 1u);
    EXPECT_NE(pooledLogLines()[0].find("Probe"), std::string::npos);
    // A null registry is refused silently, so the count stays at the one line the small block
    // caused.
    EXPECT_FALSE(PooledProbe::fits(nullptr, "Probe")) << "outside a patch";
    EXPECT_EQ(pooledLogLines().size(), 1u);
    Z5SetLogOutput(&Z5DefaultLogOutput);
    EXPECT_GE(PooledProbe::kOffset, sizeof(Z5Voice));
    EXPECT_EQ(PooledProbe::kOffset % alignof(PooledProbeState), 0u);
}

TEST(PooledVoiceState, ABlockLeftFullOfNaNsComesBackAsAFreshState)
{
    Felu::Test::RecordingVoiceRegistry registry(PooledProbe::kBlockBytes, 2);
    Z5Voice* voice = registry.manager.getVoice(0);
    auto* bytes = reinterpret_cast<unsigned char*>(voice);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Starting at kOffset leaves the header alone, and the bound stops before a float that would
    // cross the block's end.
    for (std::size_t at = PooledProbe::kOffset; at + sizeof(float) <= PooledProbe::kBlockBytes; at += sizeof(float))
        std::memcpy(bytes + at, &nan, sizeof(float));
    const std::int32_t headerState = voice->state;
    PooledProbeState* state = PooledProbe::reset(voice);
    EXPECT_EQ(state, PooledProbe::of(voice));
    EXPECT_FLOAT_EQ(state->level, 0.25f);
    EXPECT_EQ(state->phase, 0.0);
    EXPECT_EQ(state->key, -1);
    EXPECT_EQ(voice->state, headerState) << "the header stays the pool's";
}
