#pragma once
// The sound of one SH101 voice: oscillators and noise into the oversampled filter, through a VCA
// driven by the envelope or the declicked gate, with glide, LFO pitch and width modulation and
// smoothed filter controls. The engine's voice wraps it and hands it the engine's settings once
// per block (Sh101VoiceControls). Plain value type, audio thread only, nothing allocates.

#include "dsp/instruments/sh101/Sh101Envelope.h"
#include "dsp/instruments/sh101/Sh101Filter.h"
#include "dsp/instruments/sh101/Sh101GateVca.h"
#include "dsp/instruments/sh101/Sh101Oscillators.h"

#include <cstdint>

namespace Ysk::Z5M::SH101 {

// The engine's values a voice reads; the engine keeps them current.
struct Sh101VoiceControls {
    enum PortamentoMode : std::int32_t { kPortamentoAll = 0, kPortamentoLegato = 1, kPortamentoOff = 2 };

    float sampleRate = 44100.0f;
    float pitchFactor = 1.0f / 44100.0f; // bend ratio / sample rate
    float rangeMultiplier = 1.0f;
    float transposeRatio = 1.0f;
    float transposeSemitones = 0.0f;
    float bendSemitones = 0.0f;
    Sh101Oscillators::Mix mix;
    float noiseLevel = 0.0f;
    float manualWidth = 0.0f;
    float lfoWidthDepth = 0.0f;
    float envelopeWidthDepth = 0.0f;
    float lfoPitchDepth = 0.0f;
    float filterEnvelopeDepth = 0.0f;
    float filterModAmount = 0.0f; // "VcfModAmount"
    float keyboardAmount = 0.0f;  // "VcfKeyboardAmount"
    float cutoffControl = 1.0f;
    float resonanceControl = 0.0f;
    float envelopeWeight = 1.0f;
    float gateWeight = 0.0f;
    bool lfoTrigger = false; // trigger mode "Lfo": the voice ends only once its key is up too
    std::int32_t portamentoMode = kPortamentoOff;
    float portamentoSeconds = 0.0f;
    float attackSeconds = 0.0f;
    float decaySeconds = 0.0f;
    float sustainLevel = 1.0f;
    float releaseSeconds = 0.0f;
    // The note the next one glides from (0 Hz: none); a sounding voice keeps it current.
    float lastFrequency = 0.0f;
    float lastNote = 0.0f;
    std::int32_t lastNoteNumber = -1;
};

class Sh101VoiceCore {
public:
    static constexpr float kReferencePitch = 440.0f;
    static constexpr int kReferenceNote = 69;
    static constexpr float kRandomPhaseSpan = 0.8f;
    static constexpr int kControlInterval = 64;
    static constexpr int kLanes = 4;
    static constexpr float kSnapDistance = 0.000001f;
    static constexpr float kRateFloor = 0.01f;
    static constexpr float kRateScale = 0.990099f;
    static constexpr float kSmoothingPerSecond = 1000.0f;
    static constexpr float kPulseCentre = 0.5f;
    static constexpr float kPulseSpan = 0.4603f;
    static constexpr float kFilterModScale = 0.3f;
    // Key tracking: the cutoff control of the note an octave below; the cutoff curve spans
    // this many semitones from 10 to 20000 Hz.
    static constexpr float kKeyTrackOffset = 3.4868164f + 12.0f;
    static constexpr float kCutoffSpanSemitones = 131.58942f;
    static constexpr float kFastReleaseSeconds = 0.05f;

    static float frequencyOf(float note);
    static float cutoffHz(float control);

    // A full start: pitch, glide by the held-key rule, phases from random in [0, 1), envelope
    // from 0, gate rise from 0 and a cleared filter.
    void start(std::int32_t note, std::int32_t keyOffset, int heldKeys, float random, Sh101VoiceControls& c);
    // A new pitch on a sounding voice; glides whenever there is a previous pitch and the
    // portamento mode is All or Legato.
    void changePitch(std::int32_t note, std::int32_t keyOffset, Sh101VoiceControls& c);
    void retrigger(const Sh101VoiceControls& c); // envelope times, re-attack, gate rise
    void release(const Sh101VoiceControls& c);
    void fastRelease(const Sh101VoiceControls& c);

    // Adds n samples to left and right (envelope scratch of n, LFO and noise buffers of n);
    // false once the voice has ended.
    bool render(float* left, float* right, int n, float* envelopeBuffer, const float* lfo, const float* noise,
                Sh101VoiceControls& c);

    bool keyDown = false;
    bool sustained = false;
    std::int32_t note = 0;
    float frequency = 0.0f;
    float glideOffset = 0.0f;
    float glideRatio = 1.0f;
    float glideOffsetStep = 0.0f;
    float glideRatioStep = 0.0f;
    std::int32_t glideSamples = -1;
    float level = 0.0f;
    float lastOutput = 0.0f;
    Sh101Oscillators oscillators;
    Sh101Filter filter;
    Sh101Envelope envelope;
    Sh101GateVca gate;

private:
    void setPitch(std::int32_t newNote, std::int32_t keyOffset, bool glide, Sh101VoiceControls& c);
    void readControls(const Sh101VoiceControls& c);

    std::int32_t controlCounter = 1;
    float smoothed[kLanes] = {};
    float targets[kLanes] = {};
    float rates[kLanes] = {};
    bool smoothing = false;
};

} // namespace Ysk::Z5M::SH101
