#pragma once
// Pitch shifter by short-time Fourier analysis, bin remapping and overlap-add resynthesis; the
// output lags the input by frameSize − frameSize/oversampling samples. Used offline on whole
// impulse channels by the preparing thread. Fixed arrays (about 190 kB): hold it on the heap.

#include <array>
#include <cstdint>

namespace fftconvolver {

class PhaseVocoderPitchShifter {
public:
    static constexpr std::int64_t kMaxFrameSize = 4096;
    static constexpr float kDefaultSampleRate = 44100.0f;

    void setSampleRate(float rate) { sampleRate = rate; }
    // frameSize a power of two in 2..kMaxFrameSize and oversampling a divisor of it (at least 1);
    // otherwise false, and process writes zeros until a successful init. Plans the transform.
    bool init(std::int64_t frameSize, std::int64_t oversampling);
    // Back to the state right after init, keeping the sizes.
    void reset();
    // Continues the stream; input and output may be the same buffer. A pitchShift that is not
    // finite and positive makes the frames it meets silent.
    void process(std::int64_t numSamples, const float* input, float* output, float pitchShift);

    std::int64_t latency() const { return fifoLatency; }
    // Bins 0 … N/2 of the last frame, for inspection.
    const float* analysisMagnitudes() const { return analysisMagnitude.data(); }
    const float* analysisFrequencies() const { return analysisFrequency.data(); }
    const float* synthesisMagnitudes() const { return synthesisMagnitude.data(); }
    const float* synthesisFrequencies() const { return synthesisFrequency.data(); }

private:
    static constexpr std::size_t kMaxBins = kMaxFrameSize / 2 + 1;

    void clearState();
    void processFrame(float pitchShift);
    double window(std::int64_t k) const;

    float sampleRate = kDefaultSampleRate;
    std::int64_t frameSize = 0;
    std::int64_t oversampling = 0;
    std::int64_t stepSize = 0;
    std::int64_t fifoLatency = 0;
    std::array<float, kMaxFrameSize> inputFifo {};
    std::array<float, kMaxFrameSize> outputFifo {};
    std::array<float, 2 * kMaxFrameSize> workspace {};
    std::array<double, kMaxBins> lastPhase {};
    std::array<double, kMaxBins> phaseSum {};
    std::array<float, 2 * kMaxFrameSize> outputAccumulator {};
    std::array<float, kMaxFrameSize> analysisFrequency {};
    std::array<float, kMaxFrameSize> analysisMagnitude {};
    std::array<float, kMaxFrameSize> synthesisFrequency {};
    std::array<float, kMaxFrameSize> synthesisMagnitude {};
    std::int64_t fifoPosition = 0;
};

} // namespace fftconvolver
