#pragma once
// The laws and value types the stereo and five-channel room reverbs share: the mix and width
// curves, the one-pole high cut, the reverb-time display and the tank's crossover ranges.
// Plain functions and read-only types, used where a parameter is set or shown.

#include "dsp/base/parameters/vqContinuousTypes.h"
#include "dsp/base/parameters/vqSteppedTypes.h"

#include <cstdint>

namespace Ysk::Z5M::RoomReverbLaws {

constexpr float kWidthCubic = 0.49558f;
constexpr float kWidthSpread = 1.460112f;
constexpr float kWidthCentre = 0.539888f;
constexpr float kWidthLevel = 0.404402f;
// Both delays of the reflections engine at their longest: sound may still be on its way to the
// output for this long after the input fell silent.
constexpr float kLongestDelaySeconds = 2.0f * 0.249f;

// 1 − 1.35 x² + 0.35 x³: exactly 1 at 0 and 0 at 1, 0.70625 at 0.5.
inline float mix(float x)
{
    return 1.0f - x * x * (1.35f - 0.35f * x);
}

// True while a reflections engine or a tank still has a change to carry out: one not yet
// applied, or a fade still running.
template <typename Engine>
bool changePending(const Engine& e)
{
    return e.getChangeCount() != e.getAppliedCount() || e.isFading();
}

// Normalised decay settings above these are capped when a patch stops its parts ('Z5zz').
constexpr float kCappedTime = 0.7f;
constexpr float kCappedBandTime = 0.5f;

// Caps the tank's decay times at kCappedTime (main) and kCappedBandTime (low and high bands)
// where the stored settings lie above them; the stored values stay as they are.
template <typename Tank>
void capDecay(Tank& tank, float time, float lowTime, float highTime)
{
    if (time > kCappedTime)
        tank.setDecayTime(kCappedTime);
    if (lowTime > kCappedBandTime)
        tank.setLowDecayTime(kCappedBandTime);
    if (highTime > kCappedBandTime)
        tank.setHighDecayTime(kCappedBandTime);
}

// Runs apply() with the engine's and the tank's change fades off, so that the settings it makes
// take effect at once (in prepare), then turns the fades back on.
template <typename Engine, typename Tank, typename Apply>
void applyAtOnce(Engine& engine, Tank& tank, Apply apply)
{
    engine.fadeChanges = false;
    tank.fadeChanges = false;
    apply();
    engine.fadeChanges = true;
    tank.fadeChanges = true;
}

// Same-side and cross gains of a width setting; the matrix is (same, cross, cross, same).
struct Width {
    float same = 1.0f;
    float cross = 0.0f;
};
Width width(float v);

// A first-order high cut y = k y' + c (x + x'), with the tank crossovers' coefficient rule.
struct HighCut {
    float k = 0.0f;
    float c = 0.5f;
};
// The coefficients for a cutoff of frequency Hz at rate.
HighCut highCut(float frequency, float rate);

// Reverb time: (0.45 + v) / (1 − v) seconds, "+Inf" above 0.99; typed seconds read back by the
// inverse, text without a number keeps the current value.
class vqParameterTypeReverbTime : public vqParameterTypeFloat {
public:
    static constexpr float kShortest = 0.45f;
    static constexpr float kLongest = 144.0f;
    static constexpr float kInfiniteAbove = 0.99f;

    vqParameterTypeReverbTime();
    void formatValue(char* out, std::size_t capacity, float v) const override;
    float parseValue(const char* text, float current) const override;
};

const vqParameterTypeExp* typeLowCrossover();  // 20..2000 Hz
const vqParameterTypeExp* typeHighCrossover(); // 2000..20000 Hz

} // namespace Ysk::Z5M::RoomReverbLaws
