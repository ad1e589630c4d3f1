#pragma once
// The library's modulated plate: pre-delay, input filters and diffusers feed a two-branch plate
// tank whose four allpasses are swept by triangle oscillators, read out through fourteen taps;
// granular octave shifters blend in before the tank or also inside its right branch. Driven on
// its owner's audio thread; lines are sized in prepare only.

#include "dsp/base/math/RandomGenerators.h"
#include "dsp/base/Z5Effect.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Ysk::Z5M {

// Base and granular shares of a blend, shown "075/025" (base first).
class vqParameterTypeOctavesMix : public vqParameterTypeFloat {
public:
    vqParameterTypeOctavesMix() : vqParameterTypeFloat(nullptr, "%.2f", 0.0f, 100.0f) {}
    void formatValue(char* out, std::size_t capacity, float v) const override;
    // "base/granular" gives the granular share; a single number is the base share.
    float parseValue(const char* text, float current) const override;
};

class ModReverb : public Z5Effect {
public:
    enum Parameter {
        kPreDelay = 0, kPreLowCut, kPreHighCut, kDiffusion, kDecay, kDampingLowCut, kDampingHighCut, kOctaveMix,
        kOctaveMode, kOctaveFeedback, kModulationSpeed, kModulationAmount, kStereoWidth, kMix, kGrainLength,
        kGrainPitch, kGrainShape, kGrainSkew
    };
    static constexpr int kNumParameters = 18;
    static constexpr int kNumLines = 12;
    static constexpr int kNumTaps = 14;
    static constexpr int kNumGrains = 8;
    static constexpr int kFirstShifterSeed = 1234;
    static constexpr int kSecondShifterSeed = 4321;

    // One grain of a shifter: reads the shifter's line at its pitch under a skewed window.
    struct Grain {
        float position = 0.0f;
        float phase = 0.0f;
        std::int64_t countdown = 0;
        float increment = 0.01f, pitch = 2.0f, skew = 0.5f, shape = 1.7f;
    };

    // Eight overlapping grains reading a 0.75 s line at a pitch ratio; its output recirculates
    // into the line by the feedback given to process.
    class GrainShifter {
    public:
        // Grain starts draw from the shifter's own generator, seeded here; reset restarts it, so
        // two instances alike sound alike and a long block sounds as its pieces.
        explicit GrainShifter(int seed = FastNoise16::kDefaultSeed) : seed(seed) {}
        void setLineLength(std::size_t length);
        void clearLine();
        void reset();
        float process(float x, float feedback);
        void setLength(std::int64_t samples, std::int64_t spread);
        void setPitch(float ratio) { pitch = ratio; }
        void setShape(float value) { shape = value; }
        void setSkew(float value) { skew = value; }

    private:
        void restart(Grain& grain);
        float readStep(Grain& grain);

        std::int64_t write = 0;
        std::int64_t length = 100;
        float increment = 0.01f, pitch = 2.0f, skew = 0.5f, shape = 1.7f;
        std::int64_t spread = 0;
        std::vector<float> line;
        std::array<Grain, kNumGrains> grains {};
        int seed;
        FastNoise16 random;
    };

    static const vqParameterTypeOctavesMix* typeOctavesMix();
    static const vqParameterTypeString* typeOctaveModes();
    static const vqParameterTypeFloat* typePreDelay();
    static const vqParameterTypeSquared* typeModulationSpeed();
    static const vqParameterTypeFloat* typeGrainLength();
    static const vqParameterTypeInt* typeGrainPitch();
    // g = 0.1 + 0.899 D (2 − D).
    static float decayGain(float decay) { return 0.1f + 0.899f * decay * (2.0f - decay); }

    ModReverb(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;

    // Lengths of the twelve lines in table order (input allpasses, then left and right tank).
    std::array<std::int32_t, kNumLines> getLineLengths() const;
    std::int32_t getPreDelaySamples() const { return preDelay; }
    // The rate the tank allpasses are swept at, in hertz.
    float getSweepRate() const { return sweepRate; }

private:
    struct Line {
        std::vector<float> data;
        std::int32_t index = 0;
        std::int32_t length = 0;
        float modulated = 0.0f;
        void size(std::int32_t samples);
        void clear() { std::fill(data.begin(), data.end(), 0.0f); }
        float behind(std::int32_t samples) const
        {
            std::int32_t at = index - samples;
            if (at < 0)
                at += length;
            return data[static_cast<std::size_t>(at)];
        }
        float behindInterpolated(float samples) const;
        void push(float value)
        {
            data[static_cast<std::size_t>(index)] = value;
            if (++index >= length)
                index = 0;
        }
    };
    enum LineIndex {
        kIn1 = 0, kIn2, kIn3, kIn4, kLeftAp1, kLeftDelay1, kLeftAp2, kLeftDelay2, kRightAp1, kRightDelay1, kRightAp2,
        kRightDelay2
    };
    struct Tap {
        LineIndex line;
        std::int32_t offset;
        float sign;
    };
    void clear();
    float tank(float input, LineIndex ap1, LineIndex delay1, LineIndex ap2, LineIndex delay2, float& hi, float& lo,
               float g);

    bool glidePending = false;
    float mixTarget = 0.15f, mix = 0.15f, modulationTarget = 0.0f, modulation = 0.0f;
    float inputDiffusion1 = 0.76f, inputDiffusion2 = 0.666f, decayDiffusion1 = 0.707f, decayDiffusion2 = 0.571f;
    std::vector<float> preLine;
    std::int32_t preIndex = 0;
    std::int32_t preDelay = 1;
    float preHigh = 0.0f, preLow = 0.0f, preHighCoef = 1.0f, preLowCoef = 0.0f;
    std::array<Line, kNumLines> lines;
    float leftHigh = 0.0f, leftLow = 0.0f, rightHigh = 0.0f, rightLow = 0.0f;
    float dampingLowCoef = 0.0f, dampingHighCoef = 1.0f;
    GrainShifter shifters[2] = { GrainShifter(kFirstShifterSeed), GrainShifter(kSecondShifterSeed) };
    // The tank's four sweeps start (and start again at each prepare, with the grain shifters) spread
    // over the cycle: a reverb cleared on falling asleep wakes as a fresh one.
    static constexpr float kInitialOscillatorPhase[4] = { 0.0f, 0.71f, 0.32f, 0.9f };
    float oscillatorPhase[4] = { kInitialOscillatorPhase[0], kInitialOscillatorPhase[1], kInitialOscillatorPhase[2],
                                 kInitialOscillatorPhase[3] };
    float oscillatorIncrement[4] = {};
    float sweepRate = 0.0f;
    std::array<Tap, kNumTaps> taps {};
};

} // namespace Ysk::Z5M
