/*
 * Drives one bus send directly, without an instrument rack around it, and reads what arrives in
 * the input of a bus created on the same instrument. The usual order is settings, then the state
 * that names the target, then start, then the amount; each span is rendered after the bus input is
 * cleared, because sends add to what is there. The tests cover gain, target lookup, removal of the
 * bus, span positions and smoothing, and that the send's own signal passes through unchanged.
 */
#include "engine/modules/effects/routing/BusSendEffect.h"

#include "engine/modules/effects/routing/EffectsBus.h"
#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <picojson.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Felu::Test;
using Vor::BusSendEffect;

namespace {

constexpr int kSpan = 128;
// This is 10^(6/20), a gain of +6 dB, which applies while the settings give no "gainScale".
constexpr float kDefaultMaximumGain = 1.9952623f;

class BusSendEffectTest : public SingletonFixture {
protected:
    BusSendEffectTest()
    {
        // The uid "Bus3" is the name the states below refer to, and the bus must live on the rig's
        // instrument for the send to find it there.
        bus.reset(static_cast<EffectsBus*>(
            Vudarar::GlobalFactory<VorEffect>::getInstance().create(EffectsBus::kTag, &rig.instrument, "Bus3")));
        bus->start();
        bus->assignProcessingLevel(VorPlugin::kGlobalLevel);
        bus->restartVoices(false, true);
    }

    BusSendEffect* send() { return static_cast<BusSendEffect*>(rig.effect.get()); }

    // The module state holds only the send's own key: the base part of the restore is not checked.
    void restore(const std::string& json)
    {
        picojson::value value;
        picojson::parse(value, json);
        rig.effect->setState(value);
    }

    std::string savedBus()
    {
        picojson::value state;
        rig.effect->getState(state);
        return state.get(BusSendEffect::kBusKey).get<std::string>();
    }

    // One span of `value` on both channels through the send after the bus input is cleared;
    // checks the send's own output is unchanged and answers the bus input's left channel.
    std::vector<float> sendSpan(float value, int length = kSpan)
    {
        // Without this the span would be added to the one before, and the returned values would
        // grow from call to call.
        bus->clearInput(length);
        std::vector<float> left(static_cast<std::size_t>(length), value), right(left);
        float* channels[2] = { left.data(), right.data() };
        // Input and output are the same arrays, so any change the send made to its own signal
        // would show up in the check that follows.
        rig.effect->renderSubBlockReplacing(channels, channels, 0, length);
        for (int i = 0; i < length; ++i)
            EXPECT_EQ(left[static_cast<std::size_t>(i)], value);
        // The samples are copied out, so the result stays valid after the next call clears the bus
        // input.
        const float* into = bus->getInput().getChannel(0);
        return std::vector<float>(into, into + length);
    }

    // The order of these members matters: the bus is created on the rig's instrument, and members
    // are destroyed in reverse, so the bus goes before the instrument it belongs to.
    EffectRig rig { BusSendEffect::kTag };
    ModuleHandle<EffectsBus> bus;
};

} // namespace

TEST_F(BusSendEffectTest, RecordParametersAndPercentDisplays)
{
    ASSERT_NE(send(), nullptr);
    EXPECT_STREQ(rig.effect->getPluginInfo()->displayName, "Bus Send");
    EXPECT_EQ(rig.effect->getNumParameters(), 6);
    EXPECT_EQ(rig.effect->getParameterName(5), "Amount");
    EXPECT_EQ(rig.effect->getParameterDefault(5), 0.0f);
    // The percentage is cut, not rounded: 0.456 shows as 45, not 46.
    EXPECT_EQ(rig.effect->getParameterDisplay(5, 0.456f), "45 %");
    EXPECT_NEAR(send()->getMaximumGain(), kDefaultMaximumGain, 1e-6f);
    // One bad value does not spoil the rest: the string for "dezipper" reads back as 0 while the
    // -12 dB still takes effect, as a gain of about 0.251.
    ASSERT_TRUE(rig.setSettings(R"({"gainScale": -12, "dezipper": "x"})"));
    EXPECT_NEAR(send()->getMaximumGain(), std::pow(10.0f, -12.0f / 20.0f), 1e-6f);
    EXPECT_EQ(rig.settingsState().get("dezipper").get<double>(), 0.0);
}

TEST_F(BusSendEffectTest, ShowsTheBaseRowsAsAnyEffectDoes)
{
    // A plain gain effect serves as the reference, so the send can't drift from the shared rows.
    // The bypass row reads inverted, with 1 shown as "OFF", unlike tempo sync.
    EffectRig other { Vor::GainEffect::kTag };
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = { { VorPlugin::kBypassParameter, 1.0f, "OFF" },
                           { VorPlugin::kBypassParameter, 0.0f, "ON" },
                           { VorPlugin::kTempoSyncParameter, 1.0f, "ON" },
                           { VorPlugin::kTempoSyncParameter, 0.0f, "OFF" },
                           { VorEffect::kDryWetParameter, 0.456f, "45 %" },
                           { VorEffect::kDryWetParameter, 1.0f, "100 %" } };
    for (const auto& c : cases) {
        const std::string shown = rig.effect->getParameterDisplay(c.index, c.value);
        EXPECT_EQ(shown, other.effect->getParameterDisplay(c.index, c.value)) << c.index << " at " << c.value;
        EXPECT_EQ(shown, c.text) << c.index << " at " << c.value;
    }
}

TEST_F(BusSendEffectTest, WithoutATargetPassesAndLeavesTheBusAlone)
{
    rig.start();
    // The amount is at full, so a silent bus can come only from the missing target.
    rig.set(BusSendEffect::kAmount, 1.0f);
    for (float v : sendSpan(0.5f))
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(savedBus(), "");
}

TEST_F(BusSendEffectTest, AddsTheScaledSignalIntoTheTargetBus)
{
    struct Case {
        const char* settings;
        float amount;
        float gain;
    };
    // The last case returns to "{}" after a scale of 0 dB and expects the default again, so a
    // missing key resets the gain. There 0.25 * 1.9952623 gives about 0.4988 in the bus.
    const Case cases[] = { { "{}", 0.0f, 0.0f }, { R"({"gainScale": 0})", 1.0f, 1.0f }, { "{}", 1.0f, kDefaultMaximumGain } };
    for (const auto& c : cases) {
        ASSERT_TRUE(rig.setSettings(c.settings));
        restore(R"({"bus": "Bus3"})");
        rig.start();
        rig.set(BusSendEffect::kAmount, c.amount);
        // This first span is thrown away; the measured one starts from a cleared input.
        sendSpan(0.25f);
        const std::vector<float> into = sendSpan(0.25f);
        // "dezipper" 0: the first sample already has the target gain.
        EXPECT_NEAR(into[0], 0.25f * c.gain, 1e-6f) << c.settings << " " << c.amount;
        EXPECT_NEAR(into[kSpan - 1], 0.25f * c.gain, 1e-6f) << c.settings << " " << c.amount;
        EXPECT_EQ(savedBus(), "Bus3");
    }
}

TEST_F(BusSendEffectTest, TwoSendsAddUp)
{
    ASSERT_TRUE(rig.setSettings(R"({"gainScale": 0})"));
    restore(R"({"bus": "Bus3"})");
    rig.start();
    rig.set(BusSendEffect::kAmount, 1.0f);
    EffectRig second(BusSendEffect::kTag);
    // The other send is created on the first rig's instrument, where "Bus3" exists, and is set up
    // by hand in the same order: settings, target, start, level, voices, amount, control tick.
    ModuleHandle<VorEffect> other(static_cast<VorEffect*>(
        Vudarar::GlobalFactory<VorEffect>::getInstance().create(BusSendEffect::kTag, &rig.instrument, "send2")));
    picojson::value settings;
    picojson::parse(settings, R"({"gainScale": 0})");
    other->getSettings()->setState(settings);
    picojson::value state;
    picojson::parse(state, R"({"bus": "Bus3"})");
    other->setState(state);
    other->start();
    other->assignProcessingLevel(VorPlugin::kGlobalLevel);
    other->restartVoices(false, true);
    other->setParameter(BusSendEffect::kAmount, 0.5f);
    other->processControlRate();

    // The bus is cleared once, before both sends. They render the same untouched buffers, so the
    // sum is 0.5 * 1 + 0.5 * 0.5 = 0.75.
    bus->clearInput(kSpan);
    std::vector<float> left(kSpan, 0.5f), right(kSpan, 0.5f);
    float* channels[2] = { left.data(), right.data() };
    rig.effect->renderSubBlockReplacing(channels, channels, 0, kSpan);
    other->renderSubBlockReplacing(channels, channels, 0, kSpan);
    EXPECT_NEAR(bus->getInput().getChannel(1)[7], 0.5f + 0.25f, 1e-6f);
}

TEST_F(BusSendEffectTest, TargetsByLegacyNumberButOnlyEffectBuses)
{
    // This module exists under its uid but is no bus, so naming it must leave the send without a
    // target.
    ModuleHandle<VorEffect> gain(static_cast<VorEffect*>(
        Vudarar::GlobalFactory<VorEffect>::getInstance().create("@Gain", &rig.instrument, "Plain")));
    struct Case {
        const char* state;
        const char* saved;
    };
    // The old number counts from zero, so 2 means "Bus3"; fractions, strings and negatives are
    // refused. The cases share one send, so an empty result right after a "Bus3" case also shows
    // that a failed lookup drops the earlier target.
    const Case cases[] = { { R"({"busNumber": 2})", "Bus3" },    { R"({"busNumber": 2.5})", "" },
                           { R"({"busNumber": "2"})", "" },      { R"({"bus": "Plain"})", "" },
                           { R"({"bus": "Nowhere"})", "" },      { R"({"bus": 3})", "" },
                           { R"({"busNumber": -1})", "" },       { R"({"bus": "Bus3"})", "Bus3" },
                           { "{}", "" } };
    for (const auto& c : cases) {
        restore(c.state);
        EXPECT_EQ(savedBus(), c.saved) << c.state;
    }
}

TEST_F(BusSendEffectTest, RemovingTheBusClearsTheTargetEvenWhileStopped)
{
    restore(R"({"bus": "Bus3"})");
    rig.start();
    rig.set(BusSendEffect::kAmount, 1.0f);
    rig.effect->stop();
    // The instrument removes modules under its processing suspension and then says so.
    {
        // The removal is announced while the bus still exists and is deleted after that, all under
        // the suspension. In the reverse order the send would hold a pointer to a deleted bus when
        // the event reached it.
        ScopedProcessingSuspension suspension(&rig.instrument);
        rig.instrument.getEngineEvents()->pluginRemoved.fire("Bus3");
        bus.reset();
    }
    EXPECT_EQ(send()->getTarget(), nullptr);
    EXPECT_EQ(savedBus(), "");
    rig.start();
    rig.set(BusSendEffect::kAmount, 1.0f);
    std::vector<float> left(kSpan, 0.5f), right(kSpan, 0.5f);
    float* channels[2] = { left.data(), right.data() };
    // The buffers are allocated before the scope opens, so the count covers just the render call
    // with its target gone.
    CountingAllocator::Scope scope;
    rig.effect->renderSubBlockReplacing(channels, channels, 0, kSpan);
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(left[3], 0.5f);
}

TEST_F(BusSendEffectTest, InstrumentRackSendsLandAtSpanRelativePositions)
{
    // A 512-frame host block in spans of 128: the instrument clears the bus before each span and
    // renders its own rack at block positions from the span's start.
    constexpr int kBlock = 512;
    ASSERT_TRUE(rig.setSettings(R"({"gainScale": 0})"));
    restore(R"({"bus": "Bus3"})");
    rig.start();
    rig.set(BusSendEffect::kAmount, 1.0f);
    std::vector<float> left(kBlock), right(kBlock);
    // Each position has its own value, so a span landing at the wrong offset can't match by
    // chance.
    for (int i = 0; i < kBlock; ++i)
        left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    float* channels[2] = { left.data(), right.data() };
    for (int start = 0; start < kBlock; start += kSpan) {
        bus->clearInput(kSpan);
        // The origin is the block position that maps to frame 0 of the bus input. For the span at
        // 256, block sample 256 holds 257 and must arrive at index 0, not at 256.
        bus->setSendOrigin(start);
        rig.effect->renderSubBlockReplacing(channels, channels, start, kSpan);
        bus->setSendOrigin(0);
        const float* into = bus->getInput().getChannel(0);
        for (int i = 0; i < kSpan; ++i)
            ASSERT_EQ(into[i], static_cast<float>(start + i + 1)) << "span at " << start << " sample " << i;
        ASSERT_EQ(bus->getInput().getLength(0), static_cast<std::uint32_t>(kSpan));
    }
    // A span longer than the bus input writes only the bus input's frames.
    const int frames = bus->getInputFrames();
    std::vector<float> longLeft(static_cast<std::size_t>(frames) * 2, 1.0f), longRight(longLeft);
    float* longChannels[2] = { longLeft.data(), longRight.data() };
    bus->clearInput(frames);
    bus->setSendOrigin(frames);
    // The origin is one input length, but the span starts half a length before it and runs to the
    // end of the buffers (0.5 + 1.5 = 2 lengths). Frame 0 has to stay silent although the signal
    // is 1 throughout.
    rig.effect->renderSubBlockReplacing(longChannels, longChannels, frames / 2, frames + frames / 2);
    EXPECT_EQ(bus->getInput().getChannel(0)[0], 0.0f);
}

TEST_F(BusSendEffectTest, SmoothingGlidesAndSettlesOnTheTarget)
{
    ASSERT_TRUE(rig.setSettings(R"({"gainScale": 0, "dezipper": 5})"));
    restore(R"({"bus": "Bus3"})");
    rig.start();
    rig.set(BusSendEffect::kAmount, 1.0f);
    // From silence the gain must already move on the first sample, keep rising and still be short
    // of 1 after 128 samples.
    const std::vector<float> first = sendSpan(1.0f);
    EXPECT_GT(first[0], 0.0f);
    EXPECT_LT(first[0], first[kSpan - 1]);
    EXPECT_LT(first[kSpan - 1], 1.0f);
    for (int i = 0; i < 40; ++i)
        sendSpan(1.0f);
    EXPECT_FLOAT_EQ(sendSpan(1.0f)[0], 1.0f);
    rig.set(BusSendEffect::kAmount, 0.0f);
    // After 40 more spans, 5120 samples, the fade must end on exactly zero, not on a tiny
    // remainder.
    for (int i = 0; i < 40; ++i)
        sendSpan(1.0f);
    EXPECT_EQ(sendSpan(1.0f)[5], 0.0f);
}
