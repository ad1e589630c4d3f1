/*
 * Drives the filter section, the feedback path and the drive with out-of-range settings and very
 * loud noise, and checks that the results stay finite. The section test writes input taps, runs
 * process() and reads later taps, with new coefficients before each block of 32 samples. Exact
 * sound is not checked here, only finiteness, the selected mode's range and the feedback limit.
 */
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2Drive.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterFeedback.h"
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2FilterSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace Ysk::Z5M;

namespace {

constexpr float kMa2SanitizedRate = 48000.0f;

struct Ma2Extreme {
    // Fraction of the sample rate: 0.49 is 23520 Hz at 48000, and 0.9 lies beyond Nyquist.
    float fc;
    float reso;
    // Peak of the noise fed in; 1 is the generator's own range.
    float level;
};

const Ma2Extreme kMa2Extremes[] = {
    { 0.0f, 1.0f, 1.0f },   { 1e-7f, 1.0f, 4.0f },  { 0.49f, 1.0f, 4.0f }, { 0.9f, 0.0f, 1.0f },
    { 0.2f, 1.0f, 30.0f },  { -1.0f, -1.0f, 1.0f }, { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(), 1.0f },
};

float ma2SanitizedNoise(std::uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
}

} // namespace

TEST(ModernAnalogV2FiltersSanitized, EveryModeStaysFiniteAtExtremeCutoffResonanceAndLevel)
{
    // -3 and 40 lie outside the filter modes; the checks after the run show that such steps still
    // end on a valid one.
    const int steps[] = { -3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 40 };
    for (int step : steps) {
        for (const Ma2Extreme& e : kMa2Extremes) {
            ModernAnalogV2FilterSection section;
            section.inputs.start(1, 1);
            section.filter1.start(step, kMa2SanitizedRate);
            section.filter2.start(step, step, kMa2SanitizedRate);
            section.filter1.preCharge(0.5f);
            std::uint32_t seed = 17u;
            bool finite = true;
            for (int tick = 0; tick < 750; ++tick) {
                section.filter2.beginBlock();
                // The absolute value and the added 1 keep the logarithm finite for negative and
                // zero cutoffs: fc = 0 gives log(1) = 0. A NaN cutoff still passes through as NaN,
                // which is part of the test.
                section.filter1.setCoefficients(e.fc, std::log(std::fabs(e.fc) * kMa2SanitizedRate + 1.0f), e.reso,
                                                kMa2SanitizedRate, tick == 0);
                section.filter2.setCoefficients(e.fc, e.reso, 1.0f, 0.01f, 2.05f);
                for (int i = 0; i < 32; ++i) {
                    // 500 ticks give 16000 samples of noise, then 250 ticks give 8000 of silence,
                    // so the decay is covered as well.
                    const bool sounding = tick < 500;
                    section.inputs.tap[1] = sounding ? e.level * ma2SanitizedNoise(seed) : 0.0f;
                    section.inputs.tap[2] = sounding ? e.level * ma2SanitizedNoise(seed) : 0.0f;
                    section.process(1.0f, 1.0f, 0.5f, 0.5f);
                    for (int t = 3; t <= 6; ++t)
                        finite = finite && std::isfinite(section.inputs.tap[t]);
                }
            }
            EXPECT_TRUE(finite) << "step " << step << " fc " << e.fc << " reso " << e.reso << " level " << e.level;
            EXPECT_GE(section.filter1.mode, 0);
            EXPECT_LT(section.filter1.mode, ModernAnalogV2Filter1::kModeCount);
            EXPECT_LT(section.filter2.mode, ModernAnalogV2Filter2::kModeCount);
        }
    }
}

TEST(ModernAnalogV2FiltersSanitized, FeedbackAndDriveStayFiniteOnHugeInputs)
{
    ModernAnalogV2FilterFeedback feedback;
    feedback.start(1, true);
    // A NaN amount must not get into the path's state, or the limit checks below would fail, since
    // comparisons with NaN are false.
    feedback.setHighpass(std::numeric_limits<float>::quiet_NaN(), kMa2SanitizedRate, true);
    ModernAnalogV2Drive drive;
    drive.start(true, 4.0f, 0.4f, 1.0f, kMa2SanitizedRate);
    std::uint32_t seed = 5u;
    for (int i = 0; i < 96000; ++i) {
        const float x = 1e4f * ma2SanitizedNoise(seed);
        float l = 0.0f, r = 0.0f;
        feedback.process(x, -x, l, r);
        // The feedback output has a fixed limit of 0.1. The drive passes its input through, so it
        // grows with the signal and is only checked for being finite.
        ASSERT_LE(std::fabs(l), 0.1f);
        ASSERT_LE(std::fabs(r), 0.1f);
        ASSERT_TRUE(std::isfinite(drive.process(i & 1, x)));
    }
}
