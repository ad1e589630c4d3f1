#pragma once
// Five-channel first-order low-pass or high-pass with shared coefficients: the surround reverb's
// high cut. Held by value by its module and run per sample on its audio thread.

namespace Ysk::Z5M {

class FirstOrderFilterQuint {
public:
    static constexpr int kChannels = 5;

    // f: the cutoff over half the sample rate; the same feedback rule as the tank crossovers.
    void setLowpass(float f);
    void setHighpass(float f);

    float processLowpass(int channel, float x)
    {
        output[channel] = a * output[channel] + b * (x + previousInput[channel]);
        previousInput[channel] = x;
        return output[channel];
    }
    float processHighpass(int channel, float x)
    {
        output[channel] = a * output[channel] + b * (x - previousInput[channel]);
        previousInput[channel] = x;
        return output[channel];
    }

    float getA() const { return a; }
    float getB() const { return b; }

private:
    float previousInput[kChannels] = {};
    float output[kChannels] = {};
    float a = 0.0f;
    float b = 0.0f;
};

} // namespace Ysk::Z5M
