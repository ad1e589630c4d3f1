// Every voice class of the multimode filter under loud noise at full resonance and both ends of
// the cutoff, under the block loop's flush-to-zero guard: finite throughout, no subnormal output.
// Ten seconds each in the normal build; one second each in the sanitizer builds, which run the
// "Sanitized" cases twenty times.

#include "engine/modules/filters/XPanderFilterEffect.h"
#include "framework/platform/DenormalGuard.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Felu::Test;
using Vor::XPanderFilterEffect;

namespace {

// The length applies to one combination. The loops below make 2 x 3 x 3 x 2 = 36 of them, so ten
// seconds means six minutes of rendered noise and one second means 36 seconds.
constexpr double kLongNoiseSeconds = 10.0;
constexpr double kSanitizedNoiseSeconds = 1.0;

// The two empty fixtures exist for their names: a test filter can pick the short cases by
// "Sanitized" without running the long ones.
class XPanderFilterNoise : public SingletonFixture {};
class XPanderFilterSanitized : public SingletonFixture {};

constexpr float kLoudness = 8.0f;

std::string settingsOf(int oversample, int warp, int saturator)
{
    return "{\"oversample\": " + std::to_string(oversample) + ", \"cutoffApproximationMode\": " +
           std::to_string(warp) + ", \"distortionModel\": " + std::to_string(saturator) + "}";
}

// The function returns nothing because the ASSERT_ macros leave it with a plain return. A fatal
// failure therefore ends the remaining combinations too.
void renderLoudNoiseThroughEveryVoiceClass(double seconds)
{
    // The guard lives for the whole function, so the renders below share the flush-to-zero mode
    // that the subnormal count relies on.
    Vudarar::DenormalGuard guard;
    for (int oversample : { 1, 2 }) {
        for (int warp = 0; warp < 3; ++warp) {
            for (int saturator = 0; saturator < 3; ++saturator) {
                // On the scale of 134 notes, 0.05 is note 6.7, about 12 Hz, and 1.0 is held at 18
                // kHz.
                for (float cutoff : { 0.05f, 1.0f }) {
                    const std::string settings = settingsOf(oversample, warp, saturator);
                    SCOPED_TRACE(settings + " cutoff " + std::to_string(cutoff));
                    RatedInstrument instrument(44100.0f);
                    ModuleHandle<XPanderFilterEffect> module(new XPanderFilterEffect(&instrument, "x"));
                    picojson::value state;
                    // picojson returns an error text from parse, so an empty one means success.
                    ASSERT_TRUE(picojson::parse(state, settings).empty());
                    module->getSettings()->setState(state);
                    module->start();
                    module->assignProcessingLevel(VorPlugin::kPerVoiceLevel);
                    module->restartVoices(false, false);
                    // The parameters are set before the voice starts, so its glides begin at these
                    // values and the noise meets full resonance from the first sample.
                    module->setParameter(5, cutoff);
                    module->setParameter(6, 1.0f);
                    // 3/11 selects mode 3 and the 1.0 below selects mode 11, the last one. The
                    // morph of 0.5 then blends the two in equal parts.
                    module->setParameter(7, 3.0f / 11.0f);
                    module->setParameter(8, 1.0f);
                    module->setParameter(9, 0.5f);
                    auto* voice = module->startVoice(60, 100, 0, nullptr);
                    ASSERT_NE(voice, nullptr);
                    static_cast<VorPlugin::VorVoice*>(voice)->trigger();
                    FilterNoiseRunner runner;
                    runner.rate = 44100.0;
                    runner.noiseSeconds = seconds;
                    const FilterNoiseRun run = runner.run([voice](float** in, float** out, int start, int length) {
                        // The gain is applied in place and just to the span about to be rendered,
                        // so no sample is scaled twice.
                        for (int c = 0; c < 2; ++c)
                            for (int i = 0; i < length; ++i)
                                in[c][start + i] *= kLoudness;
                        return voice->render(in, out, start, length);
                    });
                    EXPECT_TRUE(run.allFinite) << "first at " << run.firstNonFinite;
                    EXPECT_EQ(run.subnormals, 0u);
                    ASSERT_FALSE(run.silencePeaks.empty());
                    // Full resonance may ring well above the input, so this bound looks for a
                    // runaway level, not for an exact peak.
                    EXPECT_LT(run.peak, 100.0f);
                }
            }
        }
    }
}

} // namespace

TEST_F(XPanderFilterNoise, EveryVoiceClassStaysFiniteUnderTenSecondsOfLoudNoiseAtFullResonance)
{
    renderLoudNoiseThroughEveryVoiceClass(kLongNoiseSeconds);
}

TEST_F(XPanderFilterSanitized, EveryVoiceClassRendersLoudNoiseAtFullResonanceCleanly)
{
    renderLoudNoiseThroughEveryVoiceClass(kSanitizedNoiseSeconds);
}
