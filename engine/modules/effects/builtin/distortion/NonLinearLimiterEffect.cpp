/*
 * Soft-clips stereo audio between two gains and draws the clipping curve for the panel. The
 * drawing reads PreGain from the effect, while a voice keeps its own gains, converted from 0 … 1
 * values as they arrive in its setParameter. Both paths go through gainOf and shape, so an edit to
 * either function moves the picture and the sound together.
 */
#include "engine/modules/effects/builtin/distortion/NonLinearLimiterEffect.h"

#include "engine/model/registry/BuiltInPluginRecords.h"
#include "engine/modules/effects/EffectGain.h"
#include "framework/voices/VoiceManager.h"

#include <cmath>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace Vor {

namespace {


// The transfer curve over inputs 0 … just below 1.5 at the module's "PreGain". UI thread.
class TransferCurve : public Vudarar::SampleProvider {
public:
    // Waveform version 0 leaves the points at 0 until refresh is called.
    TransferCurve(NonLinearLimiterEffect& module, std::size_t numPoints) : module(module), values(numPoints, 0.0f)
    {
        peakMode = kPeakPositive;
        dataVersion = static_cast<std::int32_t>(module.getWaveformVersion());
        if (dataVersion != 0)
            refresh();
    }

    std::size_t getNumSamples() const override { return values.size(); }
    float getSample(std::size_t index) const override { return values.at(index); }

    void refresh() override
    {
        const float gain = NonLinearLimiterEffect::gainOf(module.getParameter(NonLinearLimiterEffect::kPreGain));
        // An empty curve takes step 0 instead of dividing by 0. With 4 points the step is 0.375
        // and the inputs are 0, 0.375, 0.75 and 1.125; at a gain of 2 the third arrives at 1.5,
        // where the curve reaches 1.
        const float step = values.empty() ? 0.0f : NonLinearLimiterEffect::kClipKnee / static_cast<float>(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = NonLinearLimiterEffect::shape(gain * static_cast<float>(i) * step);
    }

private:
    NonLinearLimiterEffect& module;
    std::vector<float> values;
};

} // namespace

// A value of 0.75 gives 2^1 = 2, about +6 dB, and 0.25 gives 0.5.
float NonLinearLimiterEffect::gainOf(float value) { return std::exp2(2.0f * (2.0f * value - 1.0f)); }

NonLinearLimiterEffect::NonLinearLimiterEffect(IVorInstrument* instrument, const std::string& uid)
    : VorEffect(instrument, uid)
{
    resizeParameters(kNumParameters);
}

const VorParameterTable& NonLinearLimiterEffect::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = {
        row("PreGain").byDefault(kDefaultGainValue).shownAs(&NonLinearLimiterEffect::gainText),
        row("PostGain").byDefault(kDefaultGainValue).shownAs(&NonLinearLimiterEffect::gainText),
    };
    static_assert(std::size(kRows) == kNumParameters - kPreGain, "a row per parameter after the base's");
    // Static because a reference to it is returned; the rows must stand in the order of the
    // parameter indices from kPreGain on.
    static constexpr VorParameterTable kTable(kPreGain, kRows);
    return kTable;
}

std::string NonLinearLimiterEffect::gainText(float value) { return formatGainDb(gainOf(value)); }

void NonLinearLimiterEffect::setParameter(int index, float value)
{
    // The base goes first, so the version changes only after it has handled the value that
    // TransferCurve::refresh reads back. PostGain and Dry/Wet are not part of the drawn curve and
    // leave the version alone.
    VorEffect::setParameter(index, value);
    if (index == kPreGain)
        bumpWaveformVersion();
}

std::unique_ptr<Vudarar::IVoiceManager> NonLinearLimiterEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* NonLinearLimiterEffect::getPluginInfo() { return builtInRecord<NonLinearLimiterEffect>(); }

std::unique_ptr<Vudarar::SampleProvider> NonLinearLimiterEffect::getWaveformProvider(int, std::size_t numSamples, float)
{
    return std::make_unique<TransferCurve>(*this, numSamples);
}

std::string NonLinearLimiterEffect::getName(int) { return getPluginInfo()->displayName; }

// ---- Voice

void NonLinearLimiterEffect::Voice::setParameter(int index, float value)
{
    if (index == kPreGain)
        preGain = gainOf(value);
    else if (index == kPostGain)
        postGain = gainOf(value);
    else if (index == kDryWetParameter)
        mix = value;
}

bool NonLinearLimiterEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    for (int c = 0; c < 2; ++c) {
        const float* in = inputs[c] + start;
        float* out = outputs[c] + start;
        for (int i = 0; i < length; ++i) {
            const float x = in[i];
            // With x = 0.5, preGain 2, postGain 1 and mix 0.5 the clip gives 0.852 and the output
            // is 0.676. postGain follows the clip, so the wet signal can go up to ±4.
            out[i] = x + (shape(x * preGain) * postGain - x) * mix;
        }
    }
    return true;
}

} // namespace Vor
