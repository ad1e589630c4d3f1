#pragma once
// The smallest complete template instrument: 64 voices of one smooth cubic oscillator at a
// constant level that fade out linearly once released, with volume, polyphony and
// repeated-note parameters. Created by the patch host's part factory; threads as Z5DaxSynthBase.

#include "dsp/instruments/base/template/Z5DaxSynth.h"

#include <array>

namespace Ysk::Z5M {

class Z5DaxSynthDemo : public Z5DaxSynth<64, 0> {
public:
    static constexpr std::int32_t kVoiceTag = 100;
    static constexpr int kParameterCount = 3;
    enum Parameter { kOutputVolume = 0, kPolyphony = 1, kRepeatedNotes = 2 };
    static constexpr float kReferencePitch = 440.0f;
    static constexpr int kReferenceKey = 69;
    static constexpr float kBendSemitones = 2.0f;
    // Level lost per second by a released voice, and by a stolen one.
    static constexpr float kReleaseRate = 1.0f;
    static constexpr float kFastReleaseRate = 100.0f;
    // 6√3 scales the cubic's extremes ±√3/36 to ±0.5.
    static constexpr float kWaveScale = 10.3923f;

    class Voice : public Z5DaxSynthVoiceBase {
    public:
        void startNote(const Z5MidiEvent& note) override;
        void retrigger(const Z5MidiEvent& note) override;
        void legato(const Z5MidiEvent& note) override { retrigger(note); }
        void changeNote(const Z5MidiEvent& note) override;
        void release(const Z5MidiEvent& noteOff) override;
        void fastRelease() override;
        bool render(float* left, float* right, std::int64_t numFrames) override;
        float getLevel() const override { return level; }

        float getPhaseIncrement() const { return phaseIncrement; }

    private:
        friend class Z5DaxSynthDemo;
        float incrementFor(const Z5MidiEvent& note) const;

        Z5DaxSynthDemo* owner = nullptr;
        float phase = 0.0f;
        float phaseIncrement = 0.0f;
        float level = 1.0f;
        float slope = 0.0f;
    };

    Z5DaxSynthDemo(vqDSP_Parent* parent, vqStreamInfo* info);

    bool prepare(vqStreamInfo* info) override;
    const vqParameterInfo* getParameterInfo(int index) override;
    void applyParameter(int index, float value) override;
    void controller(const Z5MidiEvent& message) override {}
    void pitchBend(const Z5MidiEvent& message) override;

    float getBendFactor() const { return bendFactor; }
    const Voice& getDemoVoice(int i) const { return voices[static_cast<std::size_t>(i)]; }

private:
    void applyDeclaredRows();

    float bendFactor = 1.0f;
    std::array<Voice, kVoices> voices;
    vqParameterInfo table[kParameterCount];
};

} // namespace Ysk::Z5M
