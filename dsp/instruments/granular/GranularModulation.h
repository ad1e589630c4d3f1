#pragma once
// The granular voice's modulators: the stage envelope (DADSR, LOOP, ONE-SHOT with shaped
// curves), the control-rate LFO with its eight shapes and the matrix's per-voice offsets,
// sources and slot amounts. Plain state owned by the voice; audio thread only.

#include <cstdint>

namespace Ysk::Z5M::Granular {

// curve(c, t) = (2 − t) t + 2c t (t − 1): 0.5 is the identity, 0 concave, 1 convex.
inline float envelopeCurve(float c, float t) { return (2.0f - t) * t + 2.0f * c * t * (t - 1.0f); }
inline float envelopeShape(float c, float t) { return envelopeCurve(c, envelopeCurve(c, t)); }

struct EnvelopeSettings {
    std::int32_t mode = 0;
    float delay = 0.0f;
    float attack = 0.0f;
    float sustain = 1.0f;
    float decay = 0.0f;
    float release = 0.0f;
    float attackCurve = 0.25f;
    float decayCurve = 0.75f;
    float releaseCurve = 0.75f;
    float timeScale = 1.0f;
    std::int32_t sync = 0;
};

class GranularEnvelope {
public:
    enum Stage : std::uint32_t { kDelay = 0, kAttack, kDecay, kSustain, kRelease };
    enum Mode : std::uint32_t { kNormal = 0, kLoop, kOneShot };
    static constexpr std::int64_t kSustainTicks = 128;
    static constexpr std::int64_t kTailTicks = 64;
    static constexpr float kFinishedBelow = 0.0001f;

    void setTimes(const EnvelopeSettings& settings, float ticksPerSecond);
    void trigger(const EnvelopeSettings& settings, float ticksPerSecond);
    void release();
    void fastRelease(std::int64_t ticks);
    // n per-sample outputs (envelope 1); zeros once finished.
    void renderBlock(float* out, std::int64_t n);
    // One control tick (envelopes 2 and 3); its output.
    float stepControl();

    float getValue() const { return value; }
    float getOutput() const { return output; }
    std::uint32_t getStage() const { return stage; }
    bool isFinished() const { return finished; }
    std::int64_t getTicks(Stage s) const;

private:
    void nextStage();
    void startRamp(float from, float to, std::int64_t ticks);
    float shaped(float v) const;

    float value = 0.0f;
    float target = 0.0f;
    float increment = 0.0f;
    std::int64_t remaining = 0;
    std::uint32_t stage = kDelay;
    std::uint32_t mode = kNormal;
    std::int64_t delayTicks = 0, attackTicks = 0, decayTicks = 0, releaseTicks = 0;
    float sustain = 1.0f;
    float attackCurve = 0.25f, decayCurve = 0.75f, releaseCurve = 0.75f;
    float output = 0.0f;
    bool gate = false;
    bool finished = true;
    bool fastReleasing = false; // a stolen voice's ramp keeps its own length and curve
};

class GranularLfo {
public:
    enum Shape : std::int32_t { kSine = 0, kTriangle, kRampUp, kRampDown, kSquare, kRandom1, kRandom2, kStepper };

    // Sets the shape; entering RND1 or RND2 from another shape draws a fresh value.
    void setShape(std::int32_t newShape);
    // Restarts at phase −1 with the given settings (note start).
    void restart(std::int32_t newShape, float newIncrement, bool oneShotOn, std::int32_t delay, std::int32_t rampTicks,
                 const float* stepValues, std::int32_t count);
    float step();

    float increment = 0.0f;
    float phase = -1.0f;
    float random = 0.0f;
    float previousRandom = 0.0f;
    std::int32_t shape = kSine;
    float gain = 1.0f;
    float scale = 1.0f;
    float bias = 0.0f;
    float lastOutput = 0.5f;
    bool oneShot = false;
    bool finished = false;
    float rampLevel = 0.0f;
    float rampIncrement = 0.0f;
    std::int32_t delayTicks = 0;
    float stepCount = 2.0f;
    float steps[16] = {};

private:
    void drawRandom();
};

struct GranularSlot {
    std::uint32_t source = 0;
    std::uint64_t target = 0;
    std::uint32_t polarity = 0; // 0 Positive, 1 Negative, 2 Bipolar, 3 Reversed
    float min = 0.0f;
    float max = 1.0f;
    std::uint32_t scale = 0; // 0 x1, 1 /10, 2 /100
    bool enabled = true;
};

class ModulationTargetHandler {
public:
    static constexpr int kTargets = 72;
    static constexpr int kSourceCount = 16;
    static constexpr int kSlotCount = 8;
    enum Source : int {
        kNone = 0, kModWheel, kPitchWheel, kAftertouch, kExpression, kEnv1, kEnv2, kEnv3, kLfo1, kLfo2, kNote,
        kVelocity, kRandomFirst
    };

    ModulationTargetHandler();
    // Clears the offsets and adds every enabled slot with a source.
    void evaluate(const GranularSlot* slots);
    float offset(int target) const { return target >= 0 && target < kTargets ? offsets[target] : 0.0f; }

    float offsets[kTargets];
    float sources[kSourceCount];
    float amounts[kSlotCount];
};

} // namespace Ysk::Z5M::Granular
