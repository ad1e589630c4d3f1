#pragma once
// Multi-segment envelope generator stepped once per control tick: N segments, each a
// length in ticks, a target level and a curve amount fed to `shaper`. A plain value
// owned by one voice; the audio thread triggers, releases and steps it without allocating.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Vudarar::Dsp {

template <int N, typename T, T (*shaper)(T progress, T curve)>
class MSEG {
public:
    static_assert(N >= 2, "an envelope needs at least a start and a release segment");

    // loopEndSegment value meaning "no loop".
    static constexpr std::int32_t kNoLoop = 9999999;
    // sustainSegment value meaning "no held segment".
    static constexpr std::int32_t kNoSustain = -1;
    // A running segment re-timed shorter than the time it has spent still lasts this many ticks.
    static constexpr std::int32_t kMinRetimedSteps = 16;
    static constexpr std::int32_t kLastSegment = N - 1;

    virtual ~MSEG() = default;

    // Ticks for a length in ticks given as a real number: the whole part, held to
    // 0 … the largest 32-bit length; NaN and negatives give 0.
    static std::int32_t ticksOf(double ticks)
    {
        if (!(ticks > 0.0))
            return 0;
        constexpr double kMax = static_cast<double>(std::numeric_limits<std::int32_t>::max());
        return ticks >= kMax ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(ticks);
    }

    // One value of the envelope.
    T tick()
    {
        if (!active)
            return idleValue;
        if (finished)
            return lastOutput = finalValue;
        if (gate && sustainSegment >= 0 && sustainSegment < N && currentSegment == sustainSegment)
            return lastOutput = levels[sustainSegment];
        if (remainingSteps != 0) {
            --remainingSteps;
            phase = T(1) - static_cast<T>(remainingSteps) * phaseIncrement;
            position = from + (to - from) * shaper(phase, curve);
            if (remainingSteps != 0)
                return lastOutput = base + delta * position;
        }
        return lastOutput = endSegment();
    }

    // Starts from idleValue at the first segment that has a length or a level.
    void trigger()
    {
        active = 1;
        currentSegment = 0;
        while (currentSegment < N && lengths[currentSegment] == 0 && levels[currentSegment] == T(0))
            ++currentSegment;
        if (currentSegment >= N) {
            currentSegment = kLastSegment;
            finished = 1;
            return;
        }
        startSegment(currentSegment, idleValue);
        from = idleValue;
        position = idleValue;
        base = T(0);
        delta = levels[currentSegment] - idleValue;
        gate = 1;
        finished = 0;
    }

    // Gate off and the last segment from the value the envelope last gave.
    void release()
    {
        gate = 0;
        base = lastOutput;
        delta = finalValue - base;
        position = T(0);
        currentSegment = kLastSegment;
        curve = curves[kLastSegment];
        remainingSteps = lengths[kLastSegment];
        from = T(0);
        to = T(1);
        phase = T(0);
        phaseIncrement = inverseOf(remainingSteps);
    }

    // A new length for `segment`; the running segment keeps the ticks it has spent and
    // runs the rest of the new length (at least kMinRetimedSteps) from where it is.
    void setLength(int segment, std::int32_t length)
    {
        if (segment < 0 || segment >= N)
            return;
        if (segment == currentSegment && active && !finished) {
            const std::int64_t spent = static_cast<std::int64_t>(lengths[segment]) - remainingSteps;
            const std::int64_t rest = static_cast<std::int64_t>(length) - spent;
            remainingSteps = rest < kMinRetimedSteps ? kMinRetimedSteps
                                                     : static_cast<std::int32_t>(std::min<std::int64_t>(
                                                           rest, std::numeric_limits<std::int32_t>::max()));
            from = position;
            to = T(1);
            phase = T(0);
            phaseIncrement = inverseOf(remainingSteps);
        }
        lengths[segment] = length;
    }

    // The level the leading run of zero-length segments ends at (0 when the first segment has a length).
    T leadingLevel() const
    {
        T level = T(0);
        for (int i = 0; i < N && lengths[i] == 0; ++i)
            level = levels[i];
        return level;
    }

    bool isFinished() const { return finished != 0; }
    bool isActive() const { return active != 0; }
    bool isGateOn() const { return gate != 0; }
    T getLastOutput() const { return lastOutput; }

    std::uint8_t gate = 0;
    std::uint8_t finished = 0;
    std::uint8_t active = 0;
    std::int32_t currentSegment = 0;
    std::int32_t direction = 1;
    std::int32_t sustainSegment = kNoSustain;
    std::int32_t loopEndSegment = kNoLoop;
    std::uint8_t pingPong = 0;
    T from = T(0);
    T to = T(0);
    T phaseIncrement = T(0);
    T position = T(0);
    T phase = T(0);
    T curve = T(1);
    std::int32_t remainingSteps = 0;
    T levels[N] {};
    T curves[N] {};
    std::int32_t lengths[N] {};
    T base = T(0);
    T delta = T(0);
    T idleValue = T(0);
    T finalValue = T(0);
    T timeScale = T(1);
    // The value the last step gave; a release starts from it.
    T lastOutput = T(0);

private:
    static T inverseOf(std::int32_t steps) { return steps > 0 ? T(1) / static_cast<T>(steps) : T(0); }

    void startSegment(int segment, T startLevel)
    {
        remainingSteps = lengths[segment];
        from = T(0);
        to = T(1);
        phase = T(0);
        position = T(0);
        phaseIncrement = inverseOf(remainingSteps);
        curve = curves[segment];
        delta = levels[segment] - startLevel;
    }

    // The running segment has run out: the next one starts (segments of no length and not
    // held are passed over), the envelope wraps when looping, or it finishes.
    T endSegment()
    {
        for (;;) {
            const T v = levels[currentSegment];
            base = v;
            if (currentSegment == kLastSegment && (!gate || loopEndSegment == kNoLoop)) {
                finished = 1;
                return finalValue;
            }
            const std::int32_t next = currentSegment + direction;
            if (next >= loopEndSegment || next >= N) {
                currentSegment = 0;
                startSegment(0, v);
                return v;
            }
            currentSegment = next;
            if (currentSegment == sustainSegment || lengths[currentSegment] != 0) {
                startSegment(currentSegment, v);
                return v;
            }
        }
    }
};

} // namespace Vudarar::Dsp
