/*
 * Keeps a circular table of levels and edits it in place. Edits that read other steps work from a
 * plain copy, so a step already rewritten does not feed a later one; fractalize and randomize end
 * in normalize. Drawing carries state: drawStart sets an anchor, and each drawMove draws from it
 * and moves it on.
 */
#include "engine/modules/modulators/curves/CurveSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Vor {

namespace {

constexpr float kDrawRounding = 0.5f;
constexpr int kRandomShift = 16;
constexpr float kRandomScale = 1.0f / 65536.0f;

} // namespace

CurveSteps::CurveSteps()
{
    clear();
}

float CurveSteps::get(std::ptrdiff_t index) const
{
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(kCount))
        return 0.0f;
    return steps[static_cast<std::size_t>(index)].load(std::memory_order_relaxed);
}

void CurveSteps::set(std::ptrdiff_t index, float value)
{
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(kCount))
        return;
    steps[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
}

float CurveSteps::interpolate(float position) const
{
    // Whole turns are dropped first, so the index always fits before it is converted.
    const bool valid = position > 0.0f && std::isfinite(position);
    // Position 515.25 becomes 3.25: index 3, fraction 0.25. The remainder stays below kCount, and
    // the mask sends the neighbour of step 511 to step 0.
    const double held = valid ? std::fmod(static_cast<double>(position), static_cast<double>(kCount)) : 0.0;
    const double whole = std::trunc(held);
    const auto index = static_cast<std::size_t>(whole);
    const float fraction = static_cast<float>(held - whole);
    const float a = steps[index & kMask].load(std::memory_order_relaxed);
    const float b = steps[(index + 1) & kMask].load(std::memory_order_relaxed);
    return a + (b - a) * fraction;
}

void CurveSteps::clear()
{
    for (auto& step : steps)
        step.store(0.0f, std::memory_order_relaxed);
}

void CurveSteps::smooth()
{
    std::vector<float> scratch(kCount);
    for (int pass = 0; pass < kSmoothPasses; ++pass) {
        for (std::size_t i = 0; i < kCount; ++i)
            scratch[i] = steps[i].load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < kCount; ++i) {
            // At i = 0 the unsigned i - 1 wraps to its largest value, which the mask turns into
            // 511. The weights add up to 4, so a flat curve passes unchanged.
            const float sum = scratch[i] + scratch[i] + scratch[(i - 1) & kMask] + scratch[(i + 1) & kMask];
            steps[i].store(sum * 0.25f, std::memory_order_relaxed);
        }
    }
}

void CurveSteps::normalize()
{
    float low = kNormalizeStartLow;
    float high = 0.0f;
    for (const auto& step : steps) {
        const float value = step.load(std::memory_order_relaxed);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    const float range = high - low;
    // Without a range there is nothing to stretch, and the division below would be by zero.
    if (range == 0.0f)
        return;
    // Steps spanning 0.2 to 0.7 give a range of 0.5 and a scale of 2, so 0.45 becomes 0.5.
    const float scale = 1.0f / range;
    for (auto& step : steps)
        step.store((step.load(std::memory_order_relaxed) - low) * scale, std::memory_order_relaxed);
}

void CurveSteps::fractalize(float amount)
{
    std::array<float, kCount> scratch {};
    for (std::size_t i = 0; i < kCount; ++i)
        scratch[i] = steps[i].load(std::memory_order_relaxed);
    for (std::size_t j = 0; j < kCount; ++j) {
        // From j = 256 on, the doubled index wraps to a step below j that this loop has already
        // rewritten, hence the copy.
        const float doubled = scratch[(2 * j) % kCount];
        steps[j].store(scratch[j] + (doubled + 1.0f) * amount * 0.5f, std::memory_order_relaxed);
    }
    normalize();
}

void CurveSteps::randomize(Vudarar::SharedRandom& random)
{
    for (auto& step : steps) {
        // The upper 16 bits give 0 to 65535, so the scaled value stays just below 1.
        const auto bits = static_cast<std::uint32_t>(random.nextState()) >> kRandomShift;
        step.store(static_cast<float>(bits) * kRandomScale, std::memory_order_relaxed);
    }
    normalize();
}

bool CurveSteps::nearestStep(float x, std::ptrdiff_t& index)
{
    // NaN would pass through the clamp, and converting it to an integer is undefined; index is
    // left untouched.
    if (std::isnan(x))
        return false;
    const float held = std::clamp(x, 0.0f, 1.0f);
    // x = 0.5 gives 256, and x = 1 gives 511.5, cut to 511.
    index = static_cast<std::ptrdiff_t>(held * kLastIndex + kDrawRounding);
    return true;
}

void CurveSteps::drawStart(float x, float y)
{
    std::ptrdiff_t index = 0;
    if (!nearestStep(x, index))
        return;
    set(index, y);
    lastIndex = index;
    lastValue = y;
}

void CurveSteps::drawMove(float x, float y)
{
    std::ptrdiff_t target = 0;
    if (!nearestStep(x, target))
        return;
    const std::ptrdiff_t distance = target - lastIndex;
    if (distance == 0) {
        set(lastIndex, y);
        lastValue = y;
        return;
    }
    const std::ptrdiff_t count = std::abs(distance);
    const std::ptrdiff_t direction = distance > 0 ? 1 : -1;
    // From step 10 at 0.2 to step 14 at 0.6 the increment is 0.1, so steps 11 to 14 get 0.3, 0.4,
    // 0.5 and 0.6. Step 10 keeps its value.
    const float increment = (y - lastValue) / static_cast<float>(count);
    float value = lastValue;
    for (std::ptrdiff_t n = 0; n < count; ++n) {
        value = std::clamp(value + increment, 0.0f, 1.0f);
        lastIndex = std::clamp<std::ptrdiff_t>(lastIndex + direction, 0, kCount - 1);
        set(lastIndex, value);
    }
    lastValue = y;
}

} // namespace Vor
