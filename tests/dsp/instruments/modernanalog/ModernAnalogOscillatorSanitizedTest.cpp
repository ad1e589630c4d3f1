// The oscillator's table reads at the edges of their inputs, for the AddressSanitizer and UBSan tree.
#include "dsp/instruments/modernanalog/models/ModernAnalogOscillator.h"

#include "dsp/instruments/modernanalog/models/ModernAnalogTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Ysk::Z5M;

namespace {

// One NaN or infinity in any of the seven outputs fails the sample.
bool sanitizedFinite(const ModernAnalogOscillatorOutputs& o)
{
    return std::isfinite(o.main) && std::isfinite(o.sub) && std::isfinite(o.ring) && std::isfinite(o.left)
           && std::isfinite(o.right) && std::isfinite(o.noise) && std::isfinite(o.sine);
}

} // namespace

TEST(ModernAnalogOscillatorSanitized, ExponentialFmIndicesStayInTheTable)
{
    struct Case {
        float modulation;
        float depth;
        int index;
    };
    // The index is 16384 + modulation × depth × 1638.4, cut to an integer and held to 0..32768.
    // For 0.5 at depth 8 that is 16384 + 6553.6 = 22937.6, so 22937. A product of ±10 reaches the
    // ends, and NaN has to give 0.
    const Case cases[] = { { 0.0f, 8.0f, 16384 },   { -1.25f, 8.0f, 0 },         { -3.0f, 8.0f, 0 },
                           { 1.25f, 8.0f, 32768 },  { 50.0f, 8.0f, 32768 },      { -1e30f, 8.0f, 0 },
                           { 0.5f, 8.0f, 22937 },   { std::numeric_limits<float>::quiet_NaN(), 8.0f, 0 } };
    for (const Case& c : cases)
        EXPECT_EQ(ModernAnalogOscillator::exponentialFmIndex(c.modulation, c.depth), c.index) << c.modulation;

    // A strongly negative FM input at full depth renders from the table's first entry.
    for (int factorRequest : { 1, 2, 4 }) {
        ModernAnalogOscillator osc;
        int factor = 0;
        osc.init(factorRequest, WaveType::kSaw, 0, ModernAnalogOscillator::kFmExponential, false, 0, false, factor,
                 48000.0f, 0.0f, 220.0f);
        osc.setFm(1.0f, -1.0f);
        // Four values, because at factor 4 an output sample is made of four sub-samples, each with
        // its own FM input.
        const float fmIn[4] = { -5.0f, -20.0f, -1e6f, -3.0f };
        for (int n = 0; n < 2000; ++n) {
            ModernAnalogOscillatorOutputs out;
            int sync = -1;
            float syncPhase = 0.0f;
            const float* fm = fmIn;
            const float* ring = nullptr;
            osc.render(out, 440.0f, sync, syncPhase, fm, ring);
            ASSERT_TRUE(sanitizedFinite(out)) << n;
        }
    }
}

TEST(ModernAnalogOscillatorSanitized, SubEdgeFractionsStayWithinOneSample)
{
    struct Case {
        float countdown;
        float fraction;
    };
    // The fraction is 1 − countdown, held to 0..1: 0.999 leaves 0.001, an edge already overdue at
    // −2 gives 1, and 1.5, which is still more than a sample away, gives 0.
    const Case cases[] = { { 0.5f, 0.5f }, { -2.0f, 1.0f }, { -0.5f, 1.0f }, { 0.999f, 0.001f }, { 1.5f, 0.0f } };
    for (const Case& c : cases)
        EXPECT_NEAR(ModernAnalogOscillator::subFallFraction(c.countdown), c.fraction, 1e-6f) << c.countdown;

    // Half a master period shorter than a sample: the pulse subs' falling edges come late.
    for (int shape : { ModernAnalogOscillator::kPulseDown1, ModernAnalogOscillator::kPulseDown2,
                       ModernAnalogOscillator::kSquareDown2 }) {
        // At 44.1 kHz half a period is 1.16 output samples at 19 kHz, 0.74 at 30 kHz and 0.47 at
        // 47 kHz, so the frequencies lie on both sides of one sample.
        for (float f : { 19000.0f, 30000.0f, 47000.0f }) {
            ModernAnalogOscillator osc;
            int factor = 0;
            osc.init(4, WaveType::kSaw, shape, 0, false, 0, false, factor, 44100.0f, 0.0f, f);
            osc.setSubFilter(15000.0f);
            for (int n = 0; n < 5000; ++n) {
                ModernAnalogOscillatorOutputs out;
                int sync = -1;
                float syncPhase = 0.0f;
                // Declared anew for each sample because render() takes both pointers by reference
                // and fills in a missing input. Kept outside the loop, they would no longer be
                // null on the second pass.
                const float* fm = nullptr;
                const float* ring = nullptr;
                osc.render(out, f, sync, syncPhase, fm, ring);
                ASSERT_TRUE(sanitizedFinite(out)) << shape << " " << f << " " << n;
            }
        }
    }
}

TEST(ModernAnalogOscillatorSanitized, FrequenciesFarAboveTheRateKeepEveryReadInItsTable)
{
    for (int wave = 0; wave < WaveType::kCount; ++wave) {
        ModernAnalogOscillator osc;
        int factor = 0;
        // Switches on the sine sub, blue noise and the plain sine, and starts at phase 0.999, so
        // the first steps already cross the end of the cycle.
        osc.init(4, wave, ModernAnalogOscillator::kSineDown2, 0, true, ModernAnalogOscillator::kBlue, true, factor,
                 48000.0f, 0.999f, 20000.0f);
        osc.setShape(0.3f);
        osc.setSkew(0.9f);
        osc.setSweepRatio(1.0f);
        osc.setSweepAmount(1.0f);
        osc.setDrive(1.0f);
        osc.setCrush(0.5f);
        osc.setSubFilter(100.0f);
        osc.setRingFilter(100.0f);
        // The same oscillator runs through the four frequencies in turn. At 1e7 Hz and 48 kHz the
        // phase moves about 208 cycles per output sample, which calls for a full wrap rather than
        // one subtraction. The 440 Hz at the end shows that the phase is still usable after the
        // extremes.
        for (float f : { 0.0f, 1e5f, 1e7f, 440.0f }) {
            for (int n = 0; n < 200; ++n) {
                ModernAnalogOscillatorOutputs out;
                int sync = -1;
                float syncPhase = 0.0f;
                const float* fm = nullptr;
                const float* ring = nullptr;
                osc.render(out, f, sync, syncPhase, fm, ring);
                ASSERT_GE(osc.phase, 0.0f) << wave << " " << f;
                ASSERT_LT(osc.phase, 1.0f) << wave << " " << f;
            }
        }
    }
}
