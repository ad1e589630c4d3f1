/*
 * Renders several distortion effects and a limiter under a check that must see no allocation. The
 * test crosses a table of settings with the per-voice and global levels, and each pair gets its
 * own rig so that no voice or setting carries over. Settings go in before the start, and the
 * shared check then calls back into the test to disturb the running effect between its blocks.
 */
#include "engine/modules/effects/builtin/distortion/BitCrushEffect.h"
#include "engine/modules/effects/builtin/distortion/DecimatorEffect.h"
#include "engine/modules/effects/builtin/distortion/DiodeClipperEffect.h"
#include "engine/modules/effects/builtin/distortion/RuvazeDriveEffect.h"
#include "engine/modules/effects/builtin/levels/RuvazeLimiterEffect.h"
#include "tests/support/EffectAllocationCheck.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;

namespace {

class DistortionEffectsAllocation : public SingletonFixture {};

struct Case {
    const char* tag;
    const char* settings;
};

// A null settings pointer means setSettings is not called at all. The drive also runs with
// oversample 4, a value it stores but answers by passing the signal through.
const Case kCases[] = {
    { Vor::BitCrushEffect::kTag, R"({"oversample": false, "dryWetDezipperTime": 10})" },
    { Vor::BitCrushEffect::kTag, R"({"oversample": true, "dryWetDezipperTime": 10})" },
    { Vor::DecimatorEffect::kTag, R"({"oversample": false})" },
    { Vor::DecimatorEffect::kTag, R"({"oversample": true})" },
    { Vor::DiodeClipperEffect::kTag, R"({"oversample": false})" },
    { Vor::DiodeClipperEffect::kTag, R"({"oversample": true})" },
    { Vor::RuvazeDriveEffect::kTag, R"({"oversample": 0})" },
    { Vor::RuvazeDriveEffect::kTag, R"({"oversample": 1})" },
    { Vor::RuvazeDriveEffect::kTag, R"({"oversample": 2})" },
    { Vor::RuvazeDriveEffect::kTag, R"({"oversample": 3})" },
    { Vor::RuvazeDriveEffect::kTag, R"({"oversample": 4})" },
    { Vor::RuvazeLimiterEffect::kTag, nullptr },
};

} // namespace

TEST_F(DistortionEffectsAllocation, RenderingParametersNoteOnsAndCurveEditsAllocateNothing)
{
    const int levels[] = { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel };
    for (const Case& c : kCases) {
        for (int level : levels) {
            SCOPED_TRACE(std::string(c.tag) + " " + (c.settings ? c.settings : "") + " level " +
                         std::to_string(level));
            EffectRig rig(c.tag);
            if (c.settings != nullptr) {
                ASSERT_TRUE(rig.setSettings(c.settings));
            }
            rig.start(level);
            // A fatal failure inside a called function only leaves that function, so the macro is
            // needed to stop the test here. The last callback sets parameter 5 to a quarter of the
            // block number, so block 2 gives 0.5.
            ASSERT_NO_FATAL_FAILURE(expectRenderingAllocatesNothing(
                rig, level, EffectAllocationRun{},
                [&rig](VorPlugin::VorVoice* voice, int block) {
                    moveEveryParameter(rig, voice, block);
                    voice->settingsChanged();
                },
                [&rig](int block) { rig.effect->setParameter(5, static_cast<float>(block) / 4.0f); }));
        }
    }
}
