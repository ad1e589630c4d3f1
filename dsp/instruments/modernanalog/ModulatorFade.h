#pragma once
// The fade-in or fade-out that a modern analogue modulator runs after its start: a gain that
// steps toward its target once per control tick. Plain data inside a modulator's running
// state; the owner's audio thread starts and ticks it.

#include <cstdint>

namespace Ysk::Z5M {

struct ModulatorFade {
    // Fade settings within this distance of the centre run no fade.
    static constexpr float kCentre = 0.5f;
    static constexpr float kDeadZone = 0.005f;
    // A fade-in at f lasts (f − 0.5) × 2 × kFadeInSeconds; a fade-out 4 × f² × kFadeOutSeconds.
    static constexpr float kFadeInSeconds = 20.0f;
    static constexpr float kFadeOutSeconds = 10.0f;

    std::uint8_t fading = 0;
    float level = 1.0f;
    float target = 1.0f;
    float step = 0.0f;

    // The fade for the setting f (0.5 is none); noFade always gives full level at once.
    void start(float f, bool noFade, float tickPeriod)
    {
        if (!noFade && f > kCentre + kDeadZone) {
            fading = 1;
            level = 0.0f;
            target = 1.0f;
            const float s = tickPeriod / ((f - kCentre) * 2.0f * kFadeInSeconds);
            step = s < 1.0f ? s : 1.0f;
            return;
        }
        if (!noFade && f < kCentre - kDeadZone) {
            fading = 1;
            level = 1.0f;
            target = 0.0f;
            // A fade-out shorter than a tick (down to none at 0) ends at the first tick.
            const float seconds = 4.0f * f * f * kFadeOutSeconds;
            step = seconds > tickPeriod ? -tickPeriod / seconds : -1.0f;
            return;
        }
        fading = 0;
        level = 1.0f;
        target = 1.0f;
    }

    // One tick: the level moves by one step and lands on the target when the step would pass it.
    void tick()
    {
        if (!fading) {
            level = target;
            return;
        }
        level += step;
        const float left = level - target;
        if ((step < 0.0f ? -step : step) > (left < 0.0f ? -left : left)) {
            fading = 0;
            level = target;
        }
    }
};

} // namespace Ysk::Z5M
