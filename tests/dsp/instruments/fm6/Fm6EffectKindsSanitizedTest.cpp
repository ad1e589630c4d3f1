/*
 * Builds each effect kind from the FM6's table, feeds it noise and fails if a sample comes out
 * infinite or NaN. Kind 0, an empty slot, is left out.
 */
#include "dsp/instruments/fm6/Fm6EffectKinds.h"

#include "dsp/base/math/RandomGenerators.h"
#include "tests/support/SynthPartRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Felu::Test;
using namespace Ysk::Z5M;
using namespace Ysk::Z5M::FM6;

TEST(Fm6EffectKindsSanitized, EveryKindRunsASecondOfNoiseFinitely)
{
    constexpr int kBlock = 512;
    // 94 blocks of 512 are 48128 frames, just over a second.
    constexpr int kBlocks = 94; // a second at 48 kHz
    vqStreamInfo info;
    SynthStream::fill(info, SynthStream::Settings{48000.0f, kBlock});
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    for (int kind = 1; kind < Fm6EffectKinds::kCount; ++kind) {
        const Fm6EffectKind& row = *Fm6EffectKinds::find(kind);
        std::unique_ptr<vqDSP> module(row.create(nullptr, &info));
        ASSERT_NE(module, nullptr) << row.name;
        module->prepare(&info);
        module->resetToDefaults();
        // Must come after resetToDefaults, which would otherwise overwrite the value.
        module->setParameter(row.modulatedIndex, 0.8f);
        bool finite = true;
        for (int b = 0; b < kBlocks; ++b) {
            // The module writes its output over its input, so fresh noise is needed for every
            // block.
            for (int i = 0; i < kBlock; ++i) {
                left[static_cast<std::size_t>(i)] = randomBipolar() * 0.5f;
                right[static_cast<std::size_t>(i)] = randomBipolar() * 0.5f;
            }
            std::uint64_t flags = 0;
            module->process(channels, channels, kBlock, &flags, 0);
            for (int i = 0; i < kBlock; ++i)
                finite = finite && std::isfinite(left[static_cast<std::size_t>(i)])
                    && std::isfinite(right[static_cast<std::size_t>(i)]);
        }
        // Checked once per kind, so a failure names the effect and the remaining kinds still run.
        EXPECT_TRUE(finite) << row.name;
    }
}
