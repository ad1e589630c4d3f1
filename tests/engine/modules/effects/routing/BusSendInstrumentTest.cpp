#include "engine/modules/effects/routing/BusSendEffect.h"

#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/model/registry/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/LayeredInstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::BusSendEffect;

namespace {

constexpr int kBlock = 512;

class BusSendInstrumentTest : public SingletonFixture {};

// A ramp through an effect instrument (no layers: the inputs reach its rack) whose rack holds a
// send into a bus and then the bus; answers output / input for every sample of the last block.
std::vector<float> rackRatios(float amount)
{
    InstrumentRig rig(R"({"isSynth": false})");
    Vudarar::Executionner<Vor::PluginFactory>::getInstance();
    VorEffect* send = rig.instrument->addEffect(BusSendEffect::kTag, "send");
    VorEffect* bus = rig.instrument->addEffect(EffectsBus::kTag, "BusX");
    EXPECT_NE(send, nullptr);
    EXPECT_NE(bus, nullptr);
    if (send == nullptr || bus == nullptr)
        return {};
    picojson::value settings;
    picojson::parse(settings, R"({"gainScale": 0})");
    send->getSettings()->setState(settings);
    send->notifyVoicesSettingsChanged();
    picojson::value target;
    picojson::parse(target, R"({"bus": "BusX"})");
    send->setState(target);
    EXPECT_NE(static_cast<BusSendEffect*>(send)->getTarget(), nullptr);
    send->setParameter(BusSendEffect::kAmount, amount);
    rig.settleGains();

    StereoBlock block(kBlock);
    for (int i = 0; i < kBlock; ++i)
        block.inL[static_cast<std::size_t>(i)] = block.inR[static_cast<std::size_t>(i)] = 0.001f * static_cast<float>(i + 1);
    for (int round = 0; round < 4; ++round)
        rig.process(block);
    std::vector<float> ratios;
    for (int i = 0; i < kBlock; ++i)
        ratios.push_back(block.outL[static_cast<std::size_t>(i)] / block.inL[static_cast<std::size_t>(i)]);
    return ratios;
}

// Layer effects of the layered cases: the send into "Bus1" at "Amount" 1 (at `level`), then
// (when `muted`) a "@Gain" at 0 that silences the layer's own path.
std::string sendEffects(bool send, bool muted, int level = 1)
{
    std::string effects;
    if (send) {
        effects += R"({"path": "@BusSend", "uid": "send1", "bus": "Bus1", "processingLevel": )" + std::to_string(level) +
            R"(, "parameters": ["-", "-", "-", "-", "-", 1.0]})";
    }
    if (muted)
        effects += std::string(send ? ", " : "") + R"({"path": "@Gain", "uid": "mute1", "parameters": ["-", "-", "-", "-", "-", 0.0]})";
    return effects;
}

// An instrument state with one layer sounding the test oscillator through `effects`, and the
// instrument-level members `buses` (the bus declared in "fxs" or in the older "fxBuses").
std::string layeredState(const std::string& buses, const std::string& effects)
{
    return "{" + buses + R"(, "layers": [{"path": "@VorLayer", "uid": "layer1",
        "oscs": [{"path": "@LVOsc", "uid": "osc1"}], "fxs": [)" + effects + "]}]}";
}

constexpr const char* kBusInRack = R"("fxs": [{"path": "@FxBus", "uid": "Bus1", "instanceName": "Bus1"}])";
constexpr const char* kOlderBusList = R"("fxBuses": [[]])";
constexpr int kLayeredBlock = 128;
constexpr int kLayeredBlocks = 12;
constexpr float kDefaultSendGain = 1.9952623f;

struct Steady {
    float left = 0.0f;
    float right = 0.0f;
};

// The note held through `rig`: the last block's outputs, which must be constant.
Steady holdNote(LayeredInstrumentRig& layered)
{
    layered.noteOn();
    StereoBlock block(kLayeredBlock);
    for (int round = 0; round < kLayeredBlocks; ++round)
        layered.rig.process(block, false);
    for (int i = 1; i < kLayeredBlock; ++i) {
        EXPECT_FLOAT_EQ(block.outL[static_cast<std::size_t>(i)], block.outL[0]) << "sample " << i;
        EXPECT_FLOAT_EQ(block.outR[static_cast<std::size_t>(i)], block.outR[0]) << "sample " << i;
    }
    return { block.outL[0], block.outR[0] };
}

Steady renderLayered(const std::string& state)
{
    LayeredInstrumentRig layered;
    EXPECT_TRUE(layered.load(state)) << state;
    return holdNote(layered);
}

} // namespace

TEST_F(BusSendInstrumentTest, ASendInTheInstrumentRackDeliversEverySpanOfTheHostBlock)
{
    const std::vector<float> direct = rackRatios(0.0f);
    const std::vector<float> sent = rackRatios(1.0f);
    ASSERT_EQ(direct.size(), static_cast<std::size_t>(kBlock));
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kBlock));
    ASSERT_GT(direct[0], 0.0f);
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_NEAR(direct[static_cast<std::size_t>(i)], direct[0], 1e-4f) << i;
        ASSERT_NEAR(sent[static_cast<std::size_t>(i)], 2.0f * direct[0], 1e-4f) << "sample " << i;
    }
}

// The bus is an ordinary module of the instrument's rack ("fxs"), as every saved state writes it;
// the older "fxBuses" list must give the same sound. A layer's send at its default level taps the
// signal before the layer's level and pan, so with the direct path open the two add up once each.
TEST_F(BusSendInstrumentTest, ALayersSendReachesTheBusDeclaredInEitherForm)
{
    const Steady plain = renderLayered(layeredState(kBusInRack, sendEffects(false, false)));
    ASSERT_GT(plain.left, 0.0f);

    const Steady viaRack = renderLayered(layeredState(kBusInRack, sendEffects(true, true)));
    const Steady viaList = renderLayered(layeredState(kOlderBusList, sendEffects(true, true)));
    // Only the bus sounds: the oscillator's 1 / 0.5 at the send gain, past the instrument's gains of 1.
    EXPECT_NEAR(viaList.left, kDefaultSendGain, 1e-5f);
    EXPECT_NEAR(viaList.right, 0.5f * kDefaultSendGain, 1e-5f);
    EXPECT_NEAR(viaRack.left, viaList.left, 1e-6f);
    EXPECT_NEAR(viaRack.right, viaList.right, 1e-6f);

    // Direct path and bus, each mixed once.
    const Steady both = renderLayered(layeredState(kBusInRack, sendEffects(true, false)));
    EXPECT_NEAR(both.left, plain.left + viaRack.left, 1e-5f);
    EXPECT_NEAR(both.right, plain.right + viaRack.right, 1e-5f);
    // A send after the layer's level and pan (level 2) carries the layer's output instead.
    const Steady postFader = renderLayered(layeredState(kBusInRack, sendEffects(true, false, 2)));
    EXPECT_NEAR(postFader.left, plain.left * (1.0f + kDefaultSendGain), 1e-5f);
    EXPECT_NEAR(postFader.right, plain.right * (1.0f + kDefaultSendGain), 1e-5f);
}

// A state saved from the older form lists the bus in "fxs" and keeps the send's target on reload.
TEST_F(BusSendInstrumentTest, ASavedStateKeepsTheBusAndItsSend)
{
    picojson::value saved;
    {
        LayeredInstrumentRig layered;
        ASSERT_TRUE(layered.load(layeredState(kOlderBusList, sendEffects(true, true))));
        layered.rig.instrument->getState(saved);
    }
    ASSERT_TRUE(saved.is<picojson::object>());
    EXPECT_FALSE(saved.contains("fxBuses"));

    LayeredInstrumentRig reloaded;
    ASSERT_TRUE(reloaded.loadState(saved));
    auto* send = reloaded.find<BusSendEffect>("send1");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->getTarget(), reloaded.find<EffectsBus>("Bus1"));
    EXPECT_NEAR(holdNote(reloaded).left, kDefaultSendGain, 1e-5f);
}
