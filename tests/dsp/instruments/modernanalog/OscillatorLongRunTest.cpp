// Ten seconds of two chained oscillators at the corners of their controls, and their allocations.
#include "dsp/instruments/modernanalog/models/ModernAnalogOscillator.h"

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"
#include "framework/platform/DenormalGuard.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Ysk::Z5M;

namespace {

constexpr float kOscLongRunSeconds = 10.0f;

struct OscPair {
    ModernAnalogOscillator first;
    ModernAnalogOscillator second;

    void start(int wave, int factorRequest, float rate, float corner)
    {
        int factor = 0;
        first.init(factorRequest, wave, ModernAnalogOscillator::kPulseDown2, ModernAnalogOscillator::kFmOff, true,
                   ModernAnalogOscillator::kViolet, true, factor, rate, 0.0f, 110.0f);
        second.init(factorRequest, wave, ModernAnalogOscillator::kSineDown2, ModernAnalogOscillator::kFmExponential,
                    true, ModernAnalogOscillator::kPink, true, factor, rate, 0.5f, 220.0f);
        for (ModernAnalogOscillator* o : { &first, &second }) {
            o->setShape(corner);
            o->setSkew(corner);
            o->setSweepRatio(corner);
            o->setSweepAmount(corner);
            o->setDrive(corner);
            o->setCrush(corner);
            o->setSubFilter(corner * 5000.0f + 50.0f);
            o->setRingFilter(corner * 15000.0f + 100.0f);
        }
        first.setFm(0.0f, 0.0f);
        second.setFm(corner, corner - 0.5f);
        second.setSoftSync(corner);
    }

    // One sample of the voice's pair; answers a sum of every output.
    float render(float f1, float f2)
    {
        ModernAnalogOscillatorOutputs a;
        ModernAnalogOscillatorOutputs b;
        int sync = -1;
        float syncPhase = 0.0f;
        const float* fm = nullptr;
        const float* ring = nullptr;
        first.render(a, f1, sync, syncPhase, fm, ring);
        second.render(b, f2, sync, syncPhase, fm, ring);
        return a.main + a.sub + a.noise + a.sine + a.ring + b.main + b.left + b.right + b.sub + b.noise + b.sine
               + b.ring;
    }
};

} // namespace

TEST(ModernAnalogOscillatorLongRun, ChainedOscillatorsStayFiniteAcrossTheirCorners)
{
    Vudarar::DenormalGuard guard;
    for (float rate : { 44100.0f, 96000.0f }) {
        const int samples = static_cast<int>(kOscLongRunSeconds * rate);
        for (int wave : { 0, 1, 2, 3, 4, 6, 7, 8, 9, 17 }) {
            for (float corner : { 0.0f, 1.0f }) {
                OscPair pair;
                pair.start(wave, 4, rate, corner);
                double energy = 0.0;
                for (int n = 0; n < samples; ++n) {
                    // A slow sweep over the keyboard's range.
                    const float f = 30.0f * std::exp2(static_cast<float>(n % 200000) / 200000.0f * 9.0f);
                    const float y = pair.render(f, f * 1.5f);
                    ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 1e4f) << wave << " " << corner << " " << n;
                    energy += static_cast<double>(y) * y;
                }
                EXPECT_GT(energy, 0.0) << wave << " " << corner;
            }
        }
    }
}

TEST(ModernAnalogOscillatorLongRun, InitAndRenderAllocateNothing)
{
    ModernAnalogTables::get();
    randomUnipolar();
    Felu::Test::CountingAllocator::Scope scope;
    OscPair pair;
    float sum = 0.0f;
    for (int wave : { 0, 4, 8, 9, 17 }) {
        pair.start(wave, 4, 48000.0f, 0.6f);
        for (int n = 0; n < 4800; ++n)
            sum += pair.render(220.0f, 331.0f);
    }
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
