/*
 * Checks that four kinds of modulation effect allocate no memory while rendering, at the per-voice
 * and at the global level. For each pair of case and level, a new rig is built, given its settings
 * and started before the shared check takes over. That check gets three callbacks, which change a
 * voice's parameters, drive the module itself, and start a second voice.
 */
#include "engine/modules/effects/builtin/time/GranularShifterEffect.h"
#include "engine/modules/effects/builtin/distortion/SampleAndHoldEffect.h"
#include "engine/modules/effects/builtin/time/SlowdownEffect.h"
#include "engine/modules/effects/builtin/time/VorRotarySpeaker.h"
#include "tests/support/EffectAllocationCheck.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;

namespace {

// The rig is not a member here, because its tag changes with each case.
class ModulationEffectsAllocation : public SingletonFixture {};

struct ModulationEffectsAllocationCase {
    const char* tag;
    // Null leaves the module with the settings it was created with.
    const char* settings;
};

namespace ModulationEffectsAllocationTestHelpers {
// The slowdown's rings are short here: at level 0 every pool slot holds a voice.
const ModulationEffectsAllocationCase kCases[] = {
    { Vor::GranularShifterEffect::kTag, nullptr },
    { Vor::VorRotarySpeaker::kTag, nullptr },
    { Vor::SampleAndHoldEffect::kTag, R"({"oversample": false, "followPitchBend": true})" },
    { Vor::SampleAndHoldEffect::kTag, R"({"oversample": true, "followPitchBend": true, "followNotesPitch": true})" },
    { Vor::SampleAndHoldEffect::kTag, R"({"oversample": true, "useGlobalTuningScale": true})" },
    { Vor::SlowdownEffect::kTag, R"({"maxLengthSeconds": 0.1})" },
};
} // namespace ModulationEffectsAllocationTestHelpers

} // namespace

TEST_F(ModulationEffectsAllocation, RenderingParametersNoteOnsAndPitchBendsAllocateNothing)
{
    const int levels[] = { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel };
    for (const ModulationEffectsAllocationCase& c : ModulationEffectsAllocationTestHelpers::kCases) {
        for (int level : levels) {
            // The trace names the case and level in a failure message. Null settings are replaced
            // by an empty string, since a null pointer must not be appended to a std::string.
            SCOPED_TRACE(std::string(c.tag) + " " + (c.settings ? c.settings : "") + " level " +
                         std::to_string(level));
            EffectRig rig(c.tag);
            if (c.settings != nullptr) {
                ASSERT_TRUE(rig.setSettings(c.settings));
            }
            rig.start(level);
            // A fatal failure inside a helper only returns from that helper; this wrapper makes it
            // end the test too.
            ASSERT_NO_FATAL_FAILURE(expectRenderingAllocatesNothing(
                rig, level, EffectAllocationRun{},
                [&rig](VorPlugin::VorVoice* voice, int block) {
                    moveEveryParameter(rig, voice, block);
                },
                [&rig](int block) {
                    rig.effect->setParameter(5, static_cast<float>(block) / 4.0f);
                    rig.effect->pitchBend(0, static_cast<float>(block) / 3.0f);
                    rig.effect->processControlRate();
                },
                [](Vudarar::IVoice* second) {
                    // One note above the rig's own, so the second voice sounds a different pitch.
                    second->noteOn(0, EffectRig::kNote + 1, EffectRig::kVelocity);
                    static_cast<VorPlugin::VorVoice*>(second)->trigger();
                }));
        }
    }
}
