/*
 * Runs the setters, block updates and sample loops of the filter and smoothing blocks inside an
 * allocation-counting scope and expects a count of zero. Construction, preparation and buffer
 * sizing come before the scope opens. Each block then changes parameters first, processes its
 * samples, and finishes with the calls that work on whole buffers. The audio results are not
 * checked.
 */
#include "dsp/filters/sections/Biquad.h"
#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/filters/sections/DJFilter.h"
#include "dsp/filters/sections/EQBand.h"
#include "dsp/filters/sections/EQGain.h"
#include "dsp/filters/analog/FilterCoreA.h"
#include "dsp/filters/analog/FilterCoreB.h"
#include "dsp/filters/sections/StereoBiquadDF1.h"
#include "dsp/blocks/smoothing/ValueSmoother.h"
#include "dsp/filters/analog/ZdfFilters.h"

#include "tests/support/BlockTestSignals.h"
#include "tests/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Ysk::Z5M;
using namespace Felu::Test::Blocks;

TEST(BlocksAllocation, EveryProcessCallRunsWithoutAllocating)
{
    constexpr int kBlocks = 200;
    constexpr int kBlock = 256;
    const auto input = noise(kBlock);
    std::vector<float> left(kBlock), right(kBlock);

    Biquad biquad;
    biquad.setPeaking(true, 1000.0f, 2.0f, 1.0f, 1.0f, 48000.0f);
    biquad.fadeStep = 0.01f;
    StereoBiquadDF1 df1;
    ValueSmoother smoother;
    EQBand band;
    EQGain gain;
    DJFilter dj;
    dj.setSampleRate(48000.0f);
    dj.setBypass(false);
    ZdfOnePole pole;
    pole.prepare(48000.0f);
    ZdfStateVariable svf;
    svf.prepare(48000.0f);
    Korg35Pair korg;
    korg.prepare(48000.0f);
    DiodeLadder diode;
    diode.prepare(48000.0f);
    CrossoverFilter crossover;
    FilterCoreA coreA;
    FilterCoreB coreB;

    // Counting starts here, so anything that needs memory, such as the noise and the two channel
    // buffers, must be created above this line.
    Felu::Test::CountingAllocator::Scope scope;
    for (int block = 0; block < kBlocks; ++block) {
        const float knob = static_cast<float>(block % 10) / 9.0f;
        biquad.setLowpass(false, 500.0f + 10.0f * block, 0.7f, 1.0f, 48000.0f);
        biquad.setPeakingCrossfaded(false, 500.0f + 10.0f * block, 2.0f, 1.0f, 1.0f, 48000.0f);
        smoother.setTarget(knob);
        band.setup(block % 7, true, 0.1f + 0.001f * block, 1.0f, 6.0f);
        gain.setGain(static_cast<float>(block % 12));
        dj.setPosition(knob);
        svf.setParameters(100.0f + block, 1.5f);
        korg.setParameters(0.01f + 0.001f * block, 0.5f);
        diode.setParameters(100.0f + block, 1.5f);
        crossover.setFrequency(0.1f + 0.001f * block);
        // The type repeats every 6 blocks and the mode every 23. These share no factor, so each
        // pairing occurs within 138 blocks, and the 200 blocks cover them all.
        coreA.requestedSaturationType = block % 6;
        coreA.requestedFilterMode = block % 23;
        coreA.setCutoff(knob);
        // The requests and the cutoff are set before the update calls, so a change of type or mode
        // is taken up inside the counted region.
        coreA.update();
        coreA.setupSaturation();
        coreB.setRequestedType(block % 6);
        coreB.setRequestedFilterMode(block % 23);
        coreB.setCutoff(knob);
        coreB.updateState();
        coreB.updateType();
        coreB.prepareCoefficients();
        for (int i = 0; i < kBlock; ++i) {
            const float x = input[static_cast<std::size_t>(i)];
            float l = 0, r = 0;
            // One biquad goes through several processing forms per sample. They share its state,
            // so the output means nothing as audio, but each path gets called.
            biquad.processStereoSmoothed(l, r, x, x);
            biquad.processSmoothed(x);
            biquad.processFirstOrderStereoSmoothed(l, r, x, x);
            biquad.processOnePoleStereoSmoothed(l, r, x, x);
            biquad.processCrossfaded(x);
            biquad.processDampedAllpass(x, 0.3f);
            df1.process(i & 1, x);
            smoother.tick();
            pole.process(x);
            svf.process(x);
            korg.process(x);
            diode.process(x);
            crossover.processLowBand(x);
            coreA.processSample(x);
            coreB.process(x);
            coreB.processFrame(x);
            coreB.processVoice(x);
            // The band and the gain work in place, so the buffers are filled afresh in each block.
            left[static_cast<std::size_t>(i)] = right[static_cast<std::size_t>(i)] = x;
        }
        band.processStereo(left.data(), right.data(), kBlock);
        gain.processStereo(left.data(), right.data(), kBlock);
        float* ch[2] = {left.data(), right.data()};
        dj.process(ch, ch, kBlock);
        float magnitudes[9];
        const float freqs[9] = {0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.3f, 0.5f, 0.7f, 0.9f};
        band.getMagnitudes(freqs, magnitudes, 8);
    }
    // The count is checked once at the end, so no test assertion runs between the blocks and adds
    // allocations of its own.
    EXPECT_EQ(scope.allocations(), 0u);
}
