#include "dsp/effects/eq/SurroundParametricEQ.h"
#include "dsp/effects/reverbs/SurroundReverb.h"
#include "engine/modules/effects/library/VorZ5Effect.h"
#include "tests/engine/modules/effects/library/VorZ5KindsTable.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

using namespace Felu::Test;

namespace {

constexpr int kChannelKindFrames = 2048;
constexpr std::uint32_t kChannelKindSeed = 20261230;

class VorZ5KindsChannelsSanitizedTest : public SingletonFixture {};

// The settings a kind is run at: every module parameter at its lowest, its highest, or as made.
enum class ChannelKindSetting { kLowest, kHighest, kAsMade };

// The two channels the adapter's voice hands its module, each its own allocation of exactly the
// block, behind a pointer array of exactly two: a module that reads or writes a third channel, or
// past the block, meets AddressSanitizer.
struct TwoExactChannels {
    std::unique_ptr<float[]> left{new float[kChannelKindFrames]};
    std::unique_ptr<float[]> right{new float[kChannelKindFrames]};
    std::unique_ptr<float*[]> pointers{new float*[kVorZ5Channels]};

    explicit TwoExactChannels(std::mt19937& random)
    {
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (int i = 0; i < kChannelKindFrames; ++i) {
            left[i] = noise(random);
            right[i] = noise(random);
        }
        pointers[0] = left.get();
        pointers[1] = right.get();
    }
    bool finite() const
    {
        for (int i = 0; i < kChannelKindFrames; ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return false;
        return true;
    }
};

} // namespace

// The modules that always write five channels cannot be wrapped (the adapter refuses them at
// compile time); every kind it does wrap fits its two.
static_assert(!vorZ5ModuleFitsItsChannels<Ysk::Z5M::SurroundReverb>(), "five fixed channels are refused");
static_assert(!vorZ5ModuleFitsItsChannels<Ysk::Z5M::SurroundParametricEQ>(), "five fixed channels are refused");

// Under AddressSanitizer: every kind the adapter makes, at its lowest, highest and made settings,
// reads and writes only the two channels of the block it is handed.
TEST_F(VorZ5KindsChannelsSanitizedTest, EveryKindStaysWithinTheTwoChannelsItIsHanded)
{
    std::printf("seed %u\n", kChannelKindSeed);
    std::mt19937 random(kChannelKindSeed);
    const ChannelKindSetting settings[] = {ChannelKindSetting::kAsMade, ChannelKindSetting::kLowest,
                                           ChannelKindSetting::kHighest};
    for (const std::string& tag : registeredZ5Kinds()) {
        for (const ChannelKindSetting setting : settings) {
            Z5KindRig rig(tag, 48000.0f);
            ASSERT_NE(rig.effect.get(), nullptr) << tag;
            rig.start();
            if (setting != ChannelKindSetting::kAsMade)
                for (int p = VorEffect::kNumEffectParameters; p < rig.effect->getNumParameters(); ++p)
                    rig.set(p, setting == ChannelKindSetting::kLowest ? 0.0f : 1.0f);
            TwoExactChannels block(random);
            rig.render(block.pointers.get(), kChannelKindFrames);
            EXPECT_TRUE(block.finite()) << tag << " setting " << static_cast<int>(setting);
        }
    }
}
