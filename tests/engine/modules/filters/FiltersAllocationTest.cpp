/*
 * Counts heap allocations while filter voices do their audio-path work, and expects none. Each
 * test builds started modules and passes them to a shared helper, which starts four voices and
 * then modulates, renders, clears and resets them under a counting scope. Modules whose settings
 * select the voice class are measured twice, with their voices restarted in between.
 */
#include "engine/modules/filters/OneZeroLowpassEffect.h"
#include "engine/modules/filters/TwoPolesLowpassEffect.h"
#include "engine/modules/filters/TwoZeroesHighpassEffect.h"
#include "engine/modules/filters/VorButterFilter.h"
#include "engine/modules/filters/VorOtaFilter.h"
#include "engine/modules/filters/VorSh101Filter.h"
#include "tests/engine/modules/filters/FilterRig.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/SingletonFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace Felu::Test;

namespace {

// Each voice renders 200 * 512 = 102400 frames per measurement.
constexpr int kBlocks = 200;
constexpr int kFrames = 512;

class FiltersAllocation : public SingletonFixture {
protected:
    // Renders, modulates (so glides run), clears and resets by settings on the audio path.
    template <typename Voice>
    std::size_t allocationsOf(VorPlugin& module)
    {
        // Voice must name the class the module builds under its current settings, because
        // startFilterVoice() returns null for any other. Voices and buffers are made ahead of the
        // scope, so their allocations are not counted.
        std::vector<Voice*> voices;
        for (int i = 0; i < 4; ++i)
            voices.push_back(startFilterVoice<Voice>(module));
        std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
        // All four voices render in place on the same two buffers, so each one filters the output
        // of the one before, and the signal carries over from block to block.
        std::array<float*, 2> io { left.data(), right.data() };
        CountingAllocator::Scope scope;
        for (int block = 0; block < kBlocks; ++block) {
            for (Voice* voice : voices) {
                // Index 5 is the first of the filter's own parameters. Its value is 0 in block 0,
                // 0.25 in block 1 and so on up to 1, then 0 again, so a glide gets a new target in
                // every block.
                for (int index = 5; index < module.getNumParameters(); ++index)
                    voice->setModulationValue(index, static_cast<float>((block + index) % 5) / 4.0f);
                voice->render(io.data(), io.data(), 0, kFrames);
                // The periods 17 and 23 coincide only at block 0 within the 200 blocks, so
                // clearing and resetting are otherwise exercised apart: 12 clears and 9 resets per
                // voice.
                if (block % 17 == 0)
                    voice->clear();
                if (block % 23 == 0)
                    voice->settingsChanged();
            }
        }
        return scope.allocations();
    }

    RatedInstrument rig;
};

} // namespace

TEST_F(FiltersAllocation, EveryFilterVoiceRendersGlidesAndResetsWithoutAllocating)
{
    auto twelve = makeFilter<Vor::VorButterFilter::ButterFilter12>(rig, "a");
    auto twentyFour = makeFilter<Vor::VorButterFilter::ButterFilter24>(rig, "b");
    auto rc = makeFilter<Vor::OneZeroLowpassEffect>(rig, "c");
    // Set before the helper starts any voice, so the RC voices run with a 10 ms cutoff glide.
    rc->getOneZeroSettings().cutoffSmoothingTimeMs = 10.0f;
    auto ota = makeFilter<Vor::Filter::VorOtaFilter>(rig, "d");
    EXPECT_EQ(allocationsOf<Vor::VorButterFilter::ButterFilter12::FilterVoice>(*twelve), 0u);
    EXPECT_EQ(allocationsOf<Vor::VorButterFilter::ButterFilter24::FilterVoice>(*twentyFour), 0u);
    EXPECT_EQ(allocationsOf<Vor::OneZeroLowpassEffect::Voice>(*rc), 0u);
    // The extra parentheses keep the preprocessor from splitting the template arguments at their
    // commas.
    EXPECT_EQ((allocationsOf<Vor::Filter::VorOtaFilter::Voice<Vudarar::Dsp::DualSvfWithFeedback<float, 2, true>>>(*ota)),
              0u);
    ota->getOtaSettings().oversample = 2;
    ota->getOtaSettings().cutoffApproximation = false;
    // The voice class depends on these settings, so the pool is rebuilt before voices of the
    // <float, 4, false> kind are requested.
    ota->restartVoices(false, false);
    EXPECT_EQ((allocationsOf<Vor::Filter::VorOtaFilter::Voice<Vudarar::Dsp::DualSvfWithFeedback<float, 4, false>>>(*ota)),
              0u);
}

TEST_F(FiltersAllocation, TheSh101AndTwoPoleVoicesRenderGlideAndResetWithoutAllocating)
{
    using Vor::Filter::VorSh101Filter;
    auto sh101 = makeFilter<VorSh101Filter>(rig, "a");
    auto lowPass = makeFilter<Vor::TwoPolesLowpassEffect>(rig, "b");
    auto highPass = makeFilter<Vor::TwoZeroesHighpassEffect>(rig, "c");
    EXPECT_EQ((allocationsOf<VorSh101Filter::Voice<VorSh101Filter::Kernel<2, true>>>(*sh101)), 0u);
    sh101->getSh101Settings().oversample = 2;
    sh101->getSh101Settings().cutoffApproximation = false;
    // As with the OTA filter, the restart replaces the <2, true> kernel voices with <4, false>
    // ones.
    sh101->restartVoices(false, false);
    EXPECT_EQ((allocationsOf<VorSh101Filter::Voice<VorSh101Filter::Kernel<4, false>>>(*sh101)), 0u);
    EXPECT_EQ(allocationsOf<Vor::TwoPolesLowpassEffect::Voice>(*lowPass), 0u);
    EXPECT_EQ(allocationsOf<Vor::TwoZeroesHighpassEffect::Voice>(*highPass), 0u);
}
