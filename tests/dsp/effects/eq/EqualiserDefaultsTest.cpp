/*
 * Shows that three equalisers at neutral settings hand noise through unchanged. Every channel gets
 * noise from its own seed, so swapped or mixed channels would fail as well as altered samples.
 */
#include "dsp/effects/eq/Jexo.h"
#include "dsp/effects/eq/ParametricEQ.h"
#include "dsp/effects/eq/SurroundParametricEQ.h"

#include "tests/dsp/effects/eq/EqTestKit.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Felu::Test::Eq;
using Ysk::Z5M::Jexo;
using Ysk::Z5M::ParametricEQ;
using Ysk::Z5M::SurroundParametricEQ;

TEST(EqualiserDefaults, NeutralSettingsPassEveryChannelExactly)
{
    struct Row {
        const char* name;
        MakeEqualiser make;
        int channels;
        std::size_t length;
    };
    const Row rows[] = {
        {"ParametricEQ at its defaults", makeEqualiser<ParametricEQ>(), 2, 4096},
        {"SurroundParametricEQ at its defaults", makeEqualiser<SurroundParametricEQ>(), SurroundParametricEQ::kChannels, 2048},
        {"Jexo with centred knobs", makeEqualiser<Jexo>(), 2, 2048},
    };
    for (const Row& row : rows) {
        DspBlockRig rig;
        const auto eq = row.make(&rig.info);
        eq->prepare(&rig.info);
        auto in = noiseChannels(row.channels, row.length);
        // Filled with a value other than the input, so that a module leaving its output unwritten
        // cannot pass.
        DspChannels out(static_cast<std::size_t>(row.channels), std::vector<float>(row.length, 3.0f));
        rig.render(*eq, in, &out);
        // Compares whole channels for equality without tolerance: a neutral band has to be a true
        // pass-through, not merely a close one.
        for (std::size_t c = 0; c < out.size(); ++c)
            EXPECT_EQ(out[c], in[c]) << row.name << ", channel " << c;
    }
}
