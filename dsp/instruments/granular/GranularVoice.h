#pragma once
// One note of the granular instrument: the grain cloud, noise in three colours, the VA
// oscillator (added or multiplying), the morphing state-variable filter and envelope 1 as the
// amplitude, with a control update every 64 samples for modulation, smoothing and glide.
// Owned by its instrument; audio thread only.

#include "dsp/base/math/DspMath.h"
#include "dsp/instruments/base/template/Z5DaxSynthVoiceBase.h"
#include "dsp/instruments/granular/GrainEngine.h"
#include "dsp/instruments/granular/GranularModulation.h"

#include <cstdint>

namespace Ysk::Z5M::Granular {

class GranularSynth;

class GranularVoice : public Z5DaxSynthVoiceBase, public ModulationTargetHandler {
public:
    static constexpr std::int32_t kControlInterval = 64;
    static constexpr float kReferencePitch = 440.0f;
    static constexpr int kReferenceKey = 69;
    static constexpr float kGlideSpan = 5.0f;           // a glide lasts five glide times
    static constexpr float kFastReleaseSeconds = 0.05f;
    static constexpr float kSmoothingRate = 1000.0f;    // per second, per span
    static constexpr float kLagReach = 0.95f;
    static constexpr float kSnap = 1e-6f;
    static constexpr float kWhiteGain = 0.5f;
    static constexpr float kBrownStep = 0.1f;
    static constexpr float kPinkGain = 0.125f;
    static constexpr float kVaReferenceRate = 44100.0f;
    static constexpr float kVaSmoothing = 0.75f;
    static constexpr float kVaPhaseOffset = 16.0f;
    static constexpr float kVaScale = 3.0462263f;
    static constexpr float kDampingMax = 1.4f;
    static constexpr float kDampingRange = 1.39f;
    static constexpr float kCutoffWarp = 16.0f;

    // A one-pole with its own snap on the distance left, checked apart from the step (not a
    // LinearGlide, whose linear step and snap rule would move the sound).
    struct Smoothed {
        float current = 0.0f;
        float target = 0.0f;
        bool moving = false;
        void setTarget(float t)
        {
            target = t;
            moving = t != current;
        }
        void jump()
        {
            current = target;
            moving = false;
        }
        void step(float c)
        {
            if (moving)
                current += c * (target - current);
        }
        void snap()
        {
            if (moving && current - target < kSnap && target - current < kSnap)
                jump();
        }
    };

    void setOwner(GranularSynth* synth) { owner = synth; }

    void startNote(const Z5MidiEvent& note) override;
    void retrigger(const Z5MidiEvent&) override {}
    void legato(const Z5MidiEvent& note) override { changeNote(note); }
    void changeNote(const Z5MidiEvent& note) override;
    void release(const Z5MidiEvent& noteOff) override;
    void fastRelease() override;
    void kill() override;
    bool render(float* left, float* right, std::int64_t numFrames) override;
    float getLevel() const override { return level; }

    // v(row) + o(row), limited to 0..1.
    float modulated(int row) const;
    float rawModulated(int row) const; // v(row) + o(row), unlimited
    float value(int row) const;
    GranularSynth& synth() const { return *owner; }

    int getNote() const { return noteNumber; }
    float getGlideFactor() const { return glideFactor; }
    float getGlideOffset() const { return glideOffset; }
    std::int32_t getGlideTicks() const { return glideTicks; }
    float getGrainPosition() const { return grainPosition.current; }
    float getFilterDamping() const { return coefficients[3]; }
    const GrainEngine& getGrainEngine() const { return grains; }
    GrainEngine& getGrainEngine() { return grains; }
    GranularEnvelope& getEnvelope(int k) { return envelopes[k]; }
    GranularLfo& getLfo(int k) { return lfos[k]; }
    // Filter mix of a mode value: lowpass, bandpass, highpass.
    static void filterMix(float mode, float& low, float& band, float& high);
    // k1, k2, k3 and the damping of a cutoff (Hz) and resonance at rate.
    static void filterCoefficients(float cutoff, float resonance, float rate, float* out);

    EnvelopeSettings envelopeSettings(int k) const;
    void controlUpdate(bool first);
    void updateTargets();
    void startModulators();
    void updateRandomSources(bool first);

private:
    void takePitch(const Z5MidiEvent& note);
    void startGlide();
    void dropSample();
    void noise(float* out, std::int64_t n);

    GranularSynth* owner = nullptr;
    GrainEngine grains;
    float low[2] = {};
    float high[2] = {};
    float band[2] = {};
    float coefficients[4] = {};
    float vaPhase = 0.0f;
    float vaLast = 0.0f;
    float vaSmoothed = 0.0f;
    float vaSmoothing = kVaSmoothing;
    float vaFeedback = 1.0f;
    float vaShape = 0.0f;
    std::int32_t noiseColour = 0;
    float pink[4] = {0.0f, 0.01f, 0.0f, 0.0f};
    float brown = 0.0f;
    Smoothed cutoff, resonance, filterMode, grainPosition, vaLevel;
    std::int32_t noteNumber = 0;
    float velocity = 0.0f;
    float keyPosition = 0.0f;
    float level = 1.0f;
    GranularEnvelope envelopes[3];
    GranularLfo lfos[2];
    float glideOffset = 0.0f;
    float glideFactor = 1.0f;
    float glideOffsetStep = 0.0f;
    float glideFactorStep = 0.0f;
    std::int32_t glideTicks = -1;
    std::int32_t controlCountdown = 0;
    float frequency = 440.0f;
    bool holdsSample = false;
};

} // namespace Ysk::Z5M::Granular
