#include "engine/modules/effects/builtin/time/VorDelay.h"

#include "engine/content/TempoSyncDivisions.h"
#include "engine/content/VorProject.h"
#include "engine/model/registry/PluginFactory.h"
#include "engine/model/VorTempoSync.h"
#include "framework/threading/Executionner.h"
#include "framework/threading/MainTimer.h"
#include "tests/support/InstrumentRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using Vor::VorDelay;

namespace {
namespace VorDelayTempoTestHelpers {
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
} // namespace VorDelayTempoTestHelpers

// A delay in the instrument's effects, fed blocks through the plug-in object so that the
// host's time information (tempo, transport) is read before each block.
class VorDelayTempoTest : public SingletonFixture {
protected:
    VorDelayTempoTest()
    {
        Vudarar::Executionner<Vor::PluginFactory>::getInstance();
        rig.project->getTempoSyncDivisions().setState(
            std::string(ProjectTempoSyncDivisionsManagers::defaultDivisionsText()));
        rig.plugin->setBlockSize(VorDelayTempoTestHelpers::kBlock);
        rig.plugin->setHostSendsTimeInfo(true);
        rig.host.setTempo(120.0, kVstTransportPlaying);
        delay = static_cast<VorDelay*>(rig.instrument->addEffect(VorDelay::kTag, "delay"));
    }

    void hostBlock() { rig.plugin->processReplacing(block.inputs(), block.outputs(), VorDelayTempoTestHelpers::kBlock); }

    VorDelay::Voice* voice()
    {
        Vudarar::VoiceManagerLease lease(delay);
        return lease ? static_cast<VorDelay::Voice*>(lease->getActiveVoice(0)) : nullptr;
    }

    InstrumentRig rig { "{}", VorDelayTempoTestHelpers::kRate };
    StereoBlock block { VorDelayTempoTestHelpers::kBlock };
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
    const float at120 = VorTempoSync::getTempoSyncedTime(*delay, 0.5f) * VorDelayTempoTestHelpers::kRate;
    ASSERT_GT(at120, 0.0f);
    ASSERT_LT(at120, static_cast<float>(voice()->getLines().length() - 1));
    EXPECT_FLOAT_EQ(voice()->getLeftDelay().targetMix, at120);

    rig.host.setTempo(240.0, kVstTransportPlaying);
    hostBlock();
    EXPECT_FLOAT_EQ(voice()->getLeftDelay().targetMix, at120 / 2.0f);
    EXPECT_FLOAT_EQ(voice()->getRightDelay().targetMix, at120 / 2.0f);

    delay->setParameter(VorPlugin::kTempoSyncParameter, 0.0f);
    hostBlock();
    EXPECT_NEAR(voice()->getLeftDelay().targetMix, (1.0 + 0.5 * 3999.0) * 48.0, 0.01) << "back to milliseconds";
}

// With the default longest time of 500 ms, a synced half note at 120 BPM (1 s) is reached: once
// the main timer has run, the lines hold the table's longest division (8 beats: 4 s) at the
// host's tempo, and a slower tempo grows them at the next tick. Without tempo sync they keep
// their size.
TEST_F(VorDelayTempoTest, ASyncedTimeBeyondTheLongestTimeIsReached)
{
    ASSERT_NE(delay, nullptr);
    const auto tick = [this] {
        if (Vudarar::MainTimer* timer = delay->getHostMainTimer())
            timer->runDueCalls();
    };
    hostBlock();
    tick();
    ASSERT_NE(voice(), nullptr);
    const std::int32_t unsynced = voice()->getLines().length();
    EXPECT_EQ(unsynced, 24000) << "500 ms";

    const float half = VorTempoSync::getTempoSyncedValueForLabel(*delay, "2"); // two beats
    delay->setParameter(VorDelay::kLeftDelay, half);
    delay->setParameter(VorPlugin::kTempoSyncParameter, 1.0f);
    hostBlock();
    tick();
    hostBlock();
    ASSERT_TRUE(delay->isTempoSync());
    EXPECT_GE(voice()->getLines().length(), 4 * 48000);
    EXPECT_FLOAT_EQ(voice()->getLeftDelay().targetMix, 48000.0f) << "a half note at 120 BPM, uncapped";

    rig.host.setTempo(30.0, kVstTransportPlaying);
    hostBlock();
    tick();
    hostBlock();
    EXPECT_GE(voice()->getLines().length(), 16 * 48000);
    EXPECT_FLOAT_EQ(voice()->getLeftDelay().targetMix, 4.0f * 48000.0f) << "a half note at 30 BPM";
}
