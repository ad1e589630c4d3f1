#pragma once
// Filter records built from the zero-delay-feedback one-pole: the one-pole, a state-variable
// filter, a dual low-/high-pass pair, a one-pole with ladder taps and a diode ladder. Embedded
// by value in effects and synth voices; set and run on the owner's audio thread.

namespace Ysk::Z5M {

// g = tan(π f / sampleRate), G = g / (1 + g).
struct ZdfOnePole {
    static constexpr int kOutputs = 16;

    // lp, hp, ap (lp − hp) and fb (hp × G + lp) lead the block.
    float outputs[kOutputs] = {};
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f;
    float cutoff = 0.0f;
    float s = 0.0f;
    float G = 0.0f;

    float lp() const { return outputs[0]; }
    float hp() const { return outputs[1]; }
    float ap() const { return outputs[2]; }
    float fb() const { return outputs[3]; }

    bool prepare(float rate);
    void setState(float v) { s = v; }
    void setCutoff(float f);
    void update();
    float process(float x)
    {
        const float v = (x - s) * G;
        const float low = s + v;
        const float high = x - low;
        outputs[0] = low;
        outputs[1] = high;
        outputs[2] = low - high;
        outputs[3] = high * G + low;
        s = low + v;
        return low;
    }
};

// Resonance 1..2 maps to Q 0.707..25; f in Hz.
struct ZdfStateVariable {
    static constexpr int kOutputs = 16;
    static constexpr float kQSpan = 24.293f;
    static constexpr float kMinQ = 0.707f;
    // Above this Q the damping term is dropped from the feedback (a0 = g).
    static constexpr float kSelfOscillationQ = 24.9f;

    // lp, hp, bp, notch and peak lead the block.
    float outputs[kOutputs] = {};
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f;
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float Q = kMinQ;
    float s1 = 0.0f, s2 = 0.0f;
    float g = 0.0f, a0 = 0.0f, k = 0.0f, h = 0.0f;

    float lp() const { return outputs[0]; }
    float hp() const { return outputs[1]; }
    float bp() const { return outputs[2]; }
    float notch() const { return outputs[3]; }
    float peak() const { return outputs[4]; }

    bool prepare(float rate);
    void setParameters(float f, float res);
    void update();
    float process(float x)
    {
        const float high = (x - a0 * s1 - s2) * h;
        const float band = g * high + s1;
        const float low = g * band + s2;
        outputs[0] = low;
        outputs[1] = high;
        outputs[2] = band;
        outputs[3] = high + low;
        outputs[4] = s1 * k + low;
        s1 = band + g * high;
        s2 = low + g * band;
        return low;
    }
};

// Low-pass and high-pass versions of a Korg35-style filter computed together; f is
// normalised to the sample rate, resonance 0..1.
struct Korg35Pair {
    static constexpr float kMinK = 0.707f;
    static constexpr float kKSpan = 1.283f;

    struct Stage {
        ZdfOnePole pole;
        float beta = 0.0f;
    };

    float lowpass = 0.0f;
    float lowpassFeedback = 0.0f;
    float highpass = 0.0f;
    Stage a, b, c, d, e, f;
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f;
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float K = kMinK;
    float G = 0.0f;
    float alpha0 = 1.0f;
    float g = 0.0f;

    bool prepare(float rate);
    void setInitialStates(float v);
    void setParameters(float normalisedFrequency, float res);
    void update();
    void process(float x);
};

// One-pole stage with the taps a diode ladder feeds back through.
struct LadderOnePole {
    float a0 = 1.0f;
    float alpha = 0.0f;
    float beta = 0.0f;
    float gamma = 1.0f;
    float delta = 0.0f;
    float epsilon = 0.0f;
    float lp = 0.0f, hp = 0.0f, fb = 0.0f;
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f;
    float cutoff = 0.0f;
    float s = 0.0f;
    float F = 0.0f;

    bool prepare(float rate);
    void setCutoff(float f);
    void update();
    float feedbackOutput() const { return beta * (s + F * delta); }
    float process(float x)
    {
        const float w = x * gamma + F + epsilon * feedbackOutput();
        const float v = (a0 * w - s) * alpha;
        lp = s + v;
        s = v + lp;
        hp = w - lp;
        fb = hp * alpha + lp;
        return lp;
    }
};

// Four-stage diode ladder, resonance 1..2 (values outside act as the nearest end); f in Hz.
struct DiodeLadder {
    static constexpr int kStages = 4;
    static constexpr float kResonanceSpan = 17.0f;
    static constexpr float kMinResonance = 1.0f;
    static constexpr float kMaxResonance = 2.0f;

    float output = 0.0f;
    float lowpassOutput = 0.0f; // stage 4 of the first chain
    LadderOnePole first[kStages];
    LadderOnePole second[kStages];
    float sampleRate = 44100.0f;
    float halfPeriod = 0.5f / 44100.0f;
    float cutoff = 0.0f;
    float resonance = 0.0f;
    float alpha0 = 1.0f;
    float gammaAll = 0.0f;
    float gamma3 = 0.0f, gamma2 = 0.0f, g4 = 0.0f, weight4 = 1.0f;
    float boost = 0.0f;
    float gainCompensation = 1.0f;
    float K = 0.0f;

    bool prepare(float rate);
    void setParameters(float f, float res);
    void update();
    float process(float x);
};

} // namespace Ysk::Z5M
