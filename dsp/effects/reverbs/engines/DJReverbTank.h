#pragma once
// The DJ reverb's late-reverb engine: four gliding allpass lines in a feedback network with a
// sum/difference mix, a tilting tone stage and early taps; stereo, pair and mono forms. Held by
// value by DJReverb; setSampleRate runs in its prepare, everything else on its audio thread.

#include "dsp/effects/reverbs/engines/GlidingAllpassChain.h"

#include <cstdint>

namespace Ysk::Z5M {

class DJReverbTank {
public:
    static constexpr int kLines = 4;
    static constexpr float kMinRate = 32000.0f;
    static constexpr float kReferenceRate = 48000.0f;
    static constexpr std::int32_t kGlideSamples = 8000;
    static constexpr std::int32_t kFlushPeriod = 32;
    static constexpr float kFlushBelow = 1e-15f;
    static constexpr float kFeedbackScale = 0.7f;
    static constexpr float kPairFeedback = 1.41f;
    static constexpr float kPairOutput = 1.6f;
    static constexpr float kMonoOutput = 3.2f;
    static constexpr float kLineBases[kLines] = { 3407.0f, 3607.0f, 4603.0f, 5179.0f };

    DJReverbTank();

    // Sizes the lines for max(rate, 32000), empties them and restores the default voicing; the
    // tone filters' states stay.
    void setSampleRate(float rate);
    // Empties the rings and the tone filters and puts every delay on its target (a glide ends).
    void clear();
    void setDensity(float d);
    // A change without `immediate` glides every delay over 8000 samples from where it is.
    void setRoomSize(bool immediate, float size);
    // 0: early taps only; 1: line ends only.
    void setAmbience(float x);
    void setDecayTime(float v);
    void setLowDecayTime(float v);
    void setHighDecayTime(float v);
    // Crossovers as fractions of Nyquist.
    void setLowCrossover(float v);
    void setHighCrossover(float v);

    void processStereo(float& left, float& right);
    // Lines 2 and 3 only, w blending their cross-feed (1: line 2 alone).
    void processPair(float& left, float& right, float w);
    // Line 2 only.
    void processMono(float& left, float& right);

    float getSampleRate() const { return sampleRate; }
    float getRoomSize() const { return roomSize; }
    float getDecay() const { return decay; }
    float getFeedbackDry() const { return feedbackDry; }
    float getFeedbackLow() const { return feedbackLow; }
    float getFeedbackHigh() const { return feedbackHigh; }
    float getTapGain() const { return tapGain; }
    float getEndGain() const { return endGain; }
    const GlidingAllpassChain& line(int k) const { return lines[k]; }

private:
    struct OnePoles {
        float x1[kLines] = {};
        float y1[kLines] = {};
        float a = 0.0f;
        float b = 0.0f;
    };

    void updateTapLengths(bool immediate);
    void updateFeedback();
    static void setCrossover(OnePoles& filter, float v, bool highpass);
    float tone(int c, float x)
    {
        const float low = lowpass.a * lowpass.y1[c] + lowpass.b * (x + lowpass.x1[c]);
        lowpass.x1[c] = x;
        lowpass.y1[c] = low;
        const float high = highpass.a * highpass.y1[c] + highpass.b * (x - highpass.x1[c]);
        highpass.x1[c] = x;
        highpass.y1[c] = high;
        return feedbackDry * x + feedbackLow * low + feedbackHigh * high;
    }
    void flushCheck();

    float sampleRate = 0.0f;
    float density = 1.0f;
    float roomSize = 1.0f;
    float decay = 0.5f;
    float lowTilt = 0.5f;
    float highTilt = 0.5f;
    float feedbackDry = 0.0f, feedbackLow = 0.0f, feedbackHigh = 0.0f;
    float tapGain = 0.0f, endGain = 0.0f;
    std::int32_t flushCountdown = 1;
    GlidingAllpassChain lines[kLines];
    OnePoles lowpass;
    OnePoles highpass;
    float lineOutput[kLines] = {};
};

} // namespace Ysk::Z5M
