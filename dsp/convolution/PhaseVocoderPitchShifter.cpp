/*
 * Shifts pitch by rebuilding overlapping windowed frames from the magnitude and true frequency of
 * their bins. process collects input until a full frame of frameSize samples is ready, and
 * processFrame then yields stepSize new output samples. Phase differences between successive
 * frames give each bin's frequency, bins move to their scaled index, and running phases keep the
 * rebuilt frames continuous. lastPhase, phaseSum and the accumulator carry state from frame to
 * frame, so a stream must be fed in order and cleared before an unrelated one. A successful init
 * has to come first.
 */
#include "dsp/convolution/PhaseVocoderPitchShifter.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/blocks/spectral/FftPlanCache.h"

#include <algorithm>
#include <cmath>

namespace fftconvolver {

using Ysk::Z5M::FftPlanCache;

bool PhaseVocoderPitchShifter::init(std::int64_t size, std::int64_t overlap)
{
    // A power of two shares no bit with its predecessor: 1024 & 1023 is 0, while 1000 & 999 is
    // not.
    const bool powerOfTwo = size >= 2 && size <= kMaxFrameSize && (size & (size - 1)) == 0;
    if (!powerOfTwo || overlap < 1 || overlap > size || size % overlap != 0
        || !FftPlanCache::prepareInPlace(static_cast<unsigned>(size))) {
        // A zero frameSize is the mark process tests for an unusable shifter, so a failed init
        // also discards an earlier good one.
        frameSize = oversampling = stepSize = fifoLatency = 0;
        clearState();
        return false;
    }
    frameSize = size;
    oversampling = overlap;
    // Size 1024 with overlap 4 gives a hop of 256 and a latency of 768 samples.
    stepSize = size / overlap;
    fifoLatency = size - stepSize;
    clearState();
    return true;
}

void PhaseVocoderPitchShifter::reset()
{
    clearState();
}

void PhaseVocoderPitchShifter::clearState()
{
    fifoPosition = 0;
    for (auto* values : {&inputFifo, &outputFifo, &analysisFrequency, &analysisMagnitude})
        values->fill(0.0f);
    workspace.fill(0.0f);
    outputAccumulator.fill(0.0f);
    lastPhase.fill(0.0);
    phaseSum.fill(0.0);
}

double PhaseVocoderPitchShifter::window(std::int64_t k) const
{
    // Dividing by frameSize rather than frameSize − 1 makes the window periodic: 0 at k = 0, 1 at
    // the middle, and no second zero at the end.
    return 0.5 - 0.5 * std::cos(2.0 * Ysk::Z5M::DspMath::kPiDouble * static_cast<double>(k) / static_cast<double>(frameSize));
}

void PhaseVocoderPitchShifter::process(std::int64_t numSamples, const float* input, float* output, float pitchShift)
{
    if (frameSize == 0) {
        if (numSamples > 0)
            std::fill(output, output + numSamples, 0.0f);
        return;
    }
    // Position 0 marks a cleared stream; the first samples then enter after fifoLatency zeros.
    if (fifoPosition == 0)
        fifoPosition = fifoLatency;
    for (std::int64_t i = 0; i < numSamples; ++i) {
        // The input sample is stored before output[i] is written, which is what allows one buffer
        // for both.
        inputFifo[static_cast<std::size_t>(fifoPosition)] = input[i];
        output[i] = outputFifo[static_cast<std::size_t>(fifoPosition - fifoLatency)];
        ++fifoPosition;
        if (fifoPosition >= frameSize) {
            fifoPosition = fifoLatency;
            processFrame(pitchShift);
        }
    }
}

void PhaseVocoderPitchShifter::processFrame(float pitchShift)
{
    const std::int64_t n = frameSize;
    const std::int64_t half = n / 2;
    const double freqPerBin = static_cast<double>(sampleRate) / static_cast<double>(n);
    const double expectedAdvance = 2.0 * Ysk::Z5M::DspMath::kPiDouble * static_cast<double>(stepSize) / static_cast<double>(n);
    const auto osFactor = static_cast<double>(oversampling);

    for (std::int64_t k = 0; k < n; ++k) {
        workspace[static_cast<std::size_t>(2 * k)] = static_cast<float>(inputFifo[static_cast<std::size_t>(k)] * window(k));
        workspace[static_cast<std::size_t>(2 * k + 1)] = 0.0f;
    }
    FftPlanCache::executeInPlace(workspace.data(), static_cast<unsigned>(n), false);

    for (std::int64_t k = 0; k <= half; ++k) {
        const auto bin = static_cast<std::size_t>(k);
        const double re = workspace[2 * bin];
        const double im = workspace[2 * bin + 1];
        const double magnitude = 2.0 * std::sqrt(re * re + im * im);
        const double phase = std::atan2(im, re);
        double d = phase - lastPhase[bin];
        lastPhase[bin] = phase;
        d -= static_cast<double>(k) * expectedAdvance;
        // Wraps the deviation into −π..π by subtracting an even multiple of π. For d = 3.5π, q is
        // 3, becomes 4, and d ends at −0.5π.
        auto q = static_cast<std::int64_t>(d / Ysk::Z5M::DspMath::kPiDouble);
        if (q % 2 != 0)
            q += q > 0 ? 1 : -1;
        d -= Ysk::Z5M::DspMath::kPiDouble * static_cast<double>(q);
        // Turns the phase deviation into bins: with overlap 4, a remainder of π/2 means one bin
        // above the centre.
        d = osFactor * d / (2.0 * Ysk::Z5M::DspMath::kPiDouble);
        analysisFrequency[bin] = static_cast<float>(static_cast<double>(k) * freqPerBin + d * freqPerBin);
        analysisMagnitude[bin] = static_cast<float>(magnitude);
    }

    std::fill(synthesisMagnitude.begin(), synthesisMagnitude.begin() + n, 0.0f);
    std::fill(synthesisFrequency.begin(), synthesisFrequency.begin() + n, 0.0f);
    // A shift that is not finite and positive leaves the frame silent.
    if (std::isfinite(pitchShift) && pitchShift > 0.0f) {
        for (std::int64_t k = 0; k <= half; ++k) {
            const float target = static_cast<float>(k) * pitchShift;
            // Compared before the conversion, which would overflow for huge targets.
            if (!(target >= 0.0f) || target >= static_cast<float>(half + 1))
                continue;
            const auto index = static_cast<std::size_t>(target);
            if (index > static_cast<std::size_t>(half))
                continue;
            // Several source bins can share a target, as bins 2 and 3 do at shift 0.5, both
            // landing on 1. Their magnitudes add up and the highest source bin sets the frequency.
            synthesisMagnitude[index] += analysisMagnitude[static_cast<std::size_t>(k)];
            synthesisFrequency[index] = analysisFrequency[static_cast<std::size_t>(k)] * pitchShift;
        }
    }

    for (std::int64_t k = 0; k <= half; ++k) {
        const auto bin = static_cast<std::size_t>(k);
        // Reverses the analysis, from frequency to phase advance per hop. An empty bin has
        // frequency 0, and its two terms cancel, so its phase stands still.
        double d = (static_cast<double>(synthesisFrequency[bin]) - static_cast<double>(k) * freqPerBin) / freqPerBin;
        d = 2.0 * Ysk::Z5M::DspMath::kPiDouble * d / osFactor;
        d += static_cast<double>(k) * expectedAdvance;
        phaseSum[bin] += d;
        workspace[2 * bin] = static_cast<float>(synthesisMagnitude[bin] * std::cos(phaseSum[bin]));
        workspace[2 * bin + 1] = static_cast<float>(synthesisMagnitude[bin] * std::sin(phaseSum[bin]));
    }
    // Clears the bins above N/2, which still hold the forward transform of the input.
    if (n > 2)
        std::fill(workspace.begin() + n + 2, workspace.begin() + 2 * n, 0.0f);
    FftPlanCache::executeInPlace(workspace.data(), static_cast<unsigned>(n), true);

    const auto divisor = static_cast<float>(osFactor * static_cast<double>(half));
    for (std::int64_t k = 0; k < n; ++k) {
        const auto index = static_cast<std::size_t>(k);
        outputAccumulator[index] += static_cast<float>(2.0 * window(k) * workspace[2 * index] / divisor);
    }

    const auto hop = static_cast<std::size_t>(stepSize);
    std::copy(outputAccumulator.begin(), outputAccumulator.begin() + static_cast<std::ptrdiff_t>(hop), outputFifo.begin());
    // Entries from n up stay zero, so this move also brings zeros into the last hop places, where
    // the next frame starts adding.
    std::copy(outputAccumulator.begin() + static_cast<std::ptrdiff_t>(hop),
              outputAccumulator.begin() + static_cast<std::ptrdiff_t>(hop) + n, outputAccumulator.begin());
    // Keeps the newest fifoLatency samples as the start of the next frame; process continues
    // writing right behind them.
    std::copy(inputFifo.begin() + static_cast<std::ptrdiff_t>(hop),
              inputFifo.begin() + static_cast<std::ptrdiff_t>(hop) + fifoLatency, inputFifo.begin());
}

} // namespace fftconvolver
