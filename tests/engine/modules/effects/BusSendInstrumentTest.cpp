/*
 * Measures the gain of an instrument rack holding a bus send followed by its bus, once with the
 * send amount at 0 and once at 1. One helper builds a new instrument per amount and returns
 * per-sample ratios, and the test compares the two runs. Working with ratios makes a span that the
 * bus missed or received twice show up at its sample index.
 */
#include "engine/modules/effects/BusSendEffect.h"

#include "engine/modules/effects/EffectsBus.h"
#include "engine/model/PluginFactory.h"
#include "framework/threading/Executionner.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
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
    // The ASSERT macros can't be used in a function that returns a value, so the helper returns an
    // empty vector and the caller's size check ends the test.
    if (send == nullptr || bus == nullptr)
        return {};
    picojson::value settings;
    picojson::parse(settings, R"({"gainScale": 0})");
    send->getSettings()->setState(settings);
    send->notifyVoicesSettingsChanged();
    picojson::value target;
    // The name matches the uid given to the bus above, which is already in the rack when the send
    // looks for its target.
    picojson::parse(target, R"({"bus": "BusX"})");
    send->setState(target);
    EXPECT_NE(static_cast<BusSendEffect*>(send)->getTarget(), nullptr);
    send->setParameter(BusSendEffect::kAmount, amount);
    rig.settleGains();

    StereoBlock block(kBlock);
    // The ramp runs from 0.001 to 0.512. Starting at i + 1 keeps every sample above zero, so the
    // division below is defined.
    for (int i = 0; i < kBlock; ++i)
        block.inL[static_cast<std::size_t>(i)] = block.inR[static_cast<std::size_t>(i)] = 0.001f * static_cast<float>(i + 1);
    for (int round = 0; round < 4; ++round)
        rig.process(block);
    std::vector<float> ratios;
    for (int i = 0; i < kBlock; ++i)
        ratios.push_back(block.outL[static_cast<std::size_t>(i)] / block.inL[static_cast<std::size_t>(i)]);
    return ratios;
}

} // namespace

TEST_F(BusSendInstrumentTest, ASendInTheInstrumentRackDeliversEverySpanOfTheHostBlock)
{
    const std::vector<float> direct = rackRatios(0.0f);
    const std::vector<float> sent = rackRatios(1.0f);
    ASSERT_EQ(direct.size(), static_cast<std::size_t>(kBlock));
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(kBlock));
    // With a direct gain of zero, the doubled value would be zero too and silence would pass.
    ASSERT_GT(direct[0], 0.0f);
    for (int i = 0; i < kBlock; ++i) {
        ASSERT_NEAR(direct[static_cast<std::size_t>(i)], direct[0], 1e-4f) << i;
        // At full amount the bus adds a second copy equal to the direct signal: a direct ratio of
        // 0.7 would have to become 1.4.
        ASSERT_NEAR(sent[static_cast<std::size_t>(i)], 2.0f * direct[0], 1e-4f) << "sample " << i;
    }
}
