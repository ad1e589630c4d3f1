#pragma once
// The state and routines of the two-mode stereo chorus: mono input soft-clipped and low-passed
// into a short line, two taps swung in opposite directions by one rounded-triangle LFO, each tap
// low-passed again. A plain record: the chorus module owns one, synth engines embed their own;
// the owner's audio thread calls prepare and one processing routine per block.

#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

struct JunoChorusCore {
    // Mode numbers: 0 off, 1 chorus I, 2 chorus II, 3 both.
    static constexpr int kModes = 4;
    static constexpr float kRates[kModes] = { 0.0f, 0.513f, 0.863f, 9.75f };            // LFO Hz
    static constexpr float kDepthScales[kModes] = { 1.0f, 1.0f, 1.0f, 0.25f };
    static constexpr float kMinDelaySeconds[kModes] = { 0.0f, 0.00166f, 0.00166f, 0.5f * 0.00166f };
    static constexpr float kMaxDelaySeconds[kModes] = { 0.0f, 0.00535f, 0.00535f, 0.681f * 0.00535f };
    static constexpr float kLineSeconds = 0.00535f;
    static constexpr int kLineGuard = 16;
    static constexpr float kFilterHz = 20000.0f;
    static constexpr float kDelaySmoothingHz = 10.0f; // depth and delay range glide
    static constexpr float kMixSmoothingHz = 100.0f;
    static constexpr float kMakeUpGain = 1.75f;       // at full wet
    static constexpr float kSnapBelow = 0.000001f;
    static constexpr float kDefaultRate = 44100.0f;

    struct OnePole {
        float coefficient = 0.0f;
        float state = 0.0f;
    };
    struct StereoOnePole {
        float coefficient = 0.0f;
        float left = 0.0f;
        float right = 0.0f;
    };

    std::int32_t mode = 0;
    float phase = 0.0f;     // −1 ≤ phase < 1
    float increment = 0.0f; // 2 × rate / sample rate
    float depth = 1.0f;
    float depthTarget = 1.0f;
    float inverseSampleRate = 1.0f / kDefaultRate;
    float sampleRate = kDefaultRate;
    OnePole inputFilter1;
    OnePole inputFilter2;
    StereoOnePole outputFilter1;
    StereoOnePole outputFilter2;
    std::vector<float> line; // its size is the ring size
    std::int32_t writeIndex = 0;
    float mix = 0.5f;
    float mixTarget = 0.5f;
    float active = 1.0f;
    float minDelay = 0.0f; // frames
    float maxDelay = 0.0f;
    float minDelayTarget = 0.0f;
    float maxDelayTarget = 0.0f;

    // Sets mode and active; for a mode other than 0 also the increment, depth and delay targets
    // at the record's sample rate (what an owner does on a mode change).
    void setMode(int newMode);

    // Stores the rates, sets the filters to 20 kHz and clears them, restarts the LFO, takes the
    // mode's values without a glide and sizes and clears the line (allocates only on a new size).
    void prepare(float newSampleRate, float newInverseSampleRate);

    // Chorus of the mono `in` into two outputs; `in` may alias `outL`. With `settle`, glides
    // that have come close to their targets land on them after the frames (an owner that runs
    // on a control grid settles at its ticks only).
    void process(const float* in, float* outL, float* outR, long numFrames, bool settle = true);
    // The same with noise[i] × noiseLevel added to each input frame (noise holds numFrames values).
    void processWithNoise(const float* in, float* outL, float* outR, long numFrames, const std::vector<float>* noise,
                          float noiseLevel, bool settle = true);
    // Chorus of the noise alone, without make-up gain, for silent input; writes nothing in mode 0.
    void processNoiseOnly(float* outL, float* outR, long numFrames, const std::vector<float>* noise, float noiseLevel);

    int lineSize() const { return static_cast<int>(line.size()); }

private:
    void processFrames(const float* in, float* outL, float* outR, long numFrames, const float* noise, float noiseLevel,
                       bool settle);
    // The LFO, the input stages and the write; answers the rounded triangle s.
    float advanceAndWrite(float x);
    // One frame after advanceAndWrite: the two taps through the output filters.
    void readTaps(float s, float& left, float& right);
    float tapAt(float position) const;
    void snapGlides();
};

} // namespace Ysk::Z5M
