#pragma once
// Resonant state-variable low-pass in zero-delay-feedback form whose low-pass output is held
// to −1..1, with the cutoff and resonance it was last set to, so that repeating either skips
// the tangent and the divisions. Plain state; audio thread.

#include "dsp/base/math/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Vudarar::Dsp {

class ClampedSvfLowPass {
public:
    // Normalised cutoffs are held to 0 … kHighestCutoff.
    static constexpr float kHighestCutoff = 0.499f;
    static constexpr float kInitialCutoff = 0.1f;
    // No resonance applied yet.
    static constexpr float kNoResonance = -1.0f;

    // Coefficients for the normalised cutoff `fn` (cycles per sample); false when unchanged.
    bool setCutoff(float fn)
    {
        const float held = fn > kHighestCutoff ? kHighestCutoff : std::max(0.0f, fn);
        if (held == cutoff)
            return false;
        cutoff = held;
        g = std::tan(Ysk::Z5M::DspMath::kPi * held);
        updateGains();
        return true;
    }

    // Damping k = (1 − v)^4 for a resonance value v in 0..1; false when unchanged.
    bool setResonance(float v)
    {
        if (v == resonance)
            return false;
        resonance = v;
        const float open = 1.0f - v;
        const float square = open * open;
        k = square * square;
        updateGains();
        return true;
    }

    float step(float u)
    {
        const float raw = ((u * g + s1) * b + s2) * c;
        lp = raw > 1.0f ? 1.0f : std::max(-1.0f, raw);
        const float r = u - lp;
        bp = (g * r + s1) * a;
        hp = r - k * bp;
        s1 = hp * g + bp;
        s2 = bp * g + lp;
        return lp;
    }

    // Outputs and integrators to 0; coefficients stay.
    void clear() { lp = bp = hp = s1 = s2 = 0.0f; }

    float getCutoff() const { return cutoff; }
    float getResonance() const { return resonance; }
    float getG() const { return g; }
    float getK() const { return k; }
    float getA() const { return a; }
    float getB() const { return b; }
    float getC() const { return c; }

private:
    void updateGains()
    {
        a = 1.0f / (1.0f + k * g);
        b = a * g;
        c = 1.0f / (1.0f + g * b);
    }

    float lp = 0.0f;
    float bp = 0.0f;
    float hp = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float g = 0.3249197f;
    float k = 1.0f;
    float a = 0.7547627f;
    float c = 0.9261982f;
    float b = 0.24523728f;
    float cutoff = kInitialCutoff;
    float resonance = kNoResonance;
};

} // namespace Vudarar::Dsp
