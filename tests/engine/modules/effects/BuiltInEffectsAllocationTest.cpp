#include "engine/modules/effects/GainEffect.h"
#include "engine/modules/effects/NonLinearLimiterEffect.h"
#include "engine/modules/effects/RectifierEffect.h"
#include "engine/modules/effects/ThreeBandsEqEffect.h"
#include "engine/modules/effects/VorDelay.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectAllocationCheck.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Felu::Test;

namespace {

class BuiltInEffectsAllocation : public SingletonFixture {};

constexpr int kSpan = 128;

} // namespace

TEST_F(BuiltInEffectsAllocation, RenderingParameterChangesAndSettingsChangesAllocateNothing)
{
    const char* tags[] = { Vor::GainEffect::kTag, Vor::NonLinearLimiterEffect::kTag, Vor::RectifierEffect::kTag,
                           Vor::VorDelay::kTag, Vor::ThreeBandsEqEffect::kTag };
    const int levels[] = { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel };
    for (const char* tag : tags) {
        for (int level : levels) {
            SCOPED_TRACE(std::string(tag) + " level " + std::to_string(level));
            EffectRig rig(tag);
            rig.start(level);
            if (rig.effect->getSettings() != nullptr) {
                picojson::value settings;
                picojson::parse(settings, R"({"dryWetDezipperTime": 10})");
                rig.effect->getSettings()->setState(settings);
            }
            ASSERT_NO_FATAL_FAILURE(expectRenderingAllocatesNothing(
                rig, level, EffectAllocationRun{ 4, false },
                [&rig](VorPlugin::VorVoice* voice, int block) {
                    for (int index = VorEffect::kDryWetParameter; index < rig.effect->getNumParameters(); ++index)
                        voice->setModulationValue(index, static_cast<float>((block + index) % 5) / 4.0f);
                    voice->settingsChanged();
                },
                [](int) {}));
        }
    }
}

// A layer voice starting on the audio thread takes a voice of the effect's pool, triggers it,
// renders and hands it back; a script settings change parses on the UI thread and then reaches
// the voices on the audio side. Neither allocates.
TEST_F(BuiltInEffectsAllocation, PerVoiceStartsAndSettingsNotificationsAllocateNothing)
{
    const char* tags[] = { Vor::GainEffect::kTag, Vor::NonLinearLimiterEffect::kTag, Vor::RectifierEffect::kTag };
    for (const char* tag : tags) {
        SCOPED_TRACE(tag);
        EffectRig rig(tag);
        rig.effect->start();
        rig.effect->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
        rig.effect->restartVoices(false, false);
        std::vector<float> left(kSpan, 0.3f), right(kSpan, -0.2f);
        float* channels[2] = { left.data(), right.data() };
        picojson::value settings;
        if (rig.effect->getSettings() != nullptr) {
            picojson::parse(settings, R"({"dryWetDezipperTime": 5})");
            rig.effect->getSettings()->setState(settings);
        }

        CountingAllocator::Scope scope;
        for (int round = 0; round < 8; ++round) {
            auto* voice = static_cast<VorPlugin::VorVoice*>(
                rig.effect->startVoice(static_cast<std::uint8_t>(48 + round), 100, 0, nullptr));
            ASSERT_NE(voice, nullptr);
            voice->trigger();
            voice->render(channels, channels, 0, kSpan);
            rig.effect->notifyVoicesSettingsChanged();
            voice->render(channels, channels, 0, kSpan);
            rig.effect->stopVoiceOf(voice);
        }
        EXPECT_EQ(scope.allocations(), 0u);
    }
}
