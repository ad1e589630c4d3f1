/*
 * Runs twenty rounds of overlap FFT, complex FFT, phase advance, period analysis, LPC and lattice
 * filtering, and checks that none of it allocates or plans an FFT. Buffers, filters and FFT
 * objects are set up first. Then the plan count is noted and the counting scope opens, so what
 * follows is measured against a prepared state. Moving setup work below that point would make the
 * test fail.
 */
#include "dsp/blocks/spectral/ComplexFFT.h"
#include "dsp/blocks/spectral/FftPlanCache.h"
#include "dsp/filters/sections/LatticeFilter.h"
#include "dsp/blocks/spectral/OverlapFFT.h"
#include "dsp/blocks/spectral/PeriodEstimator.h"

#include "tests/support/BlockTestSignals.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ysk::Z5M;
using Felu::Test::Blocks::noise;

namespace {

class ScaledFFT : public OverlapFFT {
public:
    void processSpectrum(float* frame, int size) override
    {
        // Two floats per bin are scaled, so the frame must hold 2 * size values.
        for (int i = 0; i < 2 * size; ++i)
            frame[i] *= 0.5f;
    }
};

} // namespace

TEST(SpectralAllocation, AnalysisAndSpectralCallsRunWithoutAllocatingOncePrepared)
{
    constexpr int kFftSize = 2048;
    constexpr int kBlock = 512;
    constexpr int kBlocks = 20;
    constexpr int kLpcFrame = 720;
    constexpr int kOrder = 48;
    const auto input = noise(kBlock * kBlocks);
    std::vector<float> left(kBlock), right(kBlock), spectrum(2 * kFftSize), back(2 * kFftSize), increments(kFftSize, 0.1f);
    std::vector<float> carrier = noise(kBlock, 7u);

    ScaledFFT fft;
    ASSERT_TRUE(fft.setup(kFftSize, 4));
    fft.phaseIncrements = increments.data();
    fft.phaseScale = 0.5f;
    fft.startBin = 10;
    // Has to come before the plan count is read, as complexFFT below runs at this size.
    ASSERT_TRUE(prepareComplexFFT(kFftSize));
    PeriodEstimator detector;
    detector.setSize(270, 240);
    float reflection[kOrder] = {};
    float gain = 1.0f;
    LatticeFilter synthesis, analysis;
    synthesis.configure(reflection, kOrder, &gain, 1);
    analysis.configure(reflection, kOrder, &gain, 2);

    const unsigned plansBefore = FftPlanCache::plansMade();
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < kBlocks; ++block) {
        float* in[1] = {const_cast<float*>(input.data()) + block * kBlock};
        float* out[2] = {left.data(), right.data()};
        fft.process(in, out, kBlock, 0);
        complexFFT(input.data(), spectrum.data(), kFftSize, false);
        advancePhases(spectrum.data(), kFftSize, increments.data(), 4, 0.25f);
        complexFFT(spectrum.data(), back.data(), kFftSize, true);
        float confidence = 0.0f;
        detector.analyse(input.data() + block * 100, 3, 240, &confidence);
        // Frames start 200 samples apart, so the last one ends at 19 * 200 + 720 = 4520, within
        // the 10240 input samples.
        gain = lpcFromSignal(reflection, kOrder, input.data() + block * 200, kLpcFrame);
        synthesis.configure(reflection, kOrder, &gain, 1);
        synthesis.clear();
        synthesis.processAllPole(carrier.data(), kBlock, 1);
        analysis.processAllZero(carrier.data(), kBlock / 2, 2);
    }
    // Still inside the scope: a second setup at the same size, with 3 in place of 4, has to manage
    // with the memory and plan it already has.
    ASSERT_TRUE(fft.setup(kFftSize, 3));
    EXPECT_EQ(scope.allocations(), 0u);
    EXPECT_EQ(FftPlanCache::plansMade(), plansBefore) << "nothing planned on the audio path";
}
