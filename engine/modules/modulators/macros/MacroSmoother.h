#pragma once
// One-pole glide of one macro control's output towards the control's value,
// stepped once per control tick. Owned by a macro voice; audio thread only.

namespace Vor {

class MacroSmoother {
public:
    // Fraction of the jump left when the glide counts as settled, and its floor.
    static constexpr float kSettleFraction = 0.002f;
    static constexpr float kMinSettleDistance = 0.000001f;
    static constexpr float kDenormalGuard = 1e-24f;

    // Coefficient for a time in ms at `ticksPerSecond` control ticks per second;
    // 0 (no glide) for a time of 0, below 0 or not a number.
    static float coefficientFor(float timeMs, float ticksPerSecond);

    void setCoefficient(float value) { coefficient = value; }
    float getCoefficient() const { return coefficient; }

    // A new value to glide to; without a glide the output takes it at once.
    void setTarget(float value);
    // One control tick.
    void tick();
    // Ends any glide: the output is the target.
    void snap();

    float getOutput() const { return output; }
    float getTarget() const { return target; }
    bool isSettled() const { return settled; }

private:
    float coefficient = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    float threshold = kMinSettleDistance;
    bool settled = true;
    float output = 0.0f;
};

} // namespace Vor
