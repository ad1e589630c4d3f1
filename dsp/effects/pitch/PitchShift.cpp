/*
 * Shifts pitch with a phase vocoder. process hands the audio to OverlapFFT, and processSpectrum
 * rewrites one frame of bins in place: it measures each bin's true frequency from its phase
 * advance since the last frame, moves its magnitude to the shifted bin and rebuilds the phase
 * there. The analysis and synthesis arrays carry phases between frames, so prepare clears them and
 * raises firstFrame.
 */
#include "dsp/effects/pitch/PitchShift.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/base/parameters/vqParameterRow.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Ysk::Z5M {

namespace PitchShiftHelpers {

constexpr float kTwoPi = 2.0f * DspMath::kPi;
constexpr float kHopPhase = DspMath::kPi / 2.0f; // 2π × hop / size with a hop of a quarter frame

const vqParameterInfo* parameterInfoTable()
{
    static const auto table = parameterTable<PitchShift::kNumParameters>({
        param("Shift").type(PitchShift::typeShift()).byDefault(0.5f),
    });
    return table.data();
}

// x wrapped into −π..π by whole turns.
inline float wrapPhase(float x)
{
    // Example: 4 gives floor(7.14 / 6.28) = 1, so one turn comes off and −2.28 is returned.
    if (x > DspMath::kPi || x < -DspMath::kPi)
        x -= kTwoPi * std::floor((x + DspMath::kPi) / kTwoPi);
    return x;
}

} // namespace PitchShiftHelpers

const vqParameterTypeFloat* PitchShift::typeShift()
{
    static const vqParameterTypeFloat type("semi", "%+.2f", -12.0f, 12.0f);
    return &type;
}

PitchShift::PitchShift(vqDSP_Parent* parent, vqStreamInfo* info) : Z5Effect(parent, info)
{
    declareParameters(PitchShiftHelpers::parameterInfoTable(), kNumParameters, kNumParameters);
}

void PitchShift::setParameter(int index, float value)
{
    Z5Effect::setParameter(index, value);
    // Value 0 gives ratio 0.5, 0.5 gives 1 and 1 gives 2. Only the target moves here;
    // processSpectrum glides currentRatio towards it.
    if (index == kShift)
        targetRatio = std::exp((2.0f * value - 1.0f) * kOctaveLog);
}

int PitchShift::frameSizeAt(double sampleRate)
{
    // At 96 kHz the first limit of 72000 is passed but the next, 144000, is not, so the size is
    // 4096.
    int size = kFrameSize;
    // Doubles while the rate lies nearer the next power of two.
    while (size < kMaxFrameSize && sampleRate > kFrameDoublesAbove * kFrameRate * size / kFrameSize)
        size *= 2;
    return size;
}

bool PitchShift::prepare(vqStreamInfo* info)
{
    Z5Effect::prepare(info);
    const int size = frameSizeAt(getRateOrDefault());
    setup(size, kFrameOverlap);
    firstFrame = true;
    analysis.fill(0.0f);
    synthesis.fill(0.0f);
    applyStoredValues(numVisible);
    currentRatio = targetRatio;
    prepared = getFftSize() == size;
    return true;
}

void PitchShift::process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset)
{
    if (skipsBlock(in, out, numFrames, flags, offset))
        return;
    OverlapFFT::process(in, out, numFrames, offset);
}

void PitchShift::processSpectrum(float* frame, int size)
{
    using namespace PitchShiftHelpers;
    const int bins = std::min(size / 2, kBins);
    for (int k = 0; k < bins; ++k) {
        const float re = frame[2 * k];
        const float im = frame[2 * k + 1];
        const float phase = std::atan2(im, re);
        float& magnitude = analysis[2 * static_cast<std::size_t>(k)];
        float& previousPhase = analysis[2 * static_cast<std::size_t>(k) + 1];
        magnitude = std::sqrt(re * re + im * im);
        // A partial at the centre of bin k advances k quarter turns per hop; the wrapped rest is
        // its offset from that centre. A quarter turn equals one bin, so at k = 10 a rest of π/4
        // measures as 10.5.
        const float d = wrapPhase(phase - previousPhase - static_cast<float>(k) * kHopPhase);
        previousPhase = phase;
        const float measured = d * (2.0f / DspMath::kPi) + static_cast<float>(k);
        float& frequency = synthesis[2 * static_cast<std::size_t>(k)];
        float& synthesisPhase = synthesis[2 * static_cast<std::size_t>(k) + 1];
        // The test needs the last frame's frequency, so the new one is stored only after it.
        if (firstFrame || std::fabs(measured - frequency) > kPhaseResetBins)
            synthesisPhase = phase;
        frequency = measured;
    }
    firstFrame = false;
    // Magnitudes and frequencies are saved by now, so the frame can serve as the accumulator. Bin
    // 0 and the bins from `bins` up stay zero.
    std::fill(frame, frame + 2 * static_cast<std::ptrdiff_t>(size), 0.0f);
    currentRatio += (targetRatio - currentRatio) * kRatioGlide;
    if (size < 3)
        return;
    // Each analysis bin adds its magnitude to the bin nearest its shifted frequency, which takes
    // the last contributor's frequency.
    for (int k = 1; k < bins; ++k) {
        const float shifted = currentRatio * synthesis[2 * static_cast<std::size_t>(k)];
        const auto j = static_cast<int>(shifted + 0.5f);
        if (j > bins)
            break;
        if (j >= 1 && j < bins) {
            frame[2 * j] += analysis[2 * static_cast<std::size_t>(k)];
            frame[2 * j + 1] = shifted;
        }
    }
    for (int j = 1; j < bins; ++j) {
        float& synthesisPhase = synthesis[2 * static_cast<std::size_t>(j) + 1];
        // A bin that received nothing has frequency 0 and magnitude 0: its phase stands still and
        // it stays silent.
        synthesisPhase = wrapPhase(frame[2 * j + 1] * kHopPhase + synthesisPhase);
        const float magnitude = frame[2 * j];
        frame[2 * j] = magnitude * std::cos(synthesisPhase);
        frame[2 * j + 1] = magnitude * std::sin(synthesisPhase);
    }
}

} // namespace Ysk::Z5M
