/*
 * Checks that a handful of effects render without touching the heap. Each case is built in a fresh
 * rig at both the per-voice and the global level, and its voices are gathered before counting
 * begins. Four blocks then change modulation, a parameter and pitch bend before rendering. At the
 * per-voice level a second note is also started and rendered inside the counted stretch.
 */
#include "engine/modules/effects/GranularShifterEffect.h"
#include "engine/modules/effects/SampleAndHoldEffect.h"
#include "engine/modules/effects/SlowdownEffect.h"
#include "engine/modules/effects/VorRotarySpeaker.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class ModulationEffectsAllocation : public SingletonFixture {};

constexpr int kFrames = 1024;
// Divides kFrames evenly: 1024 / 128 gives eight whole spans.
constexpr int kSpan = 128;

// A null `settings` leaves the effect as the rig built it; otherwise it is JSON applied before the
// rig starts.
struct Case {
    const char* tag;
    const char* settings;
};

// The slowdown's rings are short here: at level 0 every pool slot holds a voice.
const Case kCases[] = {
    { Vor::GranularShifterEffect::kTag, nullptr },
    { Vor::VorRotarySpeaker::kTag, nullptr },
    { Vor::SampleAndHoldEffect::kTag, R"({"oversample": false, "followPitchBend": true})" },
    { Vor::SampleAndHoldEffect::kTag, R"({"oversample": true, "followPitchBend": true, "followNotesPitch": true})" },
    { Vor::SampleAndHoldEffect::kTag, R"({"oversample": true, "useGlobalTuningScale": true})" },
    { Vor::SlowdownEffect::kTag, R"({"maxLengthSeconds": 0.1})" },
};

} // namespace

TEST_F(ModulationEffectsAllocation, RenderingParametersNoteOnsAndPitchBendsAllocateNothing)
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
            std::vector<VorPlugin::VorVoice*> voices;
            rig.effect->forEachActiveVoice([&voices](VorPlugin::VorVoice* voice) { voices.push_back(voice); });
            if (rig.noteVoice != nullptr)
                voices.push_back(rig.noteVoice);
            // With no voice the modulation loop below would do nothing and the count would prove
            // little.
            ASSERT_FALSE(voices.empty());
            // Filled once and never refilled, so later blocks take in what earlier rendering left
            // here.
            std::vector<float> left(kFrames, -0.4f), right(kFrames, 0.7f);
            float* channels[2] = { left.data(), right.data() };

            // Opened only after the rig, voice list and buffers exist, so their own allocations
            // stay out of the count.
            CountingAllocator::Scope scope;
            ASSERT_TRUE(CountingAllocator::armed());
            for (int block = 0; block < 4; ++block) {
                for (VorPlugin::VorVoice* voice : voices) {
                    // Values step through 0, 0.25, 0.5, 0.75 and 1, shifted by index: block 3 with
                    // index 4 gives 7 % 5 = 2, so 0.5.
                    for (int index = VorEffect::kDryWetParameter; index < rig.effect->getNumParameters(); ++index)
                        voice->setModulationValue(index, static_cast<float>((block + index) % 5) / 4.0f);
                }
                rig.effect->setParameter(5, static_cast<float>(block) / 4.0f);
                // Runs from 0 in the first block to 1 in the last.
                rig.effect->pitchBend(0, static_cast<float>(block) / 3.0f);
                rig.effect->processControlRate();
                rig.render(channels, kFrames, kSpan);
            }
            if (level == VorPlugin::kPerVoiceLevel) {
                Vudarar::IVoice* second = rig.effect->startVoice(EffectRig::kNote + 1, EffectRig::kVelocity, 0, nullptr);
                ASSERT_NE(second, nullptr);
                second->noteOn(0, EffectRig::kNote + 1, EffectRig::kVelocity);
                static_cast<VorPlugin::VorVoice*>(second)->trigger();
                static_cast<VorPlugin::VorVoice*>(second)->render(channels, channels, 0, kSpan);
            }
            EXPECT_EQ(scope.allocations(), 0u);
        }
    }
}
