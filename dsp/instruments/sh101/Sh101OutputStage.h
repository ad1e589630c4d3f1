#pragma once
// The SH101's output stage on the mono voice sum: a 4 Hz DC blocker, the lo-fi effect (a
// sample-rate decimator and a bit crusher mixed with the dry signal), the volume and the copy
// into the right channel. Plain value type, audio thread only, nothing allocates.

namespace Ysk::Z5M::SH101 {

class Sh101OutputStage {
public:
    static constexpr float kDcBlockerHz = 4.0f;
    static constexpr float kMaxDecimation = 31.0f;
    static constexpr float kCrushBitSpan = 22.0f;
    static constexpr float kCrushMinBits = 2.0f;
    static constexpr float kSilentLevel = 0.000001f;
    static constexpr float kVolumeScale = 0.25f;
    static constexpr float kLofiSwitch = 0.5f;

    // The engine's settings, normalised as its parameters hold them.
    struct Settings {
        float lofiOn = 0.0f;
        float decimatorAmount = 0.0f;
        float bitCrushAmount = 0.0f;
        float dryWet = 1.0f;
        float volume = 1.0f;
    };

    // Sets the DC blocker's coefficient and zeroes every state.
    void prepare(float sampleRate);
    // Left holds the voices' sum; right is used as the dry copy and ends equal to left. A
    // silent block is not read: the DC blocker runs on zeros.
    void process(float* left, float* right, int n, bool silent, const Settings& s);

    static float decimatorFactor(float amount) { return 1.0f + kMaxDecimation * amount; }
    static float crushLevels(float amount);

    float dcCoefficient = 0.0f;
    float dcPrevious = 0.0f;
    float dcState = 0.0f;
    float decimatorPhase = 0.0f;
    float decimatorHeld = 0.0f;
    float decimatorPrevious = 0.0f;
};

} // namespace Ysk::Z5M::SH101
