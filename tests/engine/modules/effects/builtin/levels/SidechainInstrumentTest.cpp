// A sidechain compressor and its gain in different racks of a real instrument: the gain applies
// the gains of the span the instrument is rendering when the compressor's rack renders first.

#include "engine/modules/effects/builtin/levels/SidechainCompressorEffect.h"
#include "engine/modules/effects/builtin/levels/SidechainGainEffect.h"
#include "tests/support/LayeredInstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::SidechainCompressorEffect;
using Vor::SidechainGainEffect;

namespace {
namespace SidechainInstrumentTestHelpers {
// One span per block: the rig's control period.
constexpr int kBlock = 128;
constexpr int kBlocks = 16;
} // namespace SidechainInstrumentTestHelpers
constexpr float kTolerance = 1e-5f;

class SidechainInstrumentTest : public SingletonFixture {};

// The compressor of the factory preset (30 ms attack, 10 ms window, -36 dB, 4:1, no autogain),
// followed by a "@Gain" at 0 so that only the gain's layer is heard.
constexpr const char* kCompressorEffects =
    R"({"path": "@SidechainCompressor", "uid": "comp", "pluginSettings": {"legacyRatio": false},
        "parameters": ["-", "-", "-", "-", "-", 0.2, "-", 1.0, 1.0, 1.0, 0.0]},
       {"path": "@Gain", "uid": "mute", "parameters": ["-", "-", "-", "-", "-", 0.0]})";

std::string gainEffect(bool linked)
{
    return std::string(R"({"path": "@SidechainGain", "uid": "duck", "sidechainUid": ")") + (linked ? "comp" : "") +
        R"(", "parameters": ["-", "-", "-", 1.0]})";
}

std::string layer(const std::string& uid, const std::string& effects)
{
    return R"({"path": "@VorLayer", "uid": ")" + uid + R"(", "oscs": [{"path": "@LVOsc", "uid": ")" + uid +
        R"(osc"}], "fxs": [)" + effects + "]}";
}

enum class GainPlace { LaterLayer, InstrumentRack, EarlierLayer };

// The instrument state with the gain at `place`, linked or not.
std::string stateFor(GainPlace place, bool linked)
{
    switch (place) {
    case GainPlace::LaterLayer:
        return R"({"layers": [)" + layer("lc", kCompressorEffects) + ", " + layer("lg", gainEffect(linked)) + "]}";
    case GainPlace::InstrumentRack:
        return R"({"fxs": [)" + gainEffect(linked) + R"(], "layers": [)" + layer("lc", kCompressorEffects) + ", " +
            layer("lg", "") + "]}";
    case GainPlace::EarlierLayer:
        break;
    }
    return R"({"layers": [)" + layer("lg", gainEffect(linked)) + ", " + layer("lc", kCompressorEffects) + "]}";
}

struct Rendered {
    std::vector<float> left;  // every block's left output, in order
    std::vector<float> gains; // the compressor's gains after each block (one span each)
};

Rendered renderHeld(const std::string& state)
{
    using SidechainInstrumentTestHelpers::kBlock;
    using SidechainInstrumentTestHelpers::kBlocks;
    LayeredInstrumentRig layered;
    EXPECT_TRUE(layered.load(state)) << state;
    auto* compressor = layered.find<SidechainCompressorEffect>("comp");
    EXPECT_NE(compressor, nullptr);
    Rendered rendered;
    if (compressor == nullptr)
        return rendered;
    layered.noteOn();
    StereoBlock block(kBlock);
    for (int round = 0; round < kBlocks; ++round) {
        layered.rig.process(block, false);
        rendered.left.insert(rendered.left.end(), block.outL.begin(), block.outL.end());
        EXPECT_EQ(compressor->getGainCount(), kBlock);
        rendered.gains.insert(rendered.gains.end(), compressor->getGains(), compressor->getGains() + kBlock);
    }
    return rendered;
}

} // namespace

TEST_F(SidechainInstrumentTest, TheGainAppliesTheSpanTheCompressorRenderedBeforeIt)
{
    struct Case {
        const char* name;
        GainPlace place;
        int spanLag; // 0: this span's gains; 1: the previous span's
    };
    const Case cases[] = {
        { "gain in the next layer", GainPlace::LaterLayer, 0 },
        { "gain in the instrument's rack", GainPlace::InstrumentRack, 0 },
        { "gain in the layer before", GainPlace::EarlierLayer, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rendered plain = renderHeld(stateFor(c.place, false));
        const Rendered ducked = renderHeld(stateFor(c.place, true));
        ASSERT_EQ(plain.left.size(), ducked.left.size());
        ASSERT_EQ(ducked.gains.size(), ducked.left.size());
        // The compressor hears the same in both renders.
        for (std::size_t i = 0; i < plain.gains.size(); ++i)
            ASSERT_FLOAT_EQ(plain.gains[i], ducked.gains[i]) << "sample " << i;

        std::size_t apart = 0;
        for (std::size_t i = SidechainInstrumentTestHelpers::kBlock; i < ducked.left.size(); ++i) {
            const std::size_t lagged = i - static_cast<std::size_t>(c.spanLag * SidechainInstrumentTestHelpers::kBlock);
            const float expected = plain.left[i] * ducked.gains[lagged];
            ASSERT_NEAR(ducked.left[i], expected, kTolerance * std::fabs(plain.left[i]) + 1e-7f) << "sample " << i;
            const float otherSpan = ducked.gains[c.spanLag == 0 ? i - SidechainInstrumentTestHelpers::kBlock : i];
            if (std::fabs(otherSpan - ducked.gains[lagged]) > 10.0f * kTolerance)
                ++apart;
        }
        // The attack moves the gains from span to span, so the other span's gains would not do.
        EXPECT_GT(apart, static_cast<std::size_t>(SidechainInstrumentTestHelpers::kBlock));
        EXPECT_LT(ducked.gains.back(), 0.5f);
        EXPECT_GT(plain.left.back(), 0.0f);
    }
}
