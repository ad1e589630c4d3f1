#pragma once
// The patch host's seven-saw instrument: each voice of the Z5Synth engine plays seven detuned
// band-limited oscillators that morph from a saw to a square, with a square an octave down mixed
// in, through the voice's four-pole filter. "Detune" (also a modulation destination) spreads the
// six side oscillators around the master, "Shape" morphs, "Sub" mixes the octave below.
// Parameters and state on the owner's thread; process and handleMidi on the audio thread,
// without allocation.

#include "dsp/instruments/base/voice-managed/PooledVoiceState.h"
#include "dsp/instruments/superanalog/SevenSawOscillator.h"
#include "dsp/instruments/z5synth/Z5Synth.h"

#include <cstdint>

namespace Ysk::Z5M {

class SuperAnalog : public Z5Synth {
public:
    enum Parameter { kDetune = 0, kShape, kSub };
    static constexpr int kOwnVisible = 3;
    static constexpr int kOwnTotal = 4;
    static constexpr int kPlaceholder = kOwnVisible + kBlockCount; // 195
    static constexpr int kNumParameters = kPlaceholder + 1;
    // Key 60's master frequency; the note sounds an octave below it.
    static constexpr float kPitchReference = 523.25116f;
    static constexpr float kOutputScale = 0.5f;

    struct Voice {
        Z5SynthVoice synth;
        float detuneCopy = 0.0f;
        float detune = 0.0f; // the "Detune" destination
        float increment = 0.0f;
        SevenSawOscillator oscillator;
        Z5SynthFilterState filter;
    };
    using VoiceState = PooledVoiceState<Voice>;

    SuperAnalog(vqDSP_Parent* parent, vqStreamInfo* info);
    ~SuperAnalog() override;

    bool prepare(vqStreamInfo* info) override;
    void setParameter(int index, float value) override;
    float* getSubclassDestination(Z5Voice* voice, int index) override;
    void startVoice(const Z5MidiEvent& note, bool glide) override;
    Z5SynthVoice* synthVoiceOf(Z5Voice* voice) override { return &VoiceState::of(voice)->synth; }

    float getDetune() const { return detune; }
    float getShape() const { return shape; }
    float getSub() const { return sub; }
    bool voicesFit() const { return poolFits; }

private:
    bool renderVoice(Z5Voice* voice, float* left, float* right, std::int64_t frames) override;

    float detune = 0.5f;
    float shape = 0.0f;
    float sub = 0.0f;
    float pitchBase = 0.0f;
};

} // namespace Ysk::Z5M
