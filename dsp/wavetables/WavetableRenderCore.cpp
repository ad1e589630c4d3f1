#include "dsp/wavetables/WavetableRenderCore.h"

#include "dsp/base/math/DspMath.h"
#include "dsp/wavetables/WavetableDefinition.h"
#include "dsp/wavetables/WavetableInterpolator.h"

#include <algorithm>
#include <cmath>

namespace Vudarar::Dsp {

namespace {

inline Float4 gather(const float* data, Int4 index)
{
    return Float4 { data[index[0]], data[index[1]], data[index[2]], data[index[3]] };
}

template <int Interpolation>
inline Float4 interpolateAt(const float* data, Int4 index, Int4 mask, Float4 x)
{
    const Float4 y0 = gather(data, index & mask);
    const Float4 y1 = gather(data, (index + 1) & mask);
    if constexpr (Interpolation == WavetableInterpolator::kLinear) {
        return WavetableInterpolator::linear(y0, y1, x);
    } else {
        const Float4 ym1 = gather(data, (index - 1) & mask);
        const Float4 y2 = gather(data, (index + 2) & mask);
        if constexpr (Interpolation == WavetableInterpolator::kCubicHermite)
            return WavetableInterpolator::cubicHermite(ym1, y0, y1, y2, x);
        else
            return WavetableInterpolator::zForm(ym1, y0, y1, y2, x);
    }
}

// Subtracts one length in every lane not below it (NaN included).
inline Float4 wrapOnce(Float4 phase, Float4 length)
{
    const Int4 below = phase < length;
    return phase - floatsOf(bitsOf(length) & ~below);
}

// The index lanes use 32-bit signed arithmetic; the addition wraps like the hardware does.
inline Int4 truncateToInt(Float4 position) { return __builtin_convertvector(position, Int4); }

} // namespace

float WavetableRenderCore::rateCoefficientFor(float sampleRate)
{
    return std::exp(-Ysk::Z5M::DspMath::kTwoPi / (kRateSmoothingSeconds * sampleRate));
}

WavetableRenderCore::WavetableRenderCore(float rateCoefficientValue)
    : rateCoefficient(rateCoefficientValue), kernel(&renderDispatch<WavetableInterpolator::kLinear, 1>)
{
}

const Wavetable<float>* WavetableRenderCore::resolveTable() const
{
    if (definition == nullptr)
        return nullptr;
    const std::uint64_t entry = definition->noteToTable[note & (WavetableDefinition::kNumNotes - 1)];
    if (entry >= definition->tables.size())
        return nullptr;
    const Wavetable<float>* table = definition->tables[entry].get();
    if (table == nullptr || table->data == nullptr || table->length == 0)
        return nullptr;
    return table;
}

void WavetableRenderCore::bind(const WavetableDefinition* newDefinition, std::uint8_t newNote, float frequency)
{
    definition = newDefinition;
    phase = Float4 {};
    rateValue = rateTarget;
    note = newNote;
    firstStage.reset();
    secondStage.reset();
    setFrequency(frequency);
}

void WavetableRenderCore::restart()
{
    definition = nullptr;
    phase = Float4 {};
    rateTarget = kInitialRateTarget;
    rateValue = 0.0f;
    firstStage.reset();
    secondStage.reset();
}

void WavetableRenderCore::setFrequency(float frequency)
{
    if (const Wavetable<float>* table = resolveTable())
        rateTarget = static_cast<float>(static_cast<std::int32_t>(table->length)) * frequency;
}

template <int Interpolation, int Oversampling, bool LevelsSettled, bool PhaseSettled>
bool WavetableRenderCore::renderBlock(WavetableRenderCore& core, float* outLeft, float* outRight,
                                      VectorSmoother& levelLeft, VectorSmoother& levelRight,
                                      VectorSmoother& phaseOffset, Float4 laneRatios, int numSamples)
{
    static_assert(Oversampling == 1 || Oversampling == 2 || Oversampling == 4);
    const Wavetable<float>* table = core.resolveTable();
    if (table == nullptr)
        return false;
    const std::int32_t length = static_cast<std::int32_t>(table->length);
    const float lengthAsFloat = static_cast<float>(length);
    const Float4 lengths = splat(lengthAsFloat);
    const Int4 mask = splatInt(length - 1);
    const float* data = table->data;

    Float4 phase = core.phase;
    float rate = core.rateValue;
    const float rateTarget = core.rateTarget;
    const float rateCoefficient = core.rateCoefficient;

    for (int n = 0; n < numSamples; ++n) {
        rate = (rate - rateTarget) * rateCoefficient + rateTarget;
        const Float4 increment = rate * laneRatios;
        Float4 sub[Oversampling];
        for (int k = 0; k < Oversampling; ++k) {
            Float4 offset;
            if constexpr (PhaseSettled)
                offset = phaseOffset.target;
            else
                offset = phaseOffset.step();
            const Float4 position = offset * lengthAsFloat + phase;
            const Int4 index = truncateToInt(position);
            const Float4 fraction = position - __builtin_convertvector(index, Float4);
            sub[k] = interpolateAt<Interpolation>(data, index, mask, fraction);
            phase = wrapOnce(phase + increment, lengths);
        }
        Float4 y;
        if constexpr (Oversampling == 1) {
            y = sub[0];
        } else if constexpr (Oversampling == 2) {
            y = core.firstStage.process(sub[0], sub[1]);
        } else {
            const Float4 a0 = core.firstStage.process(sub[0], sub[1]);
            const Float4 a1 = core.firstStage.process(sub[2], sub[3]);
            y = core.secondStage.process(a0, a1);
        }
        Float4 gainLeft;
        Float4 gainRight;
        if constexpr (LevelsSettled) {
            gainLeft = levelLeft.target;
            gainRight = levelRight.target;
        } else {
            gainLeft = levelLeft.step();
        }
        const Float4 left = gainLeft * y;
        outLeft[n] = ((left[2] + left[3]) + (left[0] + left[1])) + outLeft[n];
        if constexpr (!LevelsSettled)
            gainRight = levelRight.step();
        const Float4 right = gainRight * y;
        outRight[n] = ((right[2] + right[3]) + (right[0] + right[1])) + outRight[n];
    }

    core.phase = wrapOnce(phase, lengths);
    core.rateValue = rate;
    return true;
}

template <int Interpolation, int Oversampling>
bool WavetableRenderCore::renderDispatch(WavetableRenderCore& core, float* outLeft, float* outRight,
                                         VectorSmoother& levelLeft, VectorSmoother& levelRight,
                                         VectorSmoother& phaseOffset, Float4 laneRatios, int numSamples)
{
    const bool levelsSettled = levelLeft.settled && levelRight.settled;
    if (levelsSettled) {
        if (phaseOffset.settled)
            return renderBlock<Interpolation, Oversampling, true, true>(core, outLeft, outRight, levelLeft, levelRight,
                                                                        phaseOffset, laneRatios, numSamples);
        return renderBlock<Interpolation, Oversampling, true, false>(core, outLeft, outRight, levelLeft, levelRight,
                                                                     phaseOffset, laneRatios, numSamples);
    }
    if (phaseOffset.settled)
        return renderBlock<Interpolation, Oversampling, false, true>(core, outLeft, outRight, levelLeft, levelRight,
                                                                     phaseOffset, laneRatios, numSamples);
    return renderBlock<Interpolation, Oversampling, false, false>(core, outLeft, outRight, levelLeft, levelRight,
                                                                  phaseOffset, laneRatios, numSamples);
}

WavetableRenderCore::Kernel WavetableRenderCore::dispatcherFor(int interpolation, int oversampleAmount)
{
    static constexpr Kernel kDispatchers[kNumInterpolations][kMaxOversampleAmount + 1] = {
        { &renderDispatch<0, 1>, &renderDispatch<0, 2>, &renderDispatch<0, 4> },
        { &renderDispatch<1, 1>, &renderDispatch<1, 2>, &renderDispatch<1, 4> },
        { &renderDispatch<2, 1>, &renderDispatch<2, 2>, &renderDispatch<2, 4> },
    };
    const int i = std::clamp(interpolation, 0, kNumInterpolations - 1);
    const int a = std::clamp(oversampleAmount, 0, kMaxOversampleAmount);
    return kDispatchers[i][a];
}

// The variants the tests and benchmarks name directly.
#define FELU_WAVETABLE_VARIANTS(I, O)                                                                                \
    template bool WavetableRenderCore::renderBlock<I, O, false, false>(                                             \
        WavetableRenderCore&, float*, float*, VectorSmoother&, VectorSmoother&, VectorSmoother&, Float4, int);       \
    template bool WavetableRenderCore::renderBlock<I, O, false, true>(                                              \
        WavetableRenderCore&, float*, float*, VectorSmoother&, VectorSmoother&, VectorSmoother&, Float4, int);       \
    template bool WavetableRenderCore::renderBlock<I, O, true, false>(                                              \
        WavetableRenderCore&, float*, float*, VectorSmoother&, VectorSmoother&, VectorSmoother&, Float4, int);       \
    template bool WavetableRenderCore::renderBlock<I, O, true, true>(                                               \
        WavetableRenderCore&, float*, float*, VectorSmoother&, VectorSmoother&, VectorSmoother&, Float4, int);
FELU_WAVETABLE_VARIANTS(0, 1)
FELU_WAVETABLE_VARIANTS(0, 2)
FELU_WAVETABLE_VARIANTS(0, 4)
FELU_WAVETABLE_VARIANTS(1, 1)
FELU_WAVETABLE_VARIANTS(1, 2)
FELU_WAVETABLE_VARIANTS(1, 4)
FELU_WAVETABLE_VARIANTS(2, 1)
FELU_WAVETABLE_VARIANTS(2, 2)
FELU_WAVETABLE_VARIANTS(2, 4)
#undef FELU_WAVETABLE_VARIANTS

} // namespace Vudarar::Dsp
