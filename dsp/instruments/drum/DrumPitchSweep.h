#pragma once
// The kick voices' pitch laws: a frequency falling towards its target at a speed that grows with
// the distance (computed with fast base-2 logarithm and power), and the frequency-dependent
// attack and punch gain. Plain value types advanced per sample on the audio thread.

#include "dsp/base/math/FastMath.h"

namespace Ysk::Z5M {

struct DrumPitchSweep {
    static constexpr float kMinExponent = 1.0f;
    static constexpr float kMaxExponent = 2.0f;

    float frequency = 0.0f;
    float target = 0.0f;
    float speed = 0.0f;
    float exponent = 1.0f;

    // Start frequency, target, speed coefficient (0..1) and speed exponent (held to 1..2).
    void start(float from, float to, float speedCoefficient, float speedExponent)
    {
        frequency = from;
        target = to;
        speed = speedCoefficient;
        exponent = speedExponent < kMinExponent ? kMinExponent
                   : speedExponent > kMaxExponent ? kMaxExponent
                                                  : speedExponent;
    }

    float tick()
    {
        if (frequency > target) {
            const float step = speed * FastMath::exp2(exponent * FastMath::log2(frequency - target));
            const float next = frequency - step;
            frequency = next > target ? next : target;
        }
        return frequency;
    }
};

// The attack and punch gain from the current frequency; ends (gain 1) once the frequency falls
// below the punch band.
struct DrumFrequencyShaper {
    static constexpr float kAttackCorner = 375.0f;
    static constexpr float kPunchLow = 60.0f;
    static constexpr float kPunchRise = 40.0f;
    static constexpr float kPunchHigh = 750.0f;
    static constexpr float kPunchFall = 375.0f;

    float attackLevel = 1.0f;
    float punchLevel = 1.0f;
    std::uint8_t ended = 0;

    void start(float attack, float punch)
    {
        attackLevel = attack;
        punchLevel = punch;
        ended = 0;
    }

    float gain(float hz)
    {
        if (ended)
            return 1.0f;
        float attackTerm = 1.0f;
        if (hz >= kAttackCorner) {
            float u = hz / kAttackCorner - 1.0f;
            u = u < 1.0f ? u : 1.0f;
            attackTerm = u * attackLevel + (1.0f - u);
        }
        float weight;
        if (hz < kPunchLow) {
            ended = 1;
            weight = 0.0f;
        } else if (hz < kPunchLow + kPunchRise) {
            const float r = (hz - kPunchLow) / kPunchRise;
            weight = r * r;
        } else if (hz <= kPunchHigh) {
            weight = 1.0f;
        } else {
            float r = 1.0f - (hz - kPunchHigh) / kPunchFall;
            r = r > 0.0f ? r : 0.0f;
            weight = r * r;
        }
        return attackTerm * (1.0f - weight + punchLevel * weight);
    }
};

} // namespace Ysk::Z5M
