/*
 * Binds the five-channel patterns to the shared reflection engine and sizes its rings. process()
 * only gathers the channel pointers in order; the delays, fades and commits happen in
 * processLines().
 */
#include "dsp/effects/reverbs/engines/SurroundEarlyReflectionEngine.h"

#include "dsp/effects/reverbs/engines/SurroundReflectionPatterns.h"

#include <algorithm>

namespace Ysk::Z5M {

namespace SurroundEarlyReflectionEngineHelpers {
constexpr float kConstructionRate = 44100.0f;
} // namespace SurroundEarlyReflectionEngineHelpers

SurroundEarlyReflectionEngine::SurroundEarlyReflectionEngine() : ReflectionEngineBase<5>(&kSurroundReflectionPatterns)
{
    setSampleRate(SurroundEarlyReflectionEngineHelpers::kConstructionRate);
}

void SurroundEarlyReflectionEngine::setSampleRate(float rate)
{
    const float held = std::max(kMinRate, rate);
    // At 48000 this is 24000 positions. Pre-delay and reverb delay reach 11952 samples each there,
    // so their sum of 23904 still fits. The ring grows in proportion to the rate: 96000 gives
    // 48000.
    resize(held, static_cast<int>(held / kReferenceRate * static_cast<float>(kRing)));
}

void SurroundEarlyReflectionEngine::process(float* c1, float* c2, float* c3, float* c4, float* c5, float* r1,
                                            float* r2, float* r3, float* r4, float* r5, std::int64_t n)
{
    float* const signals[5] = { c1, c2, c3, c4, c5 };
    float* const reflections[5] = { r1, r2, r3, r4, r5 };
    processLines(signals, reflections, n);
}

} // namespace Ysk::Z5M
