/*
 * Runs tables of cases over the Compressor, Dyn3Compressor and Expander in two ways: their ratio
 * types turn values into text and text back into values, and modules set to reduce nothing render
 * noise through a rig. Each render row holds a factory, so it gets its own module, which takes the
 * row's settings before prepare() and whose output is then held against the input sample by
 * sample.
 */
#include "dsp/effects/dynamics/Compressor.h"
#include "dsp/effects/dynamics/Dyn3Compressor.h"
#include "dsp/effects/dynamics/Expander.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace Felu::Test;
using Ysk::Z5M::Compressor;
using Ysk::Z5M::Dyn3Compressor;
using Ysk::Z5M::Expander;
using Ysk::Z5M::vqDSP;
using Ysk::Z5M::vqParameterType;

namespace {

constexpr std::size_t kDynamicsRatioText = 64;

// Returns a factory rather than a module: the row stores the recipe, and the test loop builds the
// module from it behind the common vqDSP pointer.
template <typename Module>
std::function<std::unique_ptr<vqDSP>()> makeDynamicsModule()
{
    return [] { return std::unique_ptr<vqDSP>(std::make_unique<Module>(nullptr, nullptr)); };
}

} // namespace

// The three ratio types show 1 / (1 - 0.99 v), each in its own form, and all read a ratio back
// as the Compressor does.
TEST(DynamicsRatioText, EachRatioTypeShowsTheSharedLawAndParsesItBack)
{
    const vqParameterType* compressor = Compressor::typeRatio();
    const vqParameterType* dyn3 = Dyn3Compressor::typeRatio();
    const vqParameterType* expander = Expander::typeRatio();
    struct Shown {
        const vqParameterType* type;
        float value;
        const char* text;
    };
    // 0.505 gives 1 / (1 - 0.49995) = 1.9998, shown as 2.0; 0.75 gives 1 / 0.2575 = 3.88, shown as
    // 3.9.
    const Shown shown[] = {
        { compressor, 0.505f, "2.0:1" }, { compressor, 1.0f, "100:1" },
        { dyn3, 0.75f, "3.9:1" },        { dyn3, 1.0f, "100.0:1" },
        { expander, 0.505f, "1:2.0" },   { expander, 1.0f, "1:100" },
    };
    for (const Shown& s : shown) {
        char text[kDynamicsRatioText];
        s.type->formatValue(text, sizeof text, s.value);
        EXPECT_STREQ(text, s.text) << s.value;
    }
    struct Parsed {
        const vqParameterType* type;
        const char* text;
        float expected;
    };
    // The inverse law is (1 - 1 / ratio) / 0.99, so 4 gives 0.75 / 0.99 = 0.757576. A ratio of 0.5
    // would land below 0 and 200 at 1.005, which checks the clamping at both ends. No row expects
    // 0.3, so a parser that merely returned its second argument would fail.
    const Parsed parsed[] = {
        { compressor, "4", 0.757576f }, { compressor, "0.5", 0.0f },        { compressor, "200", 1.0f },
        { compressor, "2.0:1", 0.5050505f }, { dyn3, "4", 0.757576f },      { expander, "1:4", 0.757576f },
        { expander, "4", 0.757576f },
    };
    for (const Parsed& p : parsed)
        EXPECT_NEAR(p.type->parseValue(p.text, 0.3f), p.expected, 1e-6f) << p.text;
}

// Settings under which a module does no gain reduction: what remains is the input times the
// output gain, sample by sample.
TEST(DynamicsNeutralSettings, OnlyTheOutputGainRemains)
{
    using Settings = std::vector<std::pair<int, float>>;
    struct Row {
        const char* name;
        std::function<std::unique_ptr<vqDSP>()> make;
        Settings settings;
        float level;
        double seconds;
        float factor;
        float tolerance; // 0: exact
    };
    // exp(1.1513) = 3.162 is +10 dB and 10^0.75 = 5.623 is +15 dB. The Expander's noise peaks at
    // 0.01, or -40 dB, so that it would be reduced if the row's setting were not neutral.
    const Row rows[] = {
        { "Compressor at ratio 0, output +10 dB", makeDynamicsModule<Compressor>(),
          { { Compressor::kRatio, 0.0f }, { Compressor::kOutput, 0.75f } }, 1.0f, 0.25, std::exp(0.25f * 4.60517f), 1e-6f },
        { "Dyn3Compressor at ratio 0, default +15 dB output", makeDynamicsModule<Dyn3Compressor>(),
          { { Dyn3Compressor::kRatio, 0.0f } }, 0.9f, 0.2, std::pow(10.0f, 0.75f), 1e-5f },
        { "Expander at ratio 0", makeDynamicsModule<Expander>(), { { Expander::kRatio, 0.0f } }, 0.01f, 0.3, 1.0f, 0.0f },
        { "Expander at range 0 dB", makeDynamicsModule<Expander>(), { { Expander::kRange, 0.0f } }, 0.01f, 0.3, 1.0f, 0.0f },
    };
    for (const Row& row : rows) {
        DspBlockRig rig;
        const auto module = row.make();
        for (const auto& [index, value] : row.settings)
            module->setParameter(index, value);
        module->prepare(&rig.info);
        const DspChannels in = DynamicsSignals::noise(row.level, row.seconds);
        const DspChannels out = rig.rendered(*module, in);
        int mismatches = 0;
        for (std::size_t c = 0; c < in.size(); ++c)
            for (std::size_t i = 0; i < in[c].size(); ++i) {
                const float expected = in[c][i] * row.factor;
                // The tolerance is absolute up to an expected magnitude of 1 and relative above
                // it: at 3.0, 1e-6 allows 3e-6.
                const bool match = row.tolerance == 0.0f ? out[c][i] == expected
                                                         : std::fabs(out[c][i] - expected) <= row.tolerance * std::max(1.0f, std::fabs(expected));
                mismatches += match ? 0 : 1;
            }
        EXPECT_EQ(mismatches, 0) << row.name;
    }
}
