/*
 * Runs built-in effects under the allocation checks of the test support code, which measure while
 * the callbacks passed in here change parameters and settings. The first test covers five effects
 * at both the per-voice and the global level, and the second starts voices of three effects. A new
 * rig is built for each case, so no voice or setting carries over from one effect or level to the
 * next.
 */
#include "engine/modules/effects/builtin/levels/GainEffect.h"
#include "engine/modules/effects/builtin/distortion/NonLinearLimiterEffect.h"
#include "engine/modules/effects/builtin/distortion/RectifierEffect.h"
#include "engine/modules/effects/builtin/levels/ThreeBandsEqEffect.h"
#include "engine/modules/effects/builtin/time/VorDelay.h"
#include "tests/support/EffectAllocationCheck.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;

namespace {

class BuiltInEffectsAllocation : public SingletonFixture {};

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
            // An effect may have no settings object. Such an effect is still measured, only
            // without the initial state.
            if (rig.effect->getSettings() != nullptr) {
                picojson::value settings;
                picojson::parse(settings, R"({"dryWetDezipperTime": 10})");
                rig.effect->getSettings()->setState(settings);
            }
            // A fatal assertion inside the helper only leaves the helper, so this wrapper is what
            // ends the test at the first failing tag and level.
            ASSERT_NO_FATAL_FAILURE(expectRenderingAllocatesNothing(
                rig, level, EffectAllocationRun{ 4, false },
                [&rig](VorPlugin::VorVoice* voice, int block) {
                    // Both changes go to the voice itself, so its own handling of them falls
                    // within the measured run.
                    moveEveryParameter(rig, voice, block);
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
        ASSERT_NO_FATAL_FAILURE(expectPerVoiceStartsAllocateNothing(
            rig,
            [&rig] {
                if (rig.effect->getSettings() != nullptr) {
                    picojson::value settings;
                    picojson::parse(settings, R"({"dryWetDezipperTime": 5})");
                    rig.effect->getSettings()->setState(settings);
                }
            },
            [&rig](VorPlugin::VorVoice* voice, float** channels) {
                // The notification comes right before the render, so this span is the first one
                // the voice renders after the change. Input and output are the same buffers.
                rig.effect->notifyVoicesSettingsChanged();
                voice->render(channels, channels, 0, EffectAllocationRun::kSpan);
            }));
    }
}
