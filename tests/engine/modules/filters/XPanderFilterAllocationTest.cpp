// The multimode filter's audio path allocates nothing: rendering in every routine, parameter
// changes, note starts, clears and settings changes, for every voice class and both levels.

#include "engine/modules/filters/XPanderFilterEffect.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class XPanderFilterAllocation : public SingletonFixture {};

constexpr int kFrames = 1024;
constexpr int kSpan = 128;

} // namespace

TEST_F(XPanderFilterAllocation, RenderingParametersStartsAndClearsAllocateNothing)
{
    for (int oversample : { -1, 0, 2 }) {
        for (int variant = 0; variant < 3; ++variant) {
            for (int level : { VorPlugin::kPerVoiceLevel, VorPlugin::kGlobalLevel }) {
                const std::string settings = "{\"oversample\": " + std::to_string(oversample) +
                                             ", \"cutoffApproximationMode\": " + std::to_string(variant) +
                                             ", \"distortionModel\": " + std::to_string(variant) + "}";
                SCOPED_TRACE(settings + " level " + std::to_string(level));
                EffectRig rig(Vor::XPanderFilterEffect::kTag);
                ASSERT_TRUE(rig.setSettings(settings));
                rig.start(level);
                std::vector<VorPlugin::VorVoice*> voices;
                rig.effect->forEachActiveVoice([&voices](VorPlugin::VorVoice* voice) { voices.push_back(voice); });
                if (rig.noteVoice != nullptr)
                    voices.push_back(rig.noteVoice);
                ASSERT_FALSE(voices.empty());
                std::vector<float> left(kFrames, -0.4f), right(kFrames, 0.7f);
                float* channels[2] = { left.data(), right.data() };

                CountingAllocator::Scope scope;
                ASSERT_TRUE(CountingAllocator::armed());
                for (int block = 0; block < 6; ++block) {
                    for (VorPlugin::VorVoice* voice : voices) {
                        for (int index = 0; index < rig.effect->getNumParameters(); ++index)
                            voice->setModulationValue(index, static_cast<float>((block + index) % 5) / 4.0f);
                        if (block == 3) {
                            voice->trigger();
                            voice->clear();
                        }
                    }
                    rig.render(channels, kFrames, kSpan);
                }
                if (level == VorPlugin::kPerVoiceLevel) {
                    Vudarar::IVoice* second = rig.effect->startVoice(EffectRig::kNote + 1, EffectRig::kVelocity, 0, nullptr);
                    ASSERT_NE(second, nullptr);
                    static_cast<VorPlugin::VorVoice*>(second)->trigger();
                    static_cast<VorPlugin::VorVoice*>(second)->render(channels, channels, 0, kSpan);
                }
                EXPECT_EQ(scope.allocations(), 0u);
            }
        }
    }
}
