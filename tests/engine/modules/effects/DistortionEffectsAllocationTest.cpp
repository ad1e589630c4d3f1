/*
 * Counts heap allocations while distortion effects render under changing parameters and repeated
 * settings notifications. Each case pairs an effect tag with a settings text and runs at both
 * processing levels in a rig of its own. Everything the test itself allocates, such as the voice
 * list and the sample buffers, is made before the counting scope opens, and the count is read at
 * the end of the case.
 */
#include "engine/modules/effects/BitCrushEffect.h"
#include "engine/modules/effects/DecimatorEffect.h"
#include "engine/modules/effects/DiodeClipperEffect.h"
#include "engine/modules/effects/RuvazeDriveEffect.h"
#include "engine/modules/effects/RuvazeLimiterEffect.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class DistortionEffectsAllocation : public SingletonFixture {};

constexpr int kFrames = 1024;
constexpr int kSpan = 128;

struct Case {
    const char* tag;
    // JSON text applied before the rig starts, or null to leave the effect's settings as they are.
    const char* settings;
};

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
            // A null settings pointer must become an empty text here, as appending null to a
            // std::string is undefined.
            SCOPED_TRACE(std::string(c.tag) + " " + (c.settings ? c.settings : "") + " level " +
                         std::to_string(level));
            EffectRig rig(c.tag);
            if (c.settings != nullptr) {
                ASSERT_TRUE(rig.setSettings(c.settings));
            }
            rig.start(level);
            std::vector<VorPlugin::VorVoice*> voices;
            rig.effect->forEachActiveVoice([&voices](VorPlugin::VorVoice* voice) { voices.push_back(voice); });
            // The rig's note voice is added by hand to those the effect reports. It is null when
            // the rig holds none.
            if (rig.noteVoice != nullptr)
                voices.push_back(rig.noteVoice);
            ASSERT_FALSE(voices.empty());
            std::vector<float> left(kFrames, -0.4f), right(kFrames, 0.7f);
            float* channels[2] = { left.data(), right.data() };

            CountingAllocator::Scope scope;
            // Without this check, a counter that isn't running would also report zero and the test
            // would pass for nothing.
            ASSERT_TRUE(CountingAllocator::armed());
            for (int block = 0; block < 4; ++block) {
                for (VorPlugin::VorVoice* voice : voices) {
                    // The values cycle through 0, 0.25, 0.5, 0.75 and 1, shifted by one step per
                    // block and per index: block 3 and index 5 give 8 % 5 = 3, so 0.75.
                    for (int index = VorEffect::kDryWetParameter; index < rig.effect->getNumParameters(); ++index)
                        voice->setModulationValue(index, static_cast<float>((block + index) % 5) / 4.0f);
                    voice->settingsChanged();
                }
                // Parameter 5 also changes through the effect itself, from 0 in the first block to
                // 0.75 in the fourth.
                rig.effect->setParameter(5, static_cast<float>(block) / 4.0f);
                rig.render(channels, kFrames, kSpan);
            }
            if (level == VorPlugin::kPerVoiceLevel) {
                // A second note starts inside the counted scope, so taking a voice and rendering
                // its first span of 128 samples must not allocate either.
                Vudarar::IVoice* second = rig.effect->startVoice(EffectRig::kNote + 1, EffectRig::kVelocity, 0, nullptr);
                ASSERT_NE(second, nullptr);
                static_cast<VorPlugin::VorVoice*>(second)->render(channels, channels, 0, kSpan);
            }
            EXPECT_EQ(scope.allocations(), 0u);
        }
    }
}
