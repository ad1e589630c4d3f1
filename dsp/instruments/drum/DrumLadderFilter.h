#pragma once
// The drum voices' four-stage resonant ladder with six output taps, a decaying cutoff envelope
// and a dry/wet mix. A plain value type inside a section's state: the owner sets it up per note,
// updates its coefficients per note or every few samples, and processes it per sample.

#include <cstdint>

namespace Ysk::Z5M {

struct DrumLadderFilter {
    enum Tap : std::int32_t {
        kLowpass24 = 0,
        kLowpass18 = 1,
        kLowpass12 = 2,
        kLowpass6 = 3,
        kBandpass = 4,
        kHighpass = 5,
    };
    static constexpr int kTapCount = 6;
    static constexpr int kStages = 4;
    static constexpr float kInputGain = 0.3166368f;
    static constexpr float kCutoffSpan = 8.0f;
    static constexpr float kCutoffBase = 3.1514f;
    static constexpr float kResonanceScale = 1.06f;
    static constexpr float kMaxG = 0.5f;
    static constexpr float kClip = 2.0f;
    static constexpr float kDither = 1.0e-8f;
    static constexpr float kEnvelopeFloor = 1.0e-8f;

    struct Channel {
        float stage[kStages] = {};
        float previousInput = 0.0f;
        float band = 0.0f;
        float high = 0.0f;
    };

    float inputGain = kInputGain;
    float logOffset = 0.0f;
    float resonanceScale = 0.0f;
    std::int32_t tap = kLowpass24;
    std::uint8_t mono = 1;
    Channel channel[2];
    float envelope = 1.0f;
    float envelopeCoefficient = 0.0f;
    float envelopeDepth = 0.0f;
    float mix = 1.0f;
    float rate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    float logInverseRate = 0.0f;
    float dither = kDither;
    std::uint8_t envelopeRunning = 1;
    float a = 0.0f; // one-pole coefficient of each stage
    float k = 0.0f; // feedback from stage 4

    // Tap 0..5 (others read as 0), sample rate, cutoff 0..1, resonance 0..1, envelope decay 0..1,
    // envelope depth (in log-frequency units) and mix 0..1. Clears the states; the envelope starts at 1.
    void setUp(std::int32_t outputTap, bool isMono, float sampleRate, float cutoff, float resonance,
               float envelopeDecay, float depth, float wetMix);
    // One-pole coefficient and feedback from the envelope's current value.
    void updateCoefficients();

    float processChannel(int ch, float input)
    {
        Channel& c = channel[ch];
        float u = inputGain * input + dither - k * c.stage[3];
        u = u < -kClip ? -kClip : (u > kClip ? kClip : u);
        const float x = u - u * u * u * (1.0f / 12.0f);
        float previous = c.previousInput;
        float current = x;
        for (float& s : c.stage) {
            const float before = s;
            s = s + a * (previous + current - 2.0f * s);
            previous = before;
            current = s;
        }
        c.band = c.stage[3] - c.stage[1];
        c.high = c.stage[0] - x;
        c.previousInput = x;
        const float tapped = tap == kBandpass ? c.band
                             : tap == kHighpass ? c.high
                                                : c.stage[kStages - 1 - tap];
        return input * (1.0f - mix) + tapped * mix;
    }

    // One sample: a mono filter processes the left input only and leaves the right alone.
    void process(float& left, float& right)
    {
        left = processChannel(0, left);
        if (!mono)
            right = processChannel(1, right);
        tickSample();
    }
    float process(float input)
    {
        const float out = processChannel(0, input);
        tickSample();
        return out;
    }

private:
    void tickSample()
    {
        dither = -dither;
        if (envelopeRunning) {
            envelope -= envelopeCoefficient * envelope;
            if (envelope <= kEnvelopeFloor) {
                envelope = kEnvelopeFloor;
                envelopeRunning = 0;
            }
        }
    }
};

} // namespace Ysk::Z5M
