#pragma once
// The shared part of every voice of a Z5Synth instrument, kept in a pooled voice block: two
// envelopes, four LFO runners, the modulation routes and the control values a sound source and
// its four-pole filter read. Started, ticked every 32 samples and released by the instrument on
// its audio thread; nothing here allocates.

#include "dsp/blocks/modulation/EnvelopeState.h"
#include "dsp/blocks/modulation/ModMatrix.h"
#include "dsp/blocks/modulation/ModulatorState.h"
#include "dsp/host/Z5MidiEvent.h"

#include <cstdint>

namespace Ysk::Z5M {

class Z5Synth;
class Z5Voice;

// The four-pole low-pass of a voice, one per channel.
struct Z5SynthFilterState {
    float previous = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float s3 = 0.0f;
    float s4 = 0.0f;
    float c = 0.0f;
    float k = 0.0f;
};

struct Z5SynthVoice {
    static constexpr int kPartRoutes = 2;
    static constexpr int kMaxRoutes = kPartRoutes + ModMatrix::kRows;
    // Modes of a route: the kind in the low byte, the multiplying flag above it.
    static constexpr int kModeKindMask = 0xFF;
    enum Kernel { kPlain = 0, kSoftMultiply = 1, kHardMultiply = 2, kMixedMultiply = 3, kQuadraticMultiply = 4 };
    enum State { kStopped = 0, kReleased = 1, kSustained = 2, kSostenuto = 3, kPlaying = 4 };

    // Filter terms.
    static constexpr float kCutoffScale = 0.278f;
    static constexpr float kCutoffSquare = 0.426f;
    static constexpr float kMaxFilterGain = 0.99f;
    static constexpr float kCouplingScale = 0.8f;
    static constexpr float kResonanceCentre = 0.366f;
    static constexpr float kResonanceQuartic = 20.0f;
    static constexpr float kResonanceSquare = 7.0f;
    static constexpr float kResonanceBase = 2.5f;
    static constexpr float kResonanceScale = 1.0576f;
    static constexpr float kFeedbackLimit = 2.0f;
    static constexpr float kCubicDivisor = 12.0f;
    // Equal-power pan: 1 − (2 − √2) × |pan − ½|.
    static constexpr float kPanLaw = 0.585786f;

    Z5Synth* owner = nullptr;
    Z5Voice* header = nullptr;
    std::int32_t note = 0;
    std::int32_t changeCopy = 0;
    std::int32_t settingsCopy = 0;
    std::int32_t controlCountdown = 1;
    std::int32_t delayCountdown = 0;
    ModulatorState lfo[4];
    EnvelopeState filterEnvelope;
    EnvelopeState ampEnvelope;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    float leftIncrement = 0.0f;
    float rightIncrement = 0.0f;
    float pitch = 0.0f;       // after a tick: the phase increment
    float logPitch = 0.0f;    // after a tick: the pitch in log units
    float startLogPitch = 0.0f;
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float amplitude = 0.0f;
    float pan = 0.5f;
    float pitchBase = 0.0f;
    float glideTarget = 0.0f;
    float glideCurrent = 0.0f;
    float velocityCutoff = 0.0f;
    float resonanceOffset = 0.0f;
    float gain = 1.0f;
    float panCentre = 0.5f;
    // Copies of the owner's control values.
    float glideCoefficient = 1.0f;
    float globalPitch = 0.0f;
    float ownerCutoff = 0.0f;
    float ownerResonance = 0.0f;
    float ownerLevel = 0.0f;
    float ownerPan = 0.0f;
    float filterKeytrack = 0.0f;
    float filterDepth = 0.0f;
    std::int32_t routeCount = 0;
    ModRoute routes[kMaxRoutes];
    // Sources.
    float legato = 0.0f;
    float velocity = 0.0f;
    float releaseVelocity = 0.5f;
    float keyPitch = 0.0f;
    float filterEnvelopeOut = 0.0f;
    float ampEnvelopeOut = 0.0f;
    float lfoOut[4] = {};
    float zero = 0.0f;
    float one = 1.0f;
    float random = 0.0f;
    float alternate = 0.0f;
    float gate = 0.0f;
    float polyPressure = 0.0f;
    // Destinations.
    float dummy = 0.0f;
    float delay = 0.0f;
    float busA = 0.0f;
    float busB = 0.0f;
    float lfoRate[2] = {};
    // The cutoff route's target (log units during a tick).
    float logCutoff = 0.0f;

    void start(Z5Voice* voice, const Z5MidiEvent& message, Z5Synth* synth, bool glide);
    // The note's start delay over a block of frames: true while the whole block passes in it
    // (the voice stays silent); otherwise from is the first frame that sounds.
    bool waitsOutDelay(std::int64_t frames, std::int64_t& from);
    void refresh();
    void buildRoutes();
    const float* sourceAddress(int index);
    float* destinationAddress(int index);
    // Operation routes take their times from the owner's matrix.
    void configureRoute(ModRoute& route, float amount, float depth, const float* source, const float* modifier,
                        float* destination, int mode) const;
    void controlTick();
    void legatoTo(const Z5MidiEvent& message, bool glide);
    void release(bool kill, float releaseValue);
    void stopFast();
    void runRoutes();
    // Pan, envelope and amplitude to the two gains; with ramp the gains move there by the next tick.
    void updateGains(bool ramp);

    static void updateFilter(Z5SynthFilterState& f, float omega, float rho);
    static float filterSample(Z5SynthFilterState& f, float x)
    {
        float e = f.s4 - x;
        if (e >= kFeedbackLimit)
            e = kFeedbackLimit;
        else if (e <= -kFeedbackLimit)
            e = -kFeedbackLimit;
        const float u = x - (e - e * e * e / kCubicDivisor) * f.k;
        const float s1 = f.s1 + f.c * (f.previous + u - 2.0f * f.s1);
        f.previous = u;
        const float s2 = f.s2 + f.c * (f.s1 + s1 - 2.0f * f.s2);
        const float s3 = f.s3 + f.c * (f.s2 + s2 - 2.0f * f.s3);
        const float s4 = f.s4 + f.c * (s3 + f.s3 - 2.0f * f.s4);
        f.s1 = s1;
        f.s2 = s2;
        f.s3 = s3;
        f.s4 = s4;
        return s4;
    }

    // The multiplying kernels of the part settings' amplitude routes.
    static void softMultiply(ModRoute& r);
    static void hardMultiply(ModRoute& r);
    static void mixedMultiply(ModRoute& r);
    static void quadraticMultiply(ModRoute& r);
};

} // namespace Ysk::Z5M
