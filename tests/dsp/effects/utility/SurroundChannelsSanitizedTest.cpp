#include "dsp/base/FixedOutputChannels.h"
#include "dsp/effects/delays/MultiTapSurround.h"
#include "dsp/effects/eq/SurroundParametricEQ.h"
#include "dsp/effects/reverbs/SurroundReverb.h"
#include "dsp/effects/utility/ChannelRouter.h"
#include "dsp/effects/utility/StereoSurroundPan.h"
#include "dsp/effects/utility/SurroundPan.h"
#include "dsp/effects/utility/SurroundTester.h"
#include "tests/dsp/effects/utility/UtilityRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

using namespace Felu::Test;
using namespace Ysk::Z5M;

namespace {

constexpr float kSurroundRate = 48000.0f;
constexpr int kSurroundBlock = 128;
constexpr int kSurroundFrames = 4 * kSurroundBlock;
constexpr int kRecordChannels = 2;
constexpr std::uint64_t kEveryLayoutBit =
    ProcessFlags::kLayout4 | ProcessFlags::kLayout5 | ProcessFlags::kLayout6 | ProcessFlags::kLayout8;
constexpr std::uint32_t kSurroundSeed = 20261230;

template <typename Module>
std::unique_ptr<vqDSP> makeSurroundModule()
{
    return std::make_unique<Module>(nullptr, nullptr);
}

// The channels an owner hands a module of this class whose record says two: the fixed count a
// module that always writes more declares, else the record's two.
template <typename Module>
constexpr int channelsHandedTo()
{
    return fixedOutputChannelsOf<Module>() > 0 ? fixedOutputChannelsOf<Module>() : kRecordChannels;
}

} // namespace

static_assert(fixedOutputChannelsOf<SurroundReverb>() == SurroundReverb::kChannels, "writes its five channels");
static_assert(fixedOutputChannelsOf<SurroundParametricEQ>() == SurroundParametricEQ::kChannels,
              "writes its five channels");
static_assert(fixedOutputChannelsOf<MultiTapSurround>() == 0, "honours its record");

// Under AddressSanitizer: the modules that can add channels, each handed exactly the channels
// its class says it writes (the record's two, or its declared fixed count) and told the widest
// layout or none, at its defaults and with every parameter at its highest, read and write no
// channel past those buffers and none past the block.
TEST(SurroundChannelsSanitized, ModulesThatAddChannelsStayWithinTheBuffersTheirClassAsksFor)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<vqDSP>()> make;
        int channels;
    };
    const Case cases[] = {
        {"SurroundReverb", makeSurroundModule<SurroundReverb>, channelsHandedTo<SurroundReverb>()},
        {"SurroundParametricEQ", makeSurroundModule<SurroundParametricEQ>, channelsHandedTo<SurroundParametricEQ>()},
        {"MultiTapSurround", makeSurroundModule<MultiTapSurround>, channelsHandedTo<MultiTapSurround>()},
        {"ChannelRouter", makeSurroundModule<ChannelRouter>, channelsHandedTo<ChannelRouter>()},
        {"SurroundPan", makeSurroundModule<SurroundPan>, channelsHandedTo<SurroundPan>()},
        {"StereoSurroundPan", makeSurroundModule<StereoSurroundPan>, channelsHandedTo<StereoSurroundPan>()},
        {"SurroundTester", makeSurroundModule<SurroundTester>, channelsHandedTo<SurroundTester>()},
    };
    std::printf("seed %u\n", kSurroundSeed);
    std::mt19937 random(kSurroundSeed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    const std::uint64_t layouts[] = {0, kEveryLayoutBit};
    for (const Case& c : cases) {
        for (const bool highest : {false, true}) {
            for (const std::uint64_t layout : layouts) {
                vqStreamInfo info;
                setUpUtilityRecord(info, kSurroundRate, kRecordChannels, kSurroundBlock);
                std::unique_ptr<vqDSP> module = c.make();
                if (highest)
                    for (int p = 0; p < module->getNumParameters(0); ++p)
                        module->setParameter(p, 1.0f);
                module->prepare(&info);
                ExactChannels buffers(c.channels, kSurroundFrames);
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < kSurroundFrames; ++i)
                        buffers[ch][i] = noise(random);
                runUtility(*module, buffers, buffers, kSurroundBlock, &info, layout);
                bool finite = true;
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < kSurroundFrames; ++i)
                        finite = finite && std::isfinite(buffers[ch][i]);
                EXPECT_TRUE(finite) << c.name << (highest ? " highest" : " defaults") << " layout " << layout;
            }
        }
    }
}
