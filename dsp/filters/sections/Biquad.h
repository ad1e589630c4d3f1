#pragma once
// One second-order section (direct form II, one or two channels) that the library's effects
// embed by value, with target coefficients and a smoothed set gliding towards them; the same
// record also serves as a first-order section or a one-pole. Runs on the owner's audio thread.

#include "dsp/filters/sections/BiquadDesign.h"
#include "dsp/blocks/smoothing/OnePoleStep.h"

#include <cstdint>

namespace Ysk::Z5M {

struct Biquad {
    // Every setter sets the coefficient glide to this rate (Hz).
    static constexpr float kSmoothingHz = 10.0f;
    // processDampedAllpass subtracts this share of the input.
    static constexpr float kDampedAllpassDry = 0.05f;

    struct OnePoleOutput {
        float first;
        float second;
    };

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float sb0 = 1.0f, sb1 = 0.0f, sb2 = 0.0f, sa1 = 0.0f, sa2 = 0.0f;
    float smoothing = 1.0f;
    std::uint8_t highpass = 0;
    float w = 0.0f;
    float z1L = 0.0f, z2L = 0.0f, z1R = 0.0f, z2R = 0.0f;
    float mix = 1.0f, mixStep = 0.0f, fadeStep = 0.0f;

    // Cookbook designs; b coefficients carry `gain`, all are divided by a0.
    void setPeaking(bool reset, float frequency, float A, float Q, float gain, float sampleRate);
    void setPeakingCrossfaded(bool reset, float frequency, float A, float Q, float gain, float sampleRate);
    void setLowpass(bool reset, float frequency, float Q, float gain, float sampleRate);
    void setHighpass(bool reset, float frequency, float Q, float gain, float sampleRate);
    void setBandpass(bool reset, float frequency, float Q, float gain, float sampleRate);
    void setLowShelf(bool reset, float frequency, float A, float Q, float gain, float sampleRate);
    void setHighShelf(bool reset, float frequency, float A, float Q, float gain, float sampleRate);
    void setFirstOrderLowpass(bool reset, float frequency, float sampleRate);
    void setFirstOrderHighpass(bool reset, float frequency, float sampleRate);
    void setOnePoleLowpass(bool reset, float frequency, float sampleRate);
    void setOnePoleHighpass(bool reset, float frequency, float sampleRate);

    void setSmoothingRate(float sampleRate);
    // smoothing = onePoleCoefficient(10 / v), or 1 (no glide) for v ≤ 0; clears and snaps.
    void setSmoothingTime(float v);
    void resetState();
    // Zeroes every field: coefficients, smoothed coefficients, flag and states.
    void clear();
    void copyCoefficients(const Biquad& other, bool reset);
    void smoothTowardsOne(float k);

    // |H| of the target coefficients; f is a fraction of the sample rate.
    float getMagnitude(float f) const;
    float getMagnitudeAt(float cosW, float sinW) const;

    // Each smoothed coefficient moves by smoothing × (target − smoothed). A step too small to
    // change the float lands on the target, so the glide never stalls short of it (a stalled
    // pole pair near the unit circle can sit just outside it).
    void smoothCoefficients()
    {
        glide(sb0, b0);
        glide(sb1, b1);
        glide(sb2, b2);
        glide(sa1, a1);
        glide(sa2, a2);
    }

    float processSample(float x)
    {
        w = x - a1 * z1L - a2 * z2L;
        const float y = b0 * w + b1 * z1L + b2 * z2L;
        z2L = z1L;
        z1L = w;
        return y;
    }
    float processSmoothed(float x)
    {
        smoothCoefficients();
        w = x - sa1 * z1L - sa2 * z2L;
        const float y = sb0 * w + sb1 * z1L + sb2 * z2L;
        z2L = z1L;
        z1L = w;
        return y;
    }
    void processStereo(float& outL, float& outR, float xL, float xR)
    {
        runStereo(outL, outR, xL, xR, b0, b1, b2, a1, a2);
    }
    void processStereoSmoothed(float& outL, float& outR, float xL, float xR)
    {
        smoothCoefficients();
        runStereo(outL, outR, xL, xR, sb0, sb1, sb2, sa1, sa2);
    }

    float processFirstOrder(float x)
    {
        w = x - a1 * z1L;
        const float y = b0 * w + b1 * z1L;
        z1L = w;
        return y;
    }
    float processFirstOrderSmoothed(float x)
    {
        smoothCoefficients();
        w = x - sa1 * z1L;
        const float y = sb0 * w + sb1 * z1L;
        z1L = w;
        return y;
    }
    void processFirstOrderStereo(float& outL, float& outR, float xL, float xR)
    {
        runFirstOrderStereo(outL, outR, xL, xR, b0, b1, a1);
    }
    void processFirstOrderStereoSmoothed(float& outL, float& outR, float xL, float xR)
    {
        smoothCoefficients();
        runFirstOrderStereo(outL, outR, xL, xR, sb0, sb1, sa1);
    }

    // (lowpass, input), or (x − s, x − s) with highpass set.
    OnePoleOutput processOnePole(float x) { return runOnePole(x, b1); }
    void processOnePoleStereo(float& outL, float& outR, float xL, float xR)
    {
        runOnePoleStereo(outL, outR, xL, xR, b1);
    }
    void smoothOnePoleCoefficient() { glide(sb1, b1); }
    OnePoleOutput processOnePoleSmoothed(float x)
    {
        smoothOnePoleCoefficient();
        return runOnePole(x, sb1);
    }
    void processOnePoleStereoSmoothed(float& outL, float& outR, float xL, float xR)
    {
        smoothOnePoleCoefficient();
        runOnePoleStereo(outL, outR, xL, xR, sb1);
    }

    // Fades to dry, swaps in the targets at mix 0 and fades back in at fadeStep per sample.
    float processCrossfaded(float x)
    {
        mix += mixStep;
        if (mix <= 0.0f) {
            mix = 0.0f;
            mixStep = fadeStep;
            snapCoefficients();
        } else if (mix > 1.0f) {
            mix = 1.0f;
            mixStep = 0.0f;
        }
        w = x - sa1 * z1L - sa2 * z2L;
        const float y = sb0 * w + sb1 * z1L + sb2 * z2L;
        z2L = z1L;
        z1L = w;
        return (1.0f - mix) * x + mix * y;
    }

    float processDampedAllpass(float x, float k)
    {
        const float c = 1.0f - k;
        w = x + c * z1L;
        const float y = z1L - c * w;
        z1L = w;
        return y - kDampedAllpassDry * x;
    }

private:
    void glide(float& smoothed, float target) const
    {
        const float next = smoothed + smoothing * (target - smoothed);
        smoothed = next == smoothed ? target : next;
    }
    void snapCoefficients()
    {
        sb0 = b0;
        sb1 = b1;
        sb2 = b2;
        sa1 = a1;
        sa2 = a2;
    }
    void clearState()
    {
        w = 0.0f;
        z1L = z2L = z1R = z2R = 0.0f;
    }
    void store(bool reset, const BiquadCoefficients<double>& c, float gain, float sampleRate);
    void runStereo(float& outL, float& outR, float xL, float xR, float c0, float c1, float c2, float d1, float d2)
    {
        const float wL = xL - d1 * z1L - d2 * z2L;
        const float wR = xR - d1 * z1R - d2 * z2R;
        outL = c0 * wL + c1 * z1L + c2 * z2L;
        outR = c0 * wR + c1 * z1R + c2 * z2R;
        z2L = z1L;
        z1L = wL;
        z2R = z1R;
        z1R = wR;
        w = wR;
    }
    void runFirstOrderStereo(float& outL, float& outR, float xL, float xR, float c0, float c1, float d1)
    {
        const float wL = xL - d1 * z1L;
        const float wR = xR - d1 * z1R;
        outL = c0 * wL + c1 * z1L;
        outR = c0 * wR + c1 * z1R;
        z1L = wL;
        z1R = wR;
        w = wR;
    }
    OnePoleOutput runOnePole(float x, float pole)
    {
        onePoleStep(z1L, pole, x);
        if (highpass != 0) {
            const float h = x - z1L;
            return {h, h};
        }
        return {z1L, x};
    }
    void runOnePoleStereo(float& outL, float& outR, float xL, float xR, float pole)
    {
        onePoleStep(z1L, pole, xL);
        onePoleStep(z1R, pole, xR);
        if (highpass != 0) {
            outL = xL - z1L;
            outR = xR - z1R;
        } else {
            outL = z1L;
            outR = z1R;
        }
    }
};

} // namespace Ysk::Z5M
