/*
 * Subtracts and adds scaled copies of the last two inputs, so the output is never fed back and an
 * impulse is over after three samples. setParameter keeps b1 and r2 in step with the cutoff and
 * radius, and render applies them to both channels before the dry/wet mix. The radius value is
 * used directly as r, with no curve in between.
 */
#include "engine/modules/filters/TwoZeroesHighpassEffect.h"

#include "engine/modules/filters/TwoPoleDesign.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>

namespace Vor {
namespace {

namespace Design = TwoPoleDesign;

} // namespace

// ---- Module

TwoZeroesHighpassEffect::TwoZeroesHighpassEffect(IVorInstrument* instrument, const std::string& uid)
    : VorFilter(instrument, uid)
{
    resizeParameters(kNumParameters);
}

const VorParameterTable& TwoZeroesHighpassEffect::getParameterTable()
{
    static_assert(kCutoffParameter == VorEffect::kNumEffectParameters && kNumParameters == kCutoffParameter + 2,
                  "the shared rows stand for the cutoff and the radius");
    return Design::parameterTable();
}

std::unique_ptr<Vudarar::IVoiceManager> TwoZeroesHighpassEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* TwoZeroesHighpassEffect::getPluginInfo() { return builtInRecord<TwoZeroesHighpassEffect>(); }

bool TwoZeroesHighpassEffect::changesResponse(int index) { return getParameterTable().find(index) != nullptr; }

void TwoZeroesHighpassEffect::computeImpulseResponse(float* samples)
{
    const float c = Design::cosineTerm(Design::cutoffFrequency(getParameter(kCutoffParameter)) * getSamplePeriod());
    const float r = getParameter(kRadiusParameter);
    std::fill(samples, samples + kImpulseResponseLength, 0.0f);
    // These are the taps of render's sum with the sign of b1 written out. At r = 1 and c = 1 they
    // are 1, −2, 1, which add up to 0, so a constant input cancels. The response length must be at
    // least 3.
    samples[0] = 1.0f;
    samples[1] = -2.0f * c * r;
    samples[2] = r * r;
}

// ---- Voice

TwoZeroesHighpassEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

void TwoZeroesHighpassEffect::Voice::setParameter(int index, float value)
{
    if (index == kCutoffParameter)
        c = Design::cosineTerm(Design::cutoffFrequency(value) * module->getSamplePeriod());
    else if (index == kRadiusParameter)
        r = value;
    else
        return;
    // Recomputed for either parameter, since b1 needs both c and r; at r = 0 both products are 0
    // and the input passes unfiltered.
    b1 = 2.0f * c * r;
    r2 = r * r;
}

void TwoZeroesHighpassEffect::Voice::clear()
{
    for (int ch = 0; ch < 2; ++ch)
        x1[ch] = x2[ch] = 0.0f;
}

bool TwoZeroesHighpassEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // Falls back to fully dry when the voice has no dry/wet modulation value.
    const float mix = getNumModulationValues() > kDryWetParameter ? getModulationValue(kDryWetParameter) : 0.0f;
    const float offsets[2] = { Design::kDenormalOffset, -Design::kDenormalOffset };
    for (int ch = 0; ch < 2; ++ch) {
        const float* in = inputs[ch] + start;
        float* out = outputs[ch] + start;
        float last = x1[ch], beforeLast = x2[ch];
        for (int j = 0; j < length; ++j) {
            const float dry = in[j];
            const float x = dry + offsets[ch];
            const float y = x - b1 * last + r2 * beforeLast;
            // The older input moves first; storing x before this would leave both memories with
            // the same sample.
            beforeLast = last;
            last = x;
            out[j] = dry + (y - dry) * mix;
        }
        // The next block continues from these inputs, so splitting a buffer into blocks doesn't
        // change the result.
        x1[ch] = last;
        x2[ch] = beforeLast;
    }
    return true;
}

} // namespace Vor
