/*
 * Drives the effects with noise far above full scale while their own parameters sit at either end
 * of the range, and requires output that is finite and normal. One noise buffer is generated up
 * front and shared by all runs, so a failure depends only on the case and the parameter value.
 * Each run uses a new rig, which takes its settings first, then starts, then has its parameters
 * set.
 */
#include "engine/modules/effects/builtin/distortion/BitCrushEffect.h"
#include "engine/modules/effects/builtin/distortion/DecimatorEffect.h"
#include "engine/modules/effects/builtin/distortion/DiodeClipperEffect.h"
#include "engine/modules/effects/builtin/distortion/RuvazeDriveEffect.h"
#include "engine/modules/effects/builtin/levels/RuvazeLimiterEffect.h"
#include "tests/support/EffectRig.h"
#include "tests/support/SingletonFixture.h"
#include "tests/support/SpectrumAnalysis.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace Felu::Test;

namespace {

class DistortionEffectsSanitizedTest : public SingletonFixture {};

struct DistortionEffectsCase {
    const char* tag;
    const char* settings;
};

} // namespace

TEST_F(DistortionEffectsSanitizedTest, TwoSecondsOfLoudNoiseAtExtremeSettingsStayFiniteAndNormal)
{
    const DistortionEffectsCase cases[] = {
        { Vor::BitCrushEffect::kTag, R"({"maxGain": 96, "oversample": true, "lowresScaling": true})" },
        { Vor::BitCrushEffect::kTag, R"({"maxGain": -96})" },
        { Vor::DecimatorEffect::kTag, R"({"maxDownsamplingAmount": 1000000, "oversample": true})" },
        { Vor::DecimatorEffect::kTag, R"({"maxDownsamplingAmount": 1})" },
        { Vor::DiodeClipperEffect::kTag, R"({"oversample": true})" },
        { Vor::RuvazeDriveEffect::kTag, R"({"oversample": 3})" },
        { Vor::RuvazeLimiterEffect::kTag, nullptr },
    };
    // A fixed seed makes the noise the same on every run, and printing it ties a logged failure to
    // its input.
    constexpr unsigned kSeed = 60102;
    std::printf("seed %u\n", kSeed);
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> noise(-4.0f, 4.0f);
    // Two seconds: the sanitizer pass repeats this suite twenty times.
    constexpr std::size_t kSeconds = 2;
    std::vector<float> input(static_cast<std::size_t>(EffectRig::kSampleRate) * kSeconds);
    for (float& sample : input)
        sample = noise(random);
    for (const DistortionEffectsCase& c : cases) {
        for (const float value : { 0.0f, 1.0f }) {
            // The null check matters because appending a null char pointer to a std::string is
            // undefined.
            SCOPED_TRACE(std::string(c.tag) + " " + (c.settings ? c.settings : "") + " " + std::to_string(value));
            EffectRig rig(c.tag);
            if (c.settings != nullptr) {
                ASSERT_TRUE(rig.setSettings(c.settings));
            }
            rig.start();
            // Indices from 5 up are the effect's own parameters. Dry/wet sits below them and is
            // not touched here.
            for (int index = 5; index < rig.effect->getNumParameters(); ++index)
                rig.set(index, value);
            const std::vector<float> out = rig.process(input);
            EXPECT_TRUE(allFiniteAndNormal(out));
        }
    }
}
