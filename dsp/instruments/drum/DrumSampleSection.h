#pragma once
// The drum voice's sample players: one of seven percussion samples with a fade-in, a spike, a
// resonant high-pass or a "Swing" shaper between biquad filters, and a two-stage level decay
// (kept by the voice). A block of mapped values per section (the instrument's) and a per-voice
// state; the audio thread.

#include "dsp/filters/sections/BiquadDF1.h"
#include "dsp/instruments/drum/DrumLadderFilter.h"
#include "dsp/instruments/drum/DrumSampleReader.h"

#include <cstdint>

namespace Ysk::Z5M {

struct DrumSampleBlock {
    enum Clip : std::int32_t { kNormal = 0, kClip = 1, kSwing = 2 };
    // The Swing shaper's offset is held at least this far from 0.
    static constexpr float kMinSwingOffset = 1.0e-6f;

    std::int32_t choice = 0;
    float rateFactor = 1.0f;
    float level = 4.0f;
    float fadeInMs = 0.1f;
    float spike = 1.0f;
    float compensation = 1.0f;
    float spikeCoefficient = 1.0f;
    float holdTime = 0.25f;
    float decay = 1.0f;
    float linearStep = 0.0f;
    float holdDecay = 1.0f;
    float swingOffset = 0.5f;
    float width = 1.0f;
    float highpass = 0.0f;
    float swingHighpassHz = 0.0f;
    float resonance = 0.0f;
    float gain = 1.0f;
    std::int32_t clip = kNormal;
    float swingLowpassHz = 5000.0f;
    std::int32_t slope = 1;
    std::uint8_t linearDecay = 0;
    float swingQ = 10.5f;

    // Maps a row of the section counted from its on row (1 = sample .. 18 = low-pass Q).
    void set(int row, float v, float plain, float sampleRate);
};

// A two-pole (RBJ) or first-order filter stage of the Swing path: one channel of direct form I.
struct DrumBiquad : BiquadDF1<1> {
    // Corners are held between these fractions of the rate; Q is held at or above kMinQ.
    static constexpr float kMinCornerRatio = 1.0e-5f;
    static constexpr float kMaxCornerRatio = 0.49f;
    static constexpr float kMinQ = 1.0e-3f;

    // Each design clears the history.
    void lowpass(float hz, float q, float period);
    void highpass(float hz, float q, float period);
    void firstOrderHighpass(float hz, float period);
    float process(float x) { return BiquadDF1<1>::process(0, x); }

private:
    void use(const BiquadCoefficients<float>& c)
    {
        setCoefficients(c);
        clear();
    }
};

struct DrumSampleState {
    static constexpr float kReadRate = 44100.0f;
    static constexpr float kWidthBelow = 0.01f;
    static constexpr float kSwingDrive = 2.5f;

    DrumSampleBlock block;
    DrumSampleReader reader;
    // Normal and Clip use the two high-pass ladders, Swing its biquads: never both in one note.
    struct SwingStages {
        DrumBiquad low[2], high[2], first[2];
    };
    union Filters {
        Filters() : ladder{} {}
        DrumLadderFilter ladder[2];
        SwingStages swing;
    } filters;
    std::uint8_t filterOn = 0;
    float fadeIn = 0.0f, fadeInStep = 1.0f;
    float spikeValue = 1.0f;
    float outputGain = 0.0f;
    std::uint8_t thirdStage = 0;

    void start(const DrumSampleBlock& b, float period, const std::int16_t* data, std::int32_t frames, bool stereo);
    // One frame at the voice's level `lambda`.
    void tick(float lambda, float& left, float& right);
    bool fadeInComplete() const { return fadeIn >= 1.0f; }

    // The Swing shaper: x' = 2.5x − o, x' / √(1 + (x'/o)²) + o, with o held from 0.
    static float swing(float x, float offset);
};

} // namespace Ysk::Z5M
