#pragma once
// Compressor gain of one stereo sample: windowed RMS detector, attack/release envelope in
// dB and a soft-knee downward or upward law limited by a floor. Plain state; audio thread
// (the static law also serves curve displays on the UI thread).

#include "dsp/base/math/DspMath.h"
#include "dsp/effects/kernels/SeriesDecayCoefficient.h"

#include <algorithm>
#include <cmath>

namespace Vudarar::Dsp {

class SidechainGainComputer {
public:
    static constexpr double kOffset = 1e-25;
    static constexpr float kFloorLevelDb = -150.0f;
    static constexpr float kFloorAmplitude = 3.1622776e-8f;
    static constexpr float kDbPerNeper = Ysk::Z5M::DspMath::kDecibelsPerNeper;
    static constexpr float kNeperPerDb = Ysk::Z5M::DspMath::kNepersPerDecibel;
    // Knee widths below this count as a hard knee.
    static constexpr float kNarrowestKnee = 0.05f;
    static constexpr float kHalf = 0.5f;
    static constexpr float kEmptyMeanSquare = 1e-25f;

    struct Law {
        float threshold = 0.0f;
        float slope = 1.0f;
        float knee = 0.0f;
        float inverseKnee = 1.0f;
        float range = -20.0f;
        bool downward = true;
    };

    // Gain in dB of a steady level `e` in dB; `changes` says whether `e` lies outside the
    // region without change (where the gain is 0 dB and the floor is not applied).
    static float staticGain(const Law& law, float e, bool& changes)
    {
        const float lower = law.threshold - law.knee * kHalf;
        const float upper = law.threshold + law.knee * kHalf;
        float g = 0.0f;
        if (law.downward) {
            if (e < lower) {
                changes = false;
                return 0.0f;
            }
            g = e > upper ? (e - law.threshold) * law.slope + law.threshold - e
                          : (law.slope - 1.0f) * kHalf * law.inverseKnee * (e - lower) * (e - lower);
        } else {
            if (e > upper) {
                changes = false;
                return 0.0f;
            }
            g = e < lower ? (e - law.threshold) * law.slope + law.threshold - e
                          : (law.slope - 1.0f) * -kHalf * law.inverseKnee * (e - upper) * (e - upper);
        }
        changes = true;
        return std::max(law.range, g);
    }

    static float dbToLinear(float db) { return std::exp(db * kNeperPerDb); }

    void setAttack(float ms, float sampleRate) { attack = SeriesDecayCoefficient::forTime(ms, sampleRate); }
    void setRelease(float ms, float sampleRate) { release = SeriesDecayCoefficient::forTime(ms, sampleRate); }
    void setWindow(float ms, float sampleRate) { window = SeriesDecayCoefficient::forTime(ms, sampleRate); }
    void setThreshold(float db) { law.threshold = db; }
    void setSlope(float slope) { law.slope = slope; }
    void setRange(float db) { law.range = db; }
    void setDownward(bool downward) { law.downward = downward; }
    // Widths below the narrowest count as a hard knee.
    void setKnee(float db)
    {
        if (!(db >= kNarrowestKnee)) {
            law.knee = 0.0f;
            law.inverseKnee = 1.0f;
        } else {
            law.knee = db;
            law.inverseKnee = 1.0f / db;
        }
    }
    void setEnvelope(float db) { envelope = db; }
    // The detector as new: the envelope at 0 dB and nothing in the RMS window.
    void reset()
    {
        envelope = 0.0f;
        meanSquare = kEmptyMeanSquare;
        rms = 0.0f;
    }

    // The gain in dB of one sample.
    float computeGain(float left, float right)
    {
        const float x = static_cast<float>(static_cast<double>(left * left + right * right) + kOffset);
        meanSquare = (meanSquare - x) * window + x;
        rms = std::sqrt(meanSquare);
        const float lifted = static_cast<float>(static_cast<double>(rms) + kOffset);
        const float level = lifted < kFloorAmplitude ? kFloorLevelDb : std::log(lifted) * kDbPerNeper;
        envelope = (envelope - level) * (level > envelope ? attack : release) + level;
        bool changes = false;
        return staticGain(law, envelope, changes);
    }

    const Law& getLaw() const { return law; }
    float getAttack() const { return attack; }
    float getRelease() const { return release; }
    float getWindow() const { return window; }
    float getEnvelope() const { return envelope; }
    float getRms() const { return rms; }

private:
    float attack = 0.997735023f;
    float release = 0.999773264f;
    float envelope = 0.0f;
    float window = 0.995464861f;
    float meanSquare = kEmptyMeanSquare;
    float rms = 0.0f;
    Law law;
};

} // namespace Vudarar::Dsp
