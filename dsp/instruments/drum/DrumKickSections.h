#pragma once
// The drum voice's two kick engines. The Kick: a table sine sweeping from a start frequency down
// to its base, with frequency-dependent attack and punch, a noise-modulated rumble, two harmonics,
// a polynomial distortion and a fade of the start. The K9: a table sine mixed with a saturated
// triangle, an attack phase, a filtered noise-and-pulse click, post-saturation, a hold that can
// last until note-off and glide between held notes, in four variants. Each has a block of mapped
// values (held by the instrument, written when a parameter changes) and a per-voice state
// started per note and advanced per sample. Plain value types; the audio thread.

#include "dsp/instruments/drum/BandLimitedOscillator.h"
#include "dsp/instruments/drum/DrumLadderFilter.h"
#include "dsp/instruments/drum/DrumPitchSweep.h"
#include "dsp/instruments/drum/DrumSampleReader.h"
#include "dsp/instruments/drum/DrumShapers.h"

#include <cstdint>

namespace Ysk::Z5M {

// The decay and smoothing laws the sections share: D(x, k) = exp(−k e^(5.5 − 5.5x) / sr) and
// C(y) = 1 − exp(−e^(8.16 − 9.21y) / sr).
namespace DrumCurves {
float decay(float x, float k, float sampleRate);
float smoothing(float y, float sampleRate);
// The K9's and Kick's pitch-speed coefficient for a knob v and a speed exponent e.
float pitchSpeed(float v, float exponent, float sampleRate);
// Wraps a phase in cycles into [0, 1), whatever its size (non-finite phases read as 0).
inline float wrapPhase(float p);
} // namespace DrumCurves

struct DrumKickBlock {
    float level = 0.49f;
    float baseFrequency = 45.0f;
    float startFrequency = 14000.0f;
    float click = 0.0f;
    float speed = 0.0f;
    float exponent = 2.0f;
    float attackLevel = 0.36f;
    float punchLevel = 0.49f;
    float rumble = 0.0f;
    float rumbleFadeInMs = 0.0f;
    std::uint8_t alternativeDistortion = 0;
    float drive = 0.0f;
    float harmonic2 = 0.0f;
    float harmonic3 = 0.0f;
    std::uint8_t harmonicTrack = 0;
    float harmonicDecay = 1.0f;
    float startFadeMs = 0.0f;
    float holdTime = 0.125f;
    float decay = 1.0f;

    // Maps a Kick row (18..44) at value v; `plain` is the row's plain value.
    void set(int index, float v, float plain, float sampleRate, float pitchSpeedValue);
};

struct DrumKickState {
    static constexpr float kRumbleRate = 12.553506f;
    static constexpr float kDriveRate = 2.691235f;
    static constexpr float kRumbleKnee = 100.0f;
    static constexpr float kHoldRatio = 1.5f;

    DrumKickBlock block;
    float phase[3] = {};
    DrumPitchedSampleReader noise;
    DrumPitchSweep sweep;
    DrumFrequencyShaper shaper;
    float samplePeriod = 1.0f / 44100.0f;
    float target = 45.0f; // Hz, the pitched base frequency
    float rumbleEnvelope = 1.0f, rumbleMultiplier = 1.0f;
    float fadeIn = 1.0f, fadeInStep = 0.0f;
    float harmonic2 = 0.0f, harmonic3 = 0.0f;
    float drive = 0.0f, driveMultiplier = 1.0f;
    float increment2 = 0.0f, increment3 = 0.0f;
    float startFade = 0.0f, startFadeStep = 0.0f;

    void start(const DrumKickBlock& b, float period, float pitchFactor, const std::int16_t* noiseData,
               std::int32_t noiseFrames, bool noiseStereo);
    float tick();
};

struct DrumK9Block {
    float level = 0.49f;
    float bodyLevel = 0.49f;
    float baseFrequency = 45.0f;
    float startFrequency = 14000.0f;
    float speed = 0.0f;
    float exponent = 2.0f;
    float attackLevel = 0.36f;
    float punchLevel = 0.49f;
    float saturation = 1.0f;
    float saturationKnee = 0.5f;
    float noiseCutoff = 0.5f;
    float noiseResonance = 0.2f;
    float noiseLevel = 1.0f;
    float pulseLevel = 2.0f;
    float pulseDecay = 1.0f;
    float attackTime = 0.002f;
    float noiseDecay = 1.0f;
    float alpha = 1.0f;
    float alphaDecay = 1.0f;
    float startPhase = 0.0f;
    float postGain = 1.0f;
    float postKnee = 0.1f;
    float makeUp = 1.0f;
    float imbalance = 1.0f;
    std::uint8_t mode90 = 0;
    std::uint8_t is808 = 1;
    std::uint8_t is909 = 0;
    float attackFromStart = 0.0f;
    float holdTime = 0.125f;
    std::uint8_t holdUntilRelease = 0;
    float decay = 1.0f;

    // Maps a K9 row (255..281) at value v; `plain` is the row's plain value.
    void set(int index, float v, float plain, float sampleRate, float pitchSpeedValue);
};

struct DrumK9State {
    static constexpr float kHoldUntilReleaseAbove = 0.99f;
    static constexpr float kNoiseFloor = 1.0e-10f;
    static constexpr float kNoiseReadRate = 44100.0f;
    static constexpr float kNoiseGain = 4.0f;
    static constexpr float kMinNormaliser = 0.05f;
    // The K9 noise reads at most this many frames of its band.
    static constexpr std::int32_t kK9NoiseFramesCap = 88200;

    DrumK9Block block;
    BandLimitedOscillator triangle;
    DrumSoftClipper saturatorA;
    DrumSoftClipper saturatorB;
    DrumLadderFilter filter;
    DrumSampleReader noise;
    DrumPitchSweep sweep;
    DrumFrequencyShaper shaper;
    float samplePeriod = 1.0f / 44100.0f;
    float tablePhase = 0.0f;
    float glideCurrent = 45.0f, glideTarget = 45.0f, glideCoefficient = 1.0f;
    float time = 0.0f;
    float frequency = 45.0f;
    float noiseEnvelope = 0.0f, pulseEnvelope = 0.0f, alphaEnvelope = 1.0f;
    float normaliser = 1.0f;
    std::uint8_t firstHalfDone = 0;
    float attackGain = 0.0f;
    float finalGain = 1.0f;
    float highBoost = 1.0f;

    void start(const DrumK9Block& b, float period, float pitchFactor, const std::int16_t* noiseData,
               std::int32_t noiseFrames, bool noiseStereo);
    // Glides the body to the pitch factor with the coefficient (per sample).
    void glideTo(float pitchFactor, float coefficient);
    float tick();

    // The attack ramp at r (0..1) of the attack: "808" 1 − (1 − r)^4, "909" 1 − r, otherwise the
    // mean of 1 − (1 − r)^2 and 1 − (1 − r)^3.
    static float attackRamp(float r, bool is808, bool is909);
};

inline float DrumCurves::wrapPhase(float p)
{
    if (!(p > -1.0e9f && p < 1.0e9f))
        return 0.0f;
    const float w = p - static_cast<float>(static_cast<long long>(p));
    return w < 0.0f ? w + 1.0f : (w >= 1.0f ? 0.0f : w);
}

} // namespace Ysk::Z5M
