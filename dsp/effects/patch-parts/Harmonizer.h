#pragma once
// MIDI-played harmonizer of the patch host: every voice re-synthesises the recent input at the
// pitch of its note by pitch-synchronous overlap of grains, with a period a decimated
// autocorrelation tracker follows; the grains' read speed (the formant) follows the key or is
// shifted on its own. The dry input passes at the Thru level. Voices come from the patch's
// pool. The patch's audio thread; prepare sizes the arrays.

#include "dsp/base/vqDSP.h"
#include "dsp/filters/sections/CrossoverFilter.h"
#include "dsp/blocks/delay/DelayBuffer.h"
#include "dsp/blocks/spectral/PeriodEstimator.h"
#include "dsp/host/Z5VoiceUser.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"

#include <cstdint>

namespace Ysk::Z5M {

class Harmonizer : public vqDSP, public Z5VoiceUser {
public:
    enum Parameter { kThru = 0, kMode, kPoly, kFormant, kKeyFormant, kTest };
    static constexpr int kNumParameters = 6;
    static constexpr float kAnalysisRate = 7200.0f;   // decimated rate the tracker aims at
    static constexpr float kLowestPitch = 95.0f;      // sets the analysis ring's length
    static constexpr int kWindow = 85;
    static constexpr int kMinLag = 3;
    static constexpr int kMinHop = 43;
    static constexpr float kMinConfidence = 0.1f;
    // The newest analysis window is correlated with older samples and measured by its own
    // energy. When it is silence (below this mean square) or much quieter than the whole
    // analysis span (below this share of its mean square: a note that ends), that correlation
    // is no period, and the period holds.
    static constexpr float kSilentMeanSquare = 1e-10f;
    static constexpr float kEndingShare = 0.7f;
    static constexpr float kStartPitch = 1800.0f;     // P starts at sr / 1800
    static constexpr float kVelocityScale = 0.5f / 127.0f;
    static constexpr float kAmplitudeRate = 500.0f;   // × 1/sr per sample
    static constexpr float kEmphasis = 1.35f;
    static constexpr float kEndLevel = 0.0001f;
    static constexpr float kTestToneHz = 4000.0f;
    static constexpr float kTestToneLevel = 0.25f;
    static constexpr float kThruRampRate = 32.0f;
    static constexpr float kSnap = 0.0001f;
    static constexpr int kReleased = 1;

    // The part of a pooled voice block after the header.
    struct Voice {
        std::int32_t note = 0;
        float rate = 0.5f;
        float crossfade = 0.0f;
        std::int32_t aIndex = 0;
        float aFraction = 0.0f;
        std::int32_t bIndex = 0;
        float bFraction = 0.0f;
        std::int32_t nextIndex = 0;
        float nextFraction = 0.0f;
        float velocityTarget = 0.0f;
        float amplitude = 0.0f;
        float amplitudeCoefficient = 0.0f;
        float emphasisLeft = 0.0f;
        float emphasisRight = 0.0f;
    };
    using VoiceState = PooledVoiceState<Voice>;

    Harmonizer(vqDSP_Parent* parent, vqStreamInfo* info);
    ~Harmonizer() override;

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    float getParameter(int index) override;
    // At the voice limit: the quietest voice is released, not cut.
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override;

    float getPeriod() const { return period; }
    float getBend() const { return bend; }
    int getDecimation() const { return decimation; }
    int getAnalysisLength() const { return analysisLength; }
    bool voicesFit() const { return poolFits; }
    // Feeds one stored analysis value's worth of test input (tests drive the tracker).
    void setPeriodForTest(float p) { period = p; }

private:
    void releaseVoice(Z5Voice* voice);
    void releaseNote(int note);
    void startVoice(int note, int velocity, int transpose, float detune);
    void track(float left, float right);
    bool renderVoice(Z5Voice* voice, float** out, std::int64_t offset, std::int64_t frames, float rho);

    DelayBuffer history;
    DelayBuffer analysis;
    CrossoverFilter antiAlias;
    PeriodEstimator detector;
    std::int32_t historyLength = 0;
    std::int32_t writePosition = 0;
    std::int32_t decimation = 1;
    std::int32_t decimationCountdown = 1;
    std::int32_t analysisLength = 0;
    std::int32_t analysisPosition = 0;
    std::int32_t analysisCountdown = 1;
    float period = 0.0f;
    float thruTarget = 0.0f;
    float thruCurrent = 0.0f;
    float thruRamp = 0.0f;
    float formantShift = 0.0f; // natural-log units
    float keyFormantShare = 1.0f;
    float bend = 1.0f;
    float testIncrement = 0.0f;
    float testPhase = 0.0f;
    float sampleRate = 44100.0f;
    bool poolFits = false;
    bool prepared = false;
};

} // namespace Ysk::Z5M
