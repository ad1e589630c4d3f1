/*
 * Checks that a delay's target times follow the host tempo while tempo sync is on and return to
 * milliseconds when it is off. Each hostBlock call sends one block through the plug-in, and the
 * targets are read from the active voice afterwards. A changed tempo or parameter therefore needs
 * a hostBlock before its effect is checked.
 */
#include "engine/modules/effects/VorDelay.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorProject.h"
#include "engine/model/PluginFactory.h"
#include "engine/model/VorTempoSync.h"
#include "framework/threading/Executionner.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using Vor::VorDelay;

namespace {

constexpr float kVorDelayTempoRate = 48000.0f;
constexpr int kVorDelayTempoBlock = 512;

// A delay in the instrument's effects, fed blocks through the plug-in object so that the
// host's time information (tempo, transport) is read before each block.
class VorDelayTempoTest : public SingletonFixture {
protected:
    VorDelayTempoTest()
    {
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
        rig.project->getTempoSyncDivisions().setState(
            std::string(ProjectTempoSyncDivisionsManagers::defaultDivisionsText()));
        rig.plugin->setBlockSize(kVorDelayTempoBlock);
        rig.plugin->setHostSendsTimeInfo(true);
        rig.host.setTempo(120.0, kVstTransportPlaying);
        delay = static_cast<VorDelay*>(rig.instrument->addEffect(VorDelay::kTag, "delay"));
    }

    void hostBlock() { rig.plugin->processReplacing(block.inputs(), block.outputs(), kVorDelayTempoBlock); }

    // Returns null when the lease is not granted, so the test asserts on it before reading
    // targets.
    VorDelay::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(delay);
        return lease ? static_cast<VorDelay::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    InstrumentRig rig { "{}", kVorDelayTempoRate };
    StereoBlock block { kVorDelayTempoBlock };
    VorDelay* delay = nullptr;
};

} // namespace

TEST_F(VorDelayTempoTest, WithTempoSyncBothTargetsFollowAHostTempoChangeAtTheNextControlTick)
{
    ASSERT_NE(delay, nullptr);
    picojson::value settings;
    picojson::parse(settings, R"({"maxDelayTime": 4000})");
    delay->getSettings()->setState(settings);
    delay->notifyVoicesSettingsChanged();
    hostBlock();
    delay->setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    hostBlock();
    ASSERT_TRUE(delay->isTempoSync());
    ASSERT_NE(voice(), nullptr);
    // The synced time is in seconds, and multiplying by the rate gives samples, the unit of
    // targetMix.
    const float at120 = VorTempoSync::getTempoSyncedTime(*delay, 0.5f) * kVorDelayTempoRate;
    ASSERT_GT(at120, 0.0f);
    // The target has to fit inside the line, otherwise the comparison below could meet a limit set
    // by the length rather than the synced time.
    ASSERT_LT(at120, static_cast<float>(voice()->getLines().length() - 1));
    EXPECT_FLOAT_EQ(voice()->getLeftDelay().targetMix, at120);

    rig.host.setTempo(240.0, kVstTransportPlaying);
    hostBlock();
    // A beat lasts 0.5 s at 120 BPM and 0.25 s at 240, so twice the tempo means half the samples.
    EXPECT_FLOAT_EQ(voice()->getLeftDelay().targetMix, at120 / 2.0f);
    EXPECT_FLOAT_EQ(voice()->getRightDelay().targetMix, at120 / 2.0f);

    delay->setParameter(VorPlugin::kTempoSyncParameter, 0.0f);
    hostBlock();
    // With a maximum of 4000 ms, the middle of the range is 1 + 0.5 * 3999 = 2000.5 ms, or 96024
    // samples at 48 per millisecond. Neighbouring floats are about 0.008 apart at that size, hence
    // the tolerance of 0.01.
    EXPECT_NEAR(voice()->getLeftDelay().targetMix, (1.0 + 0.5 * 3999.0) * 48.0, 0.01) << "back to milliseconds";
}
