/*
 * Runs a two-pole recursion whose output is soft-clipped before it is fed back, so the clip is
 * part of the loop. Parameter changes reach a voice through setParameter, which refreshes the
 * coefficients that render then reads for both channels. The impulse response repeats the same
 * recursion on the module's own parameter values, without the denormal offset or the dry/wet mix.
 */
#include "engine/modules/filters/TwoPolesLowpassEffect.h"

#include "engine/modules/filters/TwoPoleDesign.h"
#include "framework/events/ParameterFormatters.h"
#include "framework/voices/VoiceManager.h"

namespace Vor {
namespace {

namespace Design = TwoPoleDesign;

} // namespace

// ---- Module

TwoPolesLowpassEffect::TwoPolesLowpassEffect(IVorInstrument* instrument, const std::string& uid)
    : VorFilter(instrument, uid)
{
    resizeParameters(kNumParameters);
}

const VorParameterTable& TwoPolesLowpassEffect::getParameterTable()
{
    static_assert(kCutoffParameter == VorEffect::kNumEffectParameters && kNumParameters == kCutoffParameter + 2,
                  "the shared rows stand for the cutoff and the radius");
    return Design::parameterTable();
}

std::unique_ptr<Vudarar::IVoiceManager> TwoPolesLowpassEffect::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* TwoPolesLowpassEffect::getPluginInfo() { return builtInRecord<TwoPolesLowpassEffect>(); }

bool TwoPolesLowpassEffect::changesResponse(int index) { return getParameterTable().find(index) != nullptr; }

void TwoPolesLowpassEffect::computeImpulseResponse(float* samples)
{
    const float c = Design::cosineTerm(Design::cutoffFrequency(getParameter(kCutoffParameter)) * getSamplePeriod());
    const float r = radiusOf(getParameter(kRadiusParameter));
    const float b1 = 2.0f * c * r;
    const float r2 = r * r;
    float previous = 0.0f, beforePrevious = 0.0f;
    float input = 1.0f;
    for (std::size_t i = 0; i < kImpulseResponseLength; ++i) {
        // Equals b1 · y1 + (1 − r²) · x − r² · y2, so the input gain falls as the radius grows.
        // With a radius value of 0.5, r = 0.75 and r² = 0.5625: the first sample is
        // softClip(0.4375) ≈ 0.425.
        const float y = softClip(b1 * previous + input - (input + beforePrevious) * r2);
        samples[i] = y;
        beforePrevious = previous;
        previous = y;
        input = 0.0f;
    }
}

// ---- Voice

TwoPolesLowpassEffect::Voice::Voice(Vudarar::VoiceOwner* owner) : VorPlugin::VorVoice(owner) {}

void TwoPolesLowpassEffect::Voice::setParameter(int index, float value)
{
    if (index == kCutoffParameter)
        c = Design::cosineTerm(Design::cutoffFrequency(value) * module->getSamplePeriod());
    else if (index == kRadiusParameter)
        r = radiusOf(value);
    else
        return;
    // Both products depend on r, and b1 on c too, so either parameter refreshes them; other
    // indices have already returned.
    b1 = 2.0f * c * r;
    r2 = r * r;
}

void TwoPolesLowpassEffect::Voice::clear()
{
    for (int ch = 0; ch < 2; ++ch)
        y1[ch] = y2[ch] = 0.0f;
}

bool TwoPolesLowpassEffect::Voice::render(float** inputs, float** outputs, int start, int length)
{
    // Without a dry/wet modulation value the mix is 0 and the output is the dry input.
    const float mix = getNumModulationValues() > kDryWetParameter ? getModulationValue(kDryWetParameter) : 0.0f;
    const float offsets[2] = { Design::kDenormalOffset, -Design::kDenormalOffset };
    for (int ch = 0; ch < 2; ++ch) {
        const float* in = inputs[ch] + start;
        float* out = outputs[ch] + start;
        float last = y1[ch], beforeLast = y2[ch];
        for (int j = 0; j < length; ++j) {
            const float dry = in[j];
            const float x = dry + offsets[ch];
            const float y = softClip(b1 * last + x - (x + beforeLast) * r2);
            beforeLast = last;
            last = y;
            // The mix uses the input without the offset, and dry is read before this write, so in
            // and out may be the same buffer.
            out[j] = dry + (y - dry) * mix;
        }
        y1[ch] = last;
        y2[ch] = beforeLast;
    }
    return true;
}

} // namespace Vor
