#pragma once
// A small three-operator FM instrument of the patch host: per voice a carrier whose phase two
// modulators push at integer-plus-fine ratios, the second modulator fading on its own, and an
// amplitude held until the key is released. Voices come from the patch's pool. process and
// handleMidi on the patch's audio thread, without allocation.

#include "dsp/base/vqDSP.h"
#include "dsp/host/Z5VoiceUser.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"

#include <cstdint>

namespace Ysk::Z5M {

class FMSynth : public vqDSP, public Z5VoiceUser {
public:
    enum Parameter {
        kM1Ratio = 0,
        kM1Fine,
        kM1Depth,
        kM1VelSens,
        kM2Ratio,
        kM2Fine,
        kM2Depth,
        kM2VelSens,
    };
    static constexpr int kNumParameters = 8;
    static constexpr int kMaxRatio = 32;
    static constexpr float kReferenceHz = 880.0f; // the increment of key 69 per sample (phase −1..1)
    static constexpr int kReferenceKey = 69;
    static constexpr int kScaleKey = 60;           // modulator levels scale with 2^((n − 60)/12)
    static constexpr float kCurveScale = 0.000062f; // velocity curve (v² − 1) × this − 0.5
    static constexpr float kCurveOffset = 0.5f;
    static constexpr float kModulator2Decay = 0.999f;
    static constexpr float kReleaseDecay = 0.99f;
    static constexpr float kEndAmplitude = 0.000001f;
    // Below this the second modulator's envelope is taken as 0 (no denormal tails).
    static constexpr float kEnvelopeFloor = 1e-20f;

    // The part of a pooled voice block after the header. Phases run over −1..1.
    struct Voice {
        float carrierPhase = 0.0f;
        float baseIncrement = 0.0f;
        float phase1 = 0.0f;
        float increment1 = 0.0f;
        float amount1 = 0.0f;
        float phase2 = 0.0f;
        float increment2 = 0.0f;
        float amount2 = 0.0f;
        std::uint32_t changeCopy = 0;
        float level1 = 0.0f;
        float level2 = 0.0f;
        float envelope2 = 0.0f;
        float decay2 = kModulator2Decay;
        float amplitude = 0.0f;
        float amplitudeDecay = 1.0f;
        std::int32_t note = 0;
    };
    using VoiceState = PooledVoiceState<Voice>;

    FMSynth(vqDSP_Parent* parent, vqStreamInfo* info);
    ~FMSynth() override;

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    float getParameter(int index) override;

    float getRatio1() const { return ratio1; }
    float getRatio2() const { return ratio2; }
    float getDepth1() const { return depth1; }
    float getDepth2() const { return depth2; }
    std::uint32_t getChangeCounter() const { return changeCounter; }
    bool voicesFit() const { return poolFits; }

private:
    void startVoice(int note, int velocity);
    void releaseNote(int note);
    // True when the voice has faded out.
    bool renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames);
    float ratioOf(int coarse, int fine) const;

    std::uint32_t changeCounter = 0;
    float ratio1 = 0.0f;
    float depth1 = 0.0f;
    float ratio2 = 0.0f;
    float depth2 = 0.0f;
    float sampleRate = 44100.0f;
    bool poolFits = false;
};

} // namespace Ysk::Z5M
