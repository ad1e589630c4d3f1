#pragma once
// The "Poly-Saw" and "Poly-Square" oscillator models: two to six (saw) or two to four (square)
// band-limited oscillators, each detuned, optionally raised by octaves, drifting in pitch along
// its own random walk and optionally gated by a raised-cosine pulse; stereo. One state serves
// both; the variant is chosen at init. Plain data inside the oscillator's model context; audio
// thread.

#include <cstdint>

namespace Ysk::Z5M {

struct PolySubOscillator {
    float position = 0.0f;
    float pitchFactor = 1.0f;
    float walkValue = 0.0f, walkStep = 1.0f, walkPhase = 1.0f, walkRate = 1.0f;
    float pulseSmoothed = 0.5f;
    float prevSharpness = 0.0f;
    float switchFade = 0.0f;
    float phase = 0.0f;
    float pending = 0.0f;
    float increment = 0.01f;
    float amp = 0.0f;
    float ampCoef = 1.0f;
    float incCoef = 1.0f;
    std::uint8_t highHalf = 0;
};

struct PolyModel {
    static constexpr int kSlots = 8;
    static constexpr int kMostSaws = 6;
    static constexpr int kMostSquares = 4;
    static constexpr int kControlPeriod = 4;
    static constexpr float kLevelHz = 10.0f;
    static constexpr float kAmpHz = 10.0f;
    static constexpr float kIncHz = 100.0f;
    static constexpr float kSwitchFadeFactor = 0.8145062f;
    static constexpr float kHighestIncrement = 0.25f;
    static constexpr float kOutputGain = 0.58f;

    PolySubOscillator subs[kSlots];
    float detune[kSlots] = {};
    float rate = 48000.0f;
    float driftRate = 0.0f;
    float driftDepth = 0.0f;
    float pulseSharpness = 0.25f;
    float levelTarget = 0.4f;
    float level = 1.0f;
    float baseLevel = 0.4f;
    std::int32_t count = 2;
    std::uint8_t square = 0;
    std::uint8_t firstTick = 1;
    float levelCoef = 1.0f;
    std::int32_t countdown = 1;

    void init(float sampleRate, bool squareVariant);
    void update(bool immediate, const float* controls);
    float render(float frequency, float& left, float& right);

    int mostSubs() const { return square ? kMostSquares : kMostSaws; }
    // The octave factor (1, 2 or 4) sub-oscillator i takes at control c2.
    static float octaveFactor(int i, float c2);

private:
    void controlTick(PolySubOscillator& s, int i, float f0);
};

} // namespace Ysk::Z5M
