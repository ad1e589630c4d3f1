#pragma once
// The plate reverb both plate modules share: pre-delay, pre-filter, four input diffusers and a
// modulated two-half figure-of-eight tank read at fourteen taps, with an optional octave
// shifter at the tank input or inside it. Driven like any vqDSP on its owner's audio thread;
// buffers are sized in prepare only.

#include "dsp/base/Z5Effect.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/effects/reverbs/OctaveShifter.h"

#include <cstdint>

namespace Ysk::Z5M {

class PlateReverbCore : public Z5Effect {
public:
    // The indices every plate shares.
    enum SharedParameter { kPreDelay = 0, kPreLowCut, kPreHighCut, kDiffusion, kDecay, kDampingLowCut, kDampingHighCut };
    static constexpr float kReferenceRate = 29761.0f;
    static constexpr float kPreDelaySeconds = 0.25f;
    static constexpr float kOctaveSeconds = 0.75f;
    static constexpr int kTaps = 7;

    // Pre-delay: linear 0..250 ms, the delay the module applies.
    static const vqParameterTypeFloat* typePreDelay();
    // Modulation speed: 0.01 + 9.99 v² Hz.
    static const vqParameterTypeSquared* typeModulationSpeed();

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags, std::int64_t offset) override;
    // The tank's sweeps and the octave shifter's heads move on; the tank rests.
    void advanceSilent(std::int64_t numFrames) override;

    // Sizes in samples at the prepared rate, for tests: the input diffusers 0..3, the tank lines
    // (left allpass A, delay, allpass B, delay; right allpass C, delay, allpass D, delay) 4..11.
    std::int32_t getLineSize(int line) const { return lines[line].buffer.length; }
    std::int32_t getPreDelaySize() const { return preDelay.buffer.length; }
    std::int32_t getPreDelayLength() const { return preDelayLength; }
    std::int32_t getOctaveSize() const { return octave.getSize(); }
    std::int32_t getLeftTap(int k) const { return leftTaps[k]; }
    float getDiffusionGain(int k) const { return diffusionGains[k]; }
    // The tank gain of the Decay setting.
    float getDecayGain() const;
    float getWetGain() const { return wetGain; }

protected:
    // Where the optional parameters sit; octave indices are −1 in a plate without octaves.
    struct Layout {
        int octaveMix;
        int octaveMode;
        int octaveFeedback;
        int modulationSpeed;
        int modulationAmount;
        int stereoWidth;
        int mix;
        float widthSlope; // k = 1 − widthSlope × StereoWidth
    };

    PlateReverbCore(vqDSP_Parent* parent, vqStreamInfo* info, const Layout& layout, float wetGain);

    float wetGain;

private:
    struct Line {
        DelayBuffer buffer;
        std::int32_t index = 0;
        void resize(std::int32_t size);
    };

    void processPiece(float** in, float** out, std::int64_t n, std::int64_t offset);

    const Layout layout;
    bool smoothing = false;
    float mixTarget = 0.0f, mixNow = 0.0f;
    float modTarget = 0.0f, modNow = 0.0f;
    float diffusionGains[4] = {};
    Line preDelay;
    std::int32_t preDelayLength = 1;
    float preLow = 0.0f, preHigh = 0.0f, preLowCoefficient = 0.0f, preHighCoefficient = 1.0f;
    Line lines[12];
    float dampLow[2] = {}, dampHigh[2] = {};
    float dampLowCoefficient[2] = {}, dampHighCoefficient[2] = { 1.0f, 1.0f };
    OctaveShifter octave;
    float lfoPhase[4] = { 0.0f, 0.71f, 0.32f, 0.9f };
    float lfoIncrement[4] = {};
    std::int32_t leftTaps[kTaps] = {};
    std::int32_t rightTaps[kTaps] = {};
    std::int64_t preparedBlock = 0;
};

} // namespace Ysk::Z5M
