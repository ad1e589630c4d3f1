#include "dsp/effects/dynamics/Gate.h"

#include "tests/dsp/effects/dynamics/DynamicsSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace Felu::Test;
using namespace Felu::Test::DynamicsSignals;
using namespace Ysk::Z5M;

namespace {
namespace GateTestHelpers {
std::int32_t stateOf(Gate& gate)
{
    std::int64_t size = 0;
    const auto* state = static_cast<const std::int32_t*>(gate.getData(Gate::kStateId, &size));
    EXPECT_EQ(size, 4);
    return state != nullptr ? *state : -1;
}
} // namespace GateTestHelpers

} // namespace

TEST(Gate, RangeAtTheCentrePassesAudioUnchanged)
{
    DspBlockRig rig;
    Gate gate(nullptr, &rig.info);
    gate.setParameter(Gate::kRange, 0.5f);
    gate.prepare(&rig.info);
    // Both states pass at unity from the first frame after the prepare.
    const DspChannels in = steppedSine(0.001f, 0.5f, 0.05, 0.4);
    EXPECT_EQ(rig.rendered(gate, in), in);
}

// After a prepare the gate rests at its closed gain: a quiet signal comes out at that gain from
// the first frame (a half gate at -12 dB, a ducker and the centre at unity), not faded in from silence.
TEST(Gate, APreparedGateRestsAtItsClosedGain)
{
    struct Case {
        float range;
        float closedGain;
    };
    const Case cases[] = { { 0.75f, 0.25f }, { 0.5f, 1.0f }, { 0.0f, 1.0f } };
    for (const Case& c : cases) {
        DspBlockRig rig;
        Gate gate(nullptr, &rig.info);
        gate.setParameter(Gate::kRange, c.range);
        gate.prepare(&rig.info);
        const DspChannels out = rig.rendered(gate, constant(0.001f, 0.05));
        for (const std::size_t at : { std::size_t { 0 }, framesOf(0.001), framesOf(0.01), framesOf(0.049) })
            EXPECT_NEAR(out[0][at], 0.001f * c.closedGain, 1e-7f) << c.range << " at " << at;
    }
}

TEST(Gate, FullDuckingMutesLoudPassagesAndPassesQuietOnes)
{
    DspBlockRig rig;
    Gate gate(nullptr, &rig.info);
    gate.setParameter(Gate::kRange, 0.0f);
    gate.setParameter(Gate::kHold, 0.0f);
    gate.prepare(&rig.info);
    EXPECT_FLOAT_EQ(gate.getOpenGain(), Gate::kGainFloor);
    EXPECT_FLOAT_EQ(gate.getClosedGain(), 1.0f);
    // 0.5 s loud (above -30 dB), then quiet long after the release.
    DspChannels in = constant(0.5f, 0.5);
    const DspChannels quiet = constant(0.001f, 1.0);
    for (int c = 0; c < 2; ++c)
        in[c].insert(in[c].end(), quiet[c].begin(), quiet[c].end());
    const DspChannels out = rig.rendered(gate, in);
    EXPECT_NEAR(out[0][framesOf(0.4)], 0.5f * Gate::kGainFloor, 1e-9f);
    EXPECT_NEAR(out[0].back(), 0.001f, 1e-7f);
}

TEST(Gate, InstantAttackOpensOnTheFirstLoudFrame)
{
    DspBlockRig rig;
    Gate gate(nullptr, &rig.info);
    gate.prepare(&rig.info);
    EXPECT_FLOAT_EQ(gate.getAttackCoefficient(), 1.0f);
    DspChannels in = constant(0.0f, 0.01);
    in[0][100] = 0.5f;
    const DspChannels out = rig.rendered(gate, in);
    EXPECT_FLOAT_EQ(out[0][100], 0.5f);
    gate.setParameter(Gate::kAttack, 0.5f);
    EXPECT_LT(gate.getAttackCoefficient(), 1.0f);
}

TEST(Gate, ListenOutputsTheKeyOnBothChannels)
{
    DspBlockRig rig;
    Gate gate(nullptr, &rig.info), reference(nullptr, &rig.info);
    for (Gate* g : { &gate, &reference }) {
        g->setParameter(Gate::kHighpass, 0.5f);
        g->setParameter(Gate::kLowpass, 0.7f);
    }
    gate.setParameter(Gate::kKeyFilter, 1.0f);
    reference.setParameter(Gate::kKeyFilter, 1.0f);
    reference.setParameter(Gate::kRange, 0.0f); // a ducker: its gain differs, its key does not
    gate.prepare(&rig.info);
    reference.prepare(&rig.info);
    const DspChannels in = noise(0.5f, 0.1);
    const DspChannels key = rig.rendered(gate, in);
    EXPECT_NE(key, in);
    EXPECT_NE(key[0], key[1]); // each channel's own key
    EXPECT_EQ(rig.rendered(reference, in), key);
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (const float v : key[c]) {
            ASSERT_TRUE(std::isfinite(v));
            energy += v * v;
        }
    EXPECT_GT(energy, 1.0);
}

TEST(Gate, SilentBlocksShortenTheHoldThenDecayTheGain)
{
    DspBlockRig rig;
    Gate gate(nullptr, &rig.info);
    gate.setParameter(Gate::kHold, 0.8f); // 1.58 s: the hold outlasts the tail
    gate.prepare(&rig.info);
    // Open it, then run the tail out on silence.
    rig.rendered(gate, constant(0.5f, 0.01));
    EXPECT_EQ(GateTestHelpers::stateOf(gate), Gate::kTriggered);
    rig.rendered(gate, constant(0.0f, 0.2), ProcessFlags::kInputSilent);
    const float gainBefore = gate.getGain();
    const std::int32_t holdBefore = gate.getHoldCounter();
    ASSERT_GT(holdBefore, 0);
    float* none[2] = { nullptr, nullptr };
    std::uint64_t flags = ProcessFlags::kInputSilent;
    // Shorter than the remaining hold: only the hold shortens.
    gate.process(none, none, 100, &flags, 0);
    ASSERT_NE(flags & ProcessFlags::kOutputSilent, 0u);
    EXPECT_EQ(gate.getHoldCounter(), holdBefore - 100);
    EXPECT_FLOAT_EQ(gate.getGain(), gainBefore);
    // Longer: the samples past the hold decay the gain by (1 − c)^m.
    const std::int32_t hold = gate.getHoldCounter();
    const std::int64_t n = hold + 50;
    flags = ProcessFlags::kInputSilent;
    gate.process(none, none, n, &flags, 0);
    const float c = gate.getReleaseCoefficient();
    const float closed = gate.getClosedGain();
    EXPECT_NEAR(gate.getGain(), closed + (gainBefore - closed) * std::pow(1.0f - c, 50.0f), 1e-6f);
    EXPECT_EQ(gate.getHoldCounter(), 0);
}

TEST(Gate, StateTellsTriggeredHoldingOrClosed)
{
    DspBlockRig rig;
    Gate gate(nullptr, &rig.info);
    gate.prepare(&rig.info);
    EXPECT_EQ(GateTestHelpers::stateOf(gate), Gate::kClosed);
    rig.rendered(gate, constant(0.5f, 0.01));
    EXPECT_EQ(GateTestHelpers::stateOf(gate), Gate::kTriggered);
    rig.rendered(gate, constant(0.0001f, 0.01));
    EXPECT_EQ(GateTestHelpers::stateOf(gate), Gate::kHolding);
    gate.setParameter(Gate::kHold, 0.0f); // 1 ms: 48 samples, still a hold
    EXPECT_EQ(gate.getHoldSamples(), 48);
    std::int64_t size = 0;
    EXPECT_EQ(gate.getData(fourCharCode("rmet"), &size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(Gate, AHighpassChangeReachesTheKeyAtTheNextBlock)
{
    DspBlockRig rig;
    const auto keyEnergy = [&](float highpass) {
        Gate gate(nullptr, &rig.info);
        gate.setParameter(Gate::kKeyFilter, 1.0f);
        gate.prepare(&rig.info);
        gate.setParameter(Gate::kHighpass, highpass);
        const DspChannels out = rig.rendered(gate, steppedSine(0.5f, 0.5f, 1.0, 0.1, 100.0));
        double e = 0.0;
        for (const float v : out[0])
            e += v * v;
        return e;
    };
    // A 100 Hz key: a 20 Hz high-pass keeps it, a 2 kHz one removes most of it.
    EXPECT_GT(keyEnergy(0.0f), 20.0 * keyEnergy(0.667f));
}
