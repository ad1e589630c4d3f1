#pragma once
// Phase-vocoder pitch shifter of up to an octave either way: each frame of about 43 ms (2048
// points at 48 kHz and below, overlap 4) is re-synthesised with every partial moved to its shifted
// frequency and its phase advanced from it. Mono: the left input is heard on both outputs. The
// owner's audio thread.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/spectral/OverlapFFT.h"

#include <array>
#include <cstdint>

namespace Ysk::Z5M {

class PitchShift : public Z5Effect, public OverlapFFT {
public:
    enum Parameter { kShift = 0 };
    static constexpr int kNumParameters = 1;
    // The frame at kFrameRate; it doubles with every doubling of the rate above it (up to
    // kMaxFrameSize), so that the frames resolve the same partials at every rate.
    static constexpr int kFrameSize = 2048;
    static constexpr double kFrameRate = 48000.0;
    static constexpr int kMaxFrameSize = 8192;
    static constexpr double kFrameDoublesAbove = 1.5; // times the rate the frame stands for
    static constexpr int kFrameOverlap = 4;
    static constexpr int kBins = kMaxFrameSize / 2;
    static constexpr float kRatioGlide = 0.1f;     // of the way to the target per frame
    static constexpr float kPhaseResetBins = 0.2f; // a measured frequency jump that realigns a bin's phase
    static constexpr float kOctaveLog = 0.6931472f;

    PitchShift(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    void processSpectrum(float* frame, int size) override;

    static const vqParameterTypeFloat* typeShift();
    // The frame size at `sampleRate`: kFrameSize times the power of two nearest sampleRate / kFrameRate.
    static int frameSizeAt(double sampleRate);

    float getTargetRatio() const { return targetRatio; }
    float getCurrentRatio() const { return currentRatio; }
    // A bin's measured frequency (in bins) and synthesis phase after the last frame.
    float getMeasuredBin(int k) const { return synthesis[2 * static_cast<std::size_t>(k)]; }
    float getSynthesisPhase(int k) const { return synthesis[2 * static_cast<std::size_t>(k) + 1]; }

private:
    float targetRatio = 1.0f;
    float currentRatio = 1.0f;
    bool firstFrame = true;
    std::array<float, 2 * kBins> analysis{};  // magnitude, previous phase per bin
    std::array<float, 2 * kBins> synthesis{}; // measured frequency, synthesis phase per bin
};

} // namespace Ysk::Z5M
