#pragma once
// A small voice-like instrument of the patch host: each note is a band-limited glottal pulse
// train integrated into a flow, with pitch scoop, vibrato (aftertouch adds depth), jitter, a
// key- and velocity-following brightness low-pass, breath noise with a buzz burst late in each
// cycle, a nose resonance and a body high-pass; polyphonic or a mono legato line. Voices come
// from the patch's pool. The patch's audio thread.

#include "dsp/base/vqDSP.h"
#include "dsp/blocks/notes/NotePriorityList.h"
#include "dsp/host/Z5VoiceUser.h"
#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"

#include <cstdint>

namespace Ysk::Z5M {

class VocalCords : public vqDSP, public Z5VoiceUser {
public:
    enum Parameter {
        kMono = 0, kOctave, kScoop, kJitter, kVibRate, kVibDepth, kVibAT, kBright, kKeyBright, kVelBright,
        kVelLevel, kBreath, kBuzz, kNose, kBody
    };
    static constexpr int kNumParameters = 15;
    // The band-limited impulse: 16 taps at 64 sub-sample phases.
    static constexpr int kImpulsePoints = 1026;
    static constexpr int kTaps = 16;
    static constexpr int kPhases = 64;
    static constexpr int kImpulseCentre = 511;
    static constexpr float kImpulsePeak = 0.9081f;
    static constexpr float kImpulseTapSum = 0.9751f;
    static constexpr int kControlPeriod = 32;
    static constexpr float kMiddleC = 261.62558f;
    static constexpr float kCutRate = 0.01f;
    static constexpr float kEndLevel = 1e-6f;
    static constexpr int kPlaying = 4;
    static constexpr int kPedalHeld = 2;
    static constexpr int kReleased = 1;

    struct Voice {
        std::int32_t note = 0;
        float offset = 0.0f;
        float weight = 0.0f;
        float f0 = 0.0f;
        float s1 = 0.0f;
        float s2 = 0.0f;
        std::int32_t controlCountdown = 1;
        float vibratoPhase = 0.0f;
        float vibratoIncrement = 0.0f;
        float vibratoDepth = 0.0f;
        float jitter = 0.0f;
        float pulseCountdown = 0.0f;
        float ring[kTaps] = {};
        std::int32_t ringIndex = 0;
        float integrator = 0.0f;
        float bright = 0.0f;
        float brightTarget = 0.0f;
        float brightCoefficient = 0.0f;
        float previousBright = 0.0f;
        float breath = 0.0f;
        float buzz = 0.0f;
        float noiseLow = 0.0f;
        float noseGain = 0.0f;
        float noseLow = 0.0f;
        float noseBand = 0.0f;
        float bodyCoefficient = 0.0f;
        float bodyState = 0.0f;
        float envelope = 0.0f;
        float rate = 0.0f;
        float target = 0.0f;
        std::int32_t changeCopy = 0;
    };
    using VoiceState = PooledVoiceState<Voice>;

    VocalCords(vqDSP_Parent* parent, vqStreamInfo* info);
    ~VocalCords() override;

    bool prepare(vqStreamInfo* info) override;
    void process(float** in, float** out, std::int64_t numFrames, std::uint64_t* flags,
                 std::int64_t offset) override;
    bool handleMidi(const std::uint8_t* message) override;
    void setParameter(int index, float value) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    float getParameter(int index) override;
    // At the voice limit the quietest voice releases instead of being cut.
    void removeVoice(Z5Voice* voice, Z5DeclickPair* declick) override;

    static const float* impulseTable();
    float getBend() const { return bend; }
    float getAftertouch() const { return aftertouch; }
    int getHeldNoteCount() const { return held.size(); }
    // The head voice's record (the newest), null without voices; for owners' displays and tests.
    const Voice* headVoice() const { return voices != nullptr ? VoiceState::of(voices) : nullptr; }
    bool voicesFit() const { return poolFits; }

private:
    void startVoice(int note, int velocity);
    void tune(Z5Voice* voice, int note, int velocity);
    void releaseVoice(Z5Voice* voice, bool cut);
    void cutAll();
    bool renderVoice(Z5Voice* voice, float** out, std::int64_t offset, std::int64_t frames);
    float envelopeTarget(float weight) const;

    NotePriorityList held;
    bool mono = false;
    bool sustain = false;
    int octave = 0;
    float inverseRate = 1.0f / 44100.0f;
    float sampleRate = 44100.0f;
    std::int32_t changeCounter = 0;
    float aftertouch = 0.0f;
    float bend = 1.0f;
    float scoop = 1.0f;
    float jitter = 0.0f;
    float vibratoIncrement = 0.0f;
    float vibratoDepth = 0.0f;
    float aftertouchDepth = 0.0f;
    float bright = 1.0f;
    float keyBright = 0.0f;
    float velocityBright = 3.0f;
    float velocityLevel = 0.0f;
    float breath = 0.0f;
    float buzz = 0.0f;
    float noseGain = 0.0f;
    float bodyCoefficient = 0.0f;
    float noiseCoefficient = 0.0f;
    bool poolFits = false;
};

} // namespace Ysk::Z5M
