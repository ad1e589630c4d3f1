/*
 * Turns modulation sources into an offset and a scale per parameter row, and generates the LFO,
 * ramp and counter values that can serve as sources. The caller fills the source and amount
 * arrays, fm6ApplyModMatrix folds the enabled slots into the rows, and modulated then applies a
 * row to a parameter value. The generators keep their own state: start or setRange prepares them,
 * and each tick or next call moves them one step on.
 */
#include "dsp/instruments/fm6/Fm6Modulation.h"

#include "dsp/base/math/RandomGenerators.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace Ysk::Z5M::FM6 {

namespace {

constexpr float kFm6TicksPerSample = 1.0f / 64.0f;
// At 48000 Hz there are 750 ticks a second, so an LFO tops out at 375 Hz. The limit also keeps the
// phase step at 1 or less, which lets Fm6Lfo::tick wrap with a single subtraction.
constexpr float kFm6MaxIncrement = 0.5f; // of a cycle per tick
constexpr int kFm6Divisions = 17;
constexpr float kFm6CyclesPerBeat[kFm6Divisions] = {0.125f, 1.0f / 7.0f, 1.0f / 6.0f, 0.2f, 0.25f, 1.0f / 3.0f,
                                                    0.375f, 0.5f, 2.0f / 3.0f, 0.75f, 1.0f, 4.0f / 3.0f,
                                                    1.5f, 2.0f, 8.0f / 3.0f, 3.0f, 4.0f};

float fm6Clamp01(float v)
{
    // Written as a negated comparison so that NaN gives 0 as well.
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

float fm6Smooth(float x) { return x * x * (3.0f - 2.0f * x); }

} // namespace

void Fm6ModArrays::clear()
{
    resetRows(0, kRows);
    std::fill(std::begin(source), std::end(source), 0.0f);
    std::fill(std::begin(amount), std::end(amount), 0.0f);
}

void Fm6ModArrays::resetRows(int from, int to)
{
    // Offset 0 and scale 1 leave a value as it is; to is exclusive.
    std::fill(offset + from, offset + to, 0.0f);
    std::fill(scale + from, scale + to, 1.0f);
}

float Fm6ModArrays::modulated(int row, float value) const
{
    return fm6Clamp01(value * scale[row] + offset[row]);
}

void Fm6Meters::clear()
{
    for (auto& pair : values) {
        pair[0].store(0.0f, std::memory_order_relaxed);
        pair[1].store(0.0f, std::memory_order_relaxed);
    }
}

float fm6ShapeCurve(std::uint32_t shaper, float x)
{
    switch (static_cast<Fm6Shape>(shaper)) {
    case Fm6Shape::kSquare: return x * x;
    case Fm6Shape::kCubic: return x * x * x;
    case Fm6Shape::kInvSquare: return 1.0f - (1.0f - x) * (1.0f - x);
    case Fm6Shape::kInvCubic: return 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x);
    case Fm6Shape::kSquareRoot: return std::sqrt(std::max(x, 0.0f));
    case Fm6Shape::kCubeRoot: return std::cbrt(x);
    case Fm6Shape::kSine: return fm6Smooth(x);
    case Fm6Shape::kDoubleSine: return fm6Smooth(fm6Smooth(x));
    case Fm6Shape::kQuantize0025: return x < 0.25f ? 1.0f : 0.0f;
    case Fm6Shape::kQuantize0050: return x < 0.5f ? 1.0f : 0.0f;
    case Fm6Shape::kQuantize0075: return x < 0.75f ? 1.0f : 0.0f;
    case Fm6Shape::kQuantize2550: return x >= 0.25f && x < 0.5f ? 1.0f : 0.0f;
    case Fm6Shape::kQuantize5075: return x >= 0.5f && x < 0.75f ? 1.0f : 0.0f;
    case Fm6Shape::kQuantize75100: return x >= 0.75f ? 1.0f : 0.0f;
    default: return x;
    }
}

void fm6ApplyModMatrix(Fm6ModArrays& arrays, const Fm6ModSlot* slots, bool enginePass, bool noteTimeOnly,
                       Fm6Meters* meters)
{
    const int handled = enginePass ? Fm6ModArrays::kRows : Fm6ModArrays::kVoiceRows;
    // The matrix accumulates into the rows, so those it may write start neutral on each pass. A
    // voice pass leaves the ramp, glide and other sample rows holding their earlier result.
    arrays.resetRows(0, handled);
    if (!enginePass)
        arrays.resetRows(Fm6Row::kSampleTranspose, Fm6Row::kSampleFineTune + 1);
    for (int s = 0; s < kFm6MatrixSlots; ++s) {
        const Fm6ModSlot& slot = slots[s];
        const auto t = static_cast<int>(slot.target);
        const bool sampleRow = t == Fm6Row::kSampleTranspose || t == Fm6Row::kSampleFineTune;
        if (!slot.enabled || slot.source == 0 || slot.source >= static_cast<std::uint32_t>(Fm6Source::kCount))
            continue;
        // A voice pass must skip rows it has not reset, or their modulation would pile up tick
        // after tick.
        if (t < 0 || t >= Fm6ModArrays::kRows || (t >= handled && !sampleRow))
            continue;
        if (noteTimeOnly && !Fm6Source::isNoteTime(static_cast<int>(slot.source)))
            continue;
        if (slot.type > static_cast<std::uint32_t>(Fm6ModType::kUnipolarReverse))
            continue;
        const float a = arrays.amount[s];
        const float x = arrays.source[slot.source];
        // shapingAmount blends from the raw source at 0 to the full curve at 1. Squaring 0.5 at
        // amount 0.5 gives 0.375.
        const float shaped = x + slot.shapingAmount * (fm6ShapeCurve(slot.shaper, x) - x);
        if (meters != nullptr)
            meters->values[s][0].store(shaped, std::memory_order_relaxed);
        // A min above max turns the source upside down.
        const float m = slot.min + shaped * (slot.max - slot.min);
        // With a × m = 0.5 the scaled bipolar type pulls a value halfway to 0.5, so 1 becomes
        // 0.75, and the reverse type pulls it halfway to 1, so 0 becomes 0.5. Plain unipolar with
        // a = 1 and m = 0 mutes the row. Slots on one target add their offsets and multiply their
        // scales.
        switch (static_cast<Fm6ModType>(slot.type)) {
        case Fm6ModType::kBipolar: arrays.offset[t] += a * (2.0f * m - 1.0f); break;
        case Fm6ModType::kUnipolar: arrays.scale[t] *= 1.0f + a * (m - 1.0f); break;
        case Fm6ModType::kBipolarScaled:
            arrays.offset[t] += (1.0f - a * m) * 0.5f;
            arrays.scale[t] *= a * m;
            break;
        case Fm6ModType::kUnipolarReverse:
            arrays.offset[t] += 1.0f - a * m;
            arrays.scale[t] *= a * m;
            break;
        }
    }
}

void Fm6Lfo::setSettings(std::uint32_t newWave, float rate, float sampleRate, float phaseRow, float levelRow)
{
    // Compared before wave is overwritten: switching to a random wave draws a fresh value at once
    // instead of waiting for the next wrap.
    if (newWave != wave && (newWave == kRandom1 || newWave == kRandom2)) {
        previousRandom = currentRandom;
        currentRandom = randomUnipolar();
    }
    wave = newWave;
    const float perTick = sampleRate > 0.0f && std::isfinite(rate) ? rate / (sampleRate * kFm6TicksPerSample) : 0.0f;
    increment = kCycleUnits * std::clamp(perTick, 0.0f, kFm6MaxIncrement);
    // Only the change of the phase row moves the running phase; a steady row adds nothing.
    pendingPhase = phaseRow - lastPhaseRow;
    lastPhaseRow = phaseRow;
    level = levelRow;
}

void Fm6Lfo::start(std::int64_t delayTicks, std::int64_t fadeTicks)
{
    phase = 0.0f;
    delay = std::max<std::int64_t>(delayTicks, 0);
    fadeTarget = 1.0f;
    if (fadeTicks > 0) {
        fadeLevel = 0.0f;
        fadeCount = fadeTicks;
        fadeIncrement = (fadeTarget - fadeLevel) / static_cast<float>(fadeTicks);
    } else {
        fadeLevel = 1.0f;
        fadeCount = -1;
        fadeIncrement = 0.0f;
    }
}

float Fm6Lfo::tick()
{
    // Returning here holds phase and fade still, so the fade-in begins once the delay is over.
    if (delay >= 1) {
        --delay;
        output = 0.0f;
        return output;
    }
    float x = phase + pendingPhase;
    pendingPhase = 0.0f;
    if (x >= 1.0f) {
        x -= kCycleUnits;
        // The value just finished becomes previousRandom, so kRandom2, which slides from previous
        // to current as x goes from −1 to 1, continues without a jump.
        if (wave == kRandom1 || wave == kRandom2) {
            previousRandom = currentRandom;
            currentRandom = randomUnipolar();
        }
    }
    phase = x + increment;
    float fade = 1.0f;
    if (fadeCount >= 0) {
        // A fade of 4 ticks gives 0, 0.25, 0.5, 0.75 and then 1 on the fifth.
        fade = fadeTarget - static_cast<float>(fadeCount) * fadeIncrement;
        --fadeCount;
    }
    float w = 0.5f;
    switch (wave) {
    case kRampUp: w = (x + 1.0f) * 0.5f; break;
    case kRampDown: w = 1.0f - (x + 1.0f) * 0.5f; break;
    case kTriangle: w = std::fabs(x); break;
    // A parabola in place of a sine: x = 0.5 gives 1 and x = −0.5 gives 0.
    case kSine: w = 2.0f * x * (1.0f - std::fabs(x)) + 0.5f; break;
    case kSquare: w = x < 0.0f ? 0.0f : 1.0f; break;
    case kRandom1: w = currentRandom; break;
    case kRandom2: w = currentRandom + (previousRandom - currentRandom) * (1.0f - x) * 0.5f; break;
    default: break;
    }
    // Fade and level shrink the swing around 0.5, so level 0 rests at the centre.
    output = fade * (w - 0.5f) * level + 0.5f;
    return output;
}

void Fm6Ramp::start(std::int64_t ticks)
{
    target = 1.0f;
    count = std::max<std::int64_t>(ticks, 0);
    if (count == 0) {
        position = 1.0f;
        increment = 0.0f;
    } else {
        position = 0.0f;
        increment = 1.0f / static_cast<float>(count);
    }
}

float Fm6Ramp::tick()
{
    float x = 1.0f;
    if (count >= 0) {
        position = target - static_cast<float>(count) * increment;
        --count;
        x = position;
    }
    output = shaped(x);
    return output;
}

float Fm6Ramp::shaped(float x) const
{
    // The ends stay at 0 and 1 for either sign. At x = 0.5, curve 1 gives 0.9375 and curve −1
    // gives 0.0625.
    const float c = curve;
    if (c >= 0.0f) {
        const float inverse = 1.0f - x;
        return (1.0f - c) * x + c * (1.0f - inverse * inverse * inverse * inverse);
    }
    return (1.0f + c) * x - c * x * x * x * x;
}

void Fm6NoteCounter::setRange(int n)
{
    // At least two steps keeps the division below away from 0. Five steps give 0, 0.25, 0.5, 0.75
    // and 1.
    steps = std::clamp(n, kMinSteps, kMaxSteps);
    position = 0.0f;
    step = 1.0f / static_cast<float>(steps - 1);
}

float Fm6NoteCounter::next()
{
    const float now = position;
    switch (mode) {
    case kRandom:
        // Ping-pong may have left step negative, hence fabs here and in the wrapping mode.
        position = std::round(randomUnipolar() * static_cast<float>(steps - 1)) * std::fabs(step);
        break;
    case kPingPong:
        position += step;
        // Reflects at the ends without repeating them: three steps run 0, 0.5, 1, 0.5, 0.
        if (position > 1.0f) {
            position = 2.0f - position;
            step = -step;
        } else if (position < 0.0f) {
            position = -position;
            step = -step;
        }
        break;
    default:
        position += std::fabs(step);
        // The tolerance keeps a last step that rounding has pushed just past 1 from being skipped.
        if (position > 1.0f + 1e-6f)
            position = 0.0f;
        break;
    }
    return now;
}

float fm6CyclesPerBeat(int division)
{
    return division >= 0 && division < kFm6Divisions ? kFm6CyclesPerBeat[division] : 0.0f;
}

std::int64_t fm6ControlTicks(float milliseconds, float sampleRate)
{
    const double ticks = static_cast<double>(milliseconds) * sampleRate * 0.001 * kFm6TicksPerSample;
    // Catches NaN and negative times too. Otherwise part ticks are dropped: 10 ms at 44100 Hz is
    // 6.89 ticks and gives 6. The cap below keeps the cast in range.
    if (!(ticks > 0.0))
        return 0;
    return ticks > 1e12 ? static_cast<std::int64_t>(1e12) : static_cast<std::int64_t>(ticks);
}

} // namespace Ysk::Z5M::FM6
