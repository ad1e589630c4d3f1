/*
 * Runs one of several oscillator models behind a common init, update and render interface, using a
 * constant table of function triples instead of virtual calls. initModel stores the selected index
 * and the rate and starts that model; later updates go through the selected slot, so initModel has
 * to come first. The adapter functions drop the arguments a model does not take.
 */
#include "dsp/voice-managed-synths/modernanalog/OscillatorModelContext.h"

namespace Ysk::Z5M {

namespace {

void contextSilentInit(OscillatorModelContext&, float, float) {}
void contextSilentUpdate(OscillatorModelContext&, bool, const float*, float) {}
// Writes zero to both channels as well as returning it, so a caller gets silence whether it reads
// the mono result or the stereo pair.
float contextSilentRender(OscillatorModelContext&, float, float& left, float& right)
{
    left = 0.0f;
    right = 0.0f;
    return 0.0f;
}

void contextWaveshaperInit(OscillatorModelContext& c, float rate, float startPhase) { c.waveshaper.init(rate, startPhase); }
void contextWaveshaperUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float startFreq)
{
    c.waveshaper.update(immediate, controls, startFreq);
}
// The mono result is the return value only; left and right are left untouched, so a caller must
// not read them for this model.
float contextWaveshaperRender(OscillatorModelContext& c, float frequency, float&, float&)
{
    return c.waveshaper.render(frequency);
}

void contextAdditiveInit(OscillatorModelContext& c, float rate, float) { c.additive.init(rate); }
void contextAdditiveUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float)
{
    c.additive.update(immediate, controls);
}
// Stereo output arrives through left and right, which the model fills by reference, in addition to
// the returned value.
float contextAdditiveRender(OscillatorModelContext& c, float frequency, float& left, float& right)
{
    return c.additive.render(frequency, left, right);
}

constexpr OscillatorModelContext::Slot kContextSilent = { contextSilentInit, contextSilentUpdate, contextSilentRender };

// One slot per model, in model order.
constexpr OscillatorModelContext::Slot kContextSlots[OscillatorModelContext::kModelCount] = {
    { contextWaveshaperInit, contextWaveshaperUpdate, contextWaveshaperRender },
    kContextSilent, // 3 OP FM
    kContextSilent, // Formant
    kContextSilent, // Poly-Saw
    kContextSilent, // Poly-Square
    kContextSilent, // Physical
    kContextSilent, // Electric
    kContextSilent, // Feedback
    { contextAdditiveInit, contextAdditiveUpdate, contextAdditiveRender },
    kContextSilent, // Organ
    kContextSilent, // Tuned Noise
};

// Indexed like kContextSlots, so a model added or moved there needs the same change here. Indices
// 3, 4, 8 and 10 are stereo.
constexpr bool kContextStereo[OscillatorModelContext::kModelCount] = { false, false, false, true,  true, false,
                                                                       false, false, true,  false, true };

} // namespace

// An index outside the table falls back to the waveshaper slot, so the returned reference is valid
// for any input.
const OscillatorModelContext::Slot& OscillatorModelContext::slotFor(int index)
{
    return index >= 0 && index < kModelCount ? kContextSlots[index] : kContextSlots[kWaveshaper];
}

bool OscillatorModelContext::isStereo(int index) { return index >= 0 && index < kModelCount && kContextStereo[index]; }

void OscillatorModelContext::initModel(int index, float sampleRate, float startPhase)
{
    // Uses the same fallback as slotFor, which keeps the stored index within the table.
    selected = index >= 0 && index < kModelCount ? index : kWaveshaper;
    rate = sampleRate;
    slot().init(*this, sampleRate, startPhase);
}

void OscillatorModelContext::updateModel(bool immediate, float c0, float c1, float c2, float c3, float c4, float c5,
                                         float startFreq)
{
    // Packs the six controls in order into one array, because every slot's update takes a pointer.
    // The array lives only for this call, so a model may not keep that pointer.
    const float controls[kControls] = { c0, c1, c2, c3, c4, c5 };
    slot().update(*this, immediate, controls, startFreq);
}

} // namespace Ysk::Z5M
