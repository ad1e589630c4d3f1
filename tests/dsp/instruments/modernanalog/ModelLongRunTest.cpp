// Ten seconds of every oscillator model at the corners of its controls, at 44.1 and 96 kHz,
// with the denormal guard on as the voices render; and the models' allocations.
#include "tests/dsp/instruments/modernanalog/ModelTestRun.h"

#include "dsp/base/math/RandomGenerators.h"
#include "framework/platform/DenormalGuard.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

using namespace Ysk::Z5M;

namespace {
namespace ModelLongRunTestHelpers {
constexpr float kSeconds = 10.0f;
// No model leaves this level at any setting (the Tuned Noise's full bursts, unfiltered, reach
// about 80; the others stay below 10).
constexpr float kBound = 128.0f;
} // namespace ModelLongRunTestHelpers

} // namespace

TEST(ModernAnalogModelLongRun, EveryModelStaysFiniteAndBoundedAcrossItsCorners)
{
    Vudarar::DenormalGuard guard;
    for (float rate : { 44100.0f, 96000.0f }) {
        const int samples = static_cast<int>(ModelLongRunTestHelpers::kSeconds * rate);
        for (int model = 0; model < OscillatorModelContext::kModelCount; ++model) {
            for (int corner = 0; corner < 4; ++corner) {
                // All 0, all 1, and the two alternations.
                float c[6];
                for (int k = 0; k < 6; ++k)
                    c[k] = corner < 2 ? static_cast<float>(corner) : static_cast<float>((k + corner) % 2);
                OscillatorModelContext context;
                Felu::Test::modelStart(context, model, rate, c, 110.0f, 0.3f);
                float peak = 0.0f;
                for (int n = 0; n < samples; ++n) {
                    // A slow sweep over the keyboard's range, up to 15 kHz.
                    const float f = 8.0f * std::exp2(static_cast<float>(n % 200000) / 200000.0f * 10.9f);
                    float l = 0.0f;
                    float r = 0.0f;
                    const float y = context.renderModel(f, l, r);
                    const float m = std::max(std::fabs(y), std::max(std::fabs(l), std::fabs(r)));
                    ASSERT_TRUE(std::isfinite(y) && std::isfinite(l) && std::isfinite(r))
                        << model << " " << corner << " " << rate << " " << n;
                    peak = std::max(peak, m);
                }
                EXPECT_LT(peak, model == OscillatorModelContext::kTunedNoise ? ModelLongRunTestHelpers::kBound : 10.0f)
                    << model << " " << corner << " " << rate;
            }
        }
    }
}

TEST(ModernAnalogModelLongRun, StartsUpdatesAndRendersAllocateNothing)
{
    randomUnipolar();
    OscillatorModelContext context;
    Felu::Test::CountingAllocator::Scope scope;
    float sum = 0.0f;
    for (int model = 0; model < OscillatorModelContext::kModelCount; ++model) {
        context.initModel(model, 48000.0f, 0.1f);
        context.updateModel(true, 0.6f, 0.4f, 0.7f, 0.3f, 0.8f, 0.2f, 220.0f);
        for (int n = 0; n < 4800; ++n) {
            float l = 0.0f;
            float r = 0.0f;
            sum += context.renderModel(220.0f, l, r);
            if (n == 2400)
                context.updateModel(false, 0.1f, 0.9f, 0.2f, 0.8f, 0.3f, 0.7f, 220.0f);
        }
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
