/*
 * Routes one oscillator's calls to the selected model through a table of function pointers. Small
 * adapters give every model the same init, update and render signature and drop the arguments that
 * a model doesn't take. initModel stores the selection, and updateModel and renderModel follow it,
 * so initModel has to come first for a new note. The table, the stereo flags and the Model enum
 * are tied together by index alone and must change together.
 */
#include "dsp/instruments/modernanalog/models/OscillatorModelContext.h"

namespace Ysk::Z5M {

namespace {

// The start phase reaches only the waveshaper, FM, formant and feedback models; the other init
// adapters leave that parameter unnamed and drop it.
void contextWaveshaperInit(OscillatorModelContext& c, float rate, float startPhase) { c.waveshaper.init(rate, startPhase); }
void contextWaveshaperUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float startFreq)
{
    c.waveshaper.update(immediate, controls, startFreq);
}
// Adapters with unnamed left and right never write them, so for these models the caller must take
// the returned sample.
float contextWaveshaperRender(OscillatorModelContext& c, float frequency, float&, float&)
{
    return c.waveshaper.render(frequency);
}

void contextFmInit(OscillatorModelContext& c, float rate, float startPhase) { c.fm.init(rate, startPhase); }
void contextFmUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float startFreq)
{
    c.fm.update(immediate, controls, startFreq);
}
float contextFmRender(OscillatorModelContext& c, float frequency, float&, float&) { return c.fm.render(frequency); }

void contextFormantInit(OscillatorModelContext& c, float rate, float startPhase) { c.formant.init(rate, startPhase); }
// The start frequency is dropped here because this model's update has no such parameter; its pitch
// arrives with each render call.
void contextFormantUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float)
{
    c.formant.update(immediate, controls);
}
float contextFormantRender(OscillatorModelContext& c, float frequency, float&, float&)
{
    return c.formant.render(frequency);
}

// Saw and square differ only in this flag. It is stored in the shared poly state, which is why one
// update and one render adapter serve both slots.
void contextPolySawInit(OscillatorModelContext& c, float rate, float) { c.poly.init(rate, false); }
void contextPolySquareInit(OscillatorModelContext& c, float rate, float) { c.poly.init(rate, true); }
void contextPolyUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float)
{
    c.poly.update(immediate, controls);
}
// Writes left and right and also returns a value, so a caller can use either form.
float contextPolyRender(OscillatorModelContext& c, float frequency, float& left, float& right)
{
    return c.poly.render(frequency, left, right);
}

void contextPhysicalInit(OscillatorModelContext& c, float rate, float) { c.physical.init(rate); }
// The start frequency is passed on because the string model derives its damping and the length of
// its opening burst from it.
void contextPhysicalUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float startFreq)
{
    c.physical.update(immediate, controls, startFreq);
}
float contextPhysicalRender(OscillatorModelContext& c, float frequency, float&, float&)
{
    return c.physical.render(frequency);
}

void contextElectricInit(OscillatorModelContext& c, float rate, float) { c.electric.init(rate); }
void contextElectricUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float startFreq)
{
    c.electric.update(immediate, controls, startFreq);
}
float contextElectricRender(OscillatorModelContext& c, float frequency, float&, float&)
{
    return c.electric.render(frequency);
}

void contextFeedbackInit(OscillatorModelContext& c, float rate, float startPhase) { c.feedback.init(rate, startPhase); }
void contextFeedbackUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float)
{
    c.feedback.update(immediate, controls);
}
float contextFeedbackRender(OscillatorModelContext& c, float frequency, float&, float&)
{
    return c.feedback.render(frequency);
}

void contextAdditiveInit(OscillatorModelContext& c, float rate, float) { c.additive.init(rate); }
void contextAdditiveUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float)
{
    c.additive.update(immediate, controls);
}
float contextAdditiveRender(OscillatorModelContext& c, float frequency, float& left, float& right)
{
    return c.additive.render(frequency, left, right);
}

// The organ takes no start phase: its init sets all partial phases to zero.
void contextOrganInit(OscillatorModelContext& c, float rate, float) { c.organ.init(rate); }
void contextOrganUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float)
{
    c.organ.update(immediate, controls);
}
float contextOrganRender(OscillatorModelContext& c, float frequency, float&, float&) { return c.organ.render(frequency); }

void contextTunedNoiseInit(OscillatorModelContext& c, float rate, float) { c.tunedNoise.init(rate); }
void contextTunedNoiseUpdate(OscillatorModelContext& c, bool immediate, const float* controls, float)
{
    c.tunedNoise.update(immediate, controls);
}
float contextTunedNoiseRender(OscillatorModelContext& c, float frequency, float& left, float& right)
{
    return c.tunedNoise.render(frequency, left, right);
}

// One slot per model, in model order.
constexpr OscillatorModelContext::Slot kContextSlots[OscillatorModelContext::kModelCount] = {
    { contextWaveshaperInit, contextWaveshaperUpdate, contextWaveshaperRender },
    { contextFmInit, contextFmUpdate, contextFmRender },
    { contextFormantInit, contextFormantUpdate, contextFormantRender },
    { contextPolySawInit, contextPolyUpdate, contextPolyRender },
    { contextPolySquareInit, contextPolyUpdate, contextPolyRender },
    { contextPhysicalInit, contextPhysicalUpdate, contextPhysicalRender },
    { contextElectricInit, contextElectricUpdate, contextElectricRender },
    { contextFeedbackInit, contextFeedbackUpdate, contextFeedbackRender },
    { contextAdditiveInit, contextAdditiveUpdate, contextAdditiveRender },
    { contextOrganInit, contextOrganUpdate, contextOrganRender },
    { contextTunedNoiseInit, contextTunedNoiseUpdate, contextTunedNoiseRender },
};

// True at 3, 4, 8 and 10: the two poly models, additive and tuned noise. These must be the slots
// whose render adapter passes left and right on; a wrong true would make a caller read outputs
// that were not written.
constexpr bool kContextStereo[OscillatorModelContext::kModelCount] = { false, false, false, true,  true, false,
                                                                       false, false, true,  false, true };

} // namespace

const OscillatorModelContext::Slot& OscillatorModelContext::slotFor(int index)
{
    // The range check comes before the array access, so a negative or too large index falls back
    // to the waveshaper instead of reading outside the table.
    return index >= 0 && index < kModelCount ? kContextSlots[index] : kContextSlots[kWaveshaper];
}

// An index out of range answers false, which agrees with the mono waveshaper that slotFor returns
// for it.
bool OscillatorModelContext::isStereo(int index) { return index >= 0 && index < kModelCount && kContextStereo[index]; }

void OscillatorModelContext::initModel(int index, float sampleRate, float startPhase)
{
    // The selection must be stored before slot() is called, since slot() reads it. Only the chosen
    // model is initialised; the states of the others keep their old contents.
    selected = index >= 0 && index < kModelCount ? index : kWaveshaper;
    rate = sampleRate;
    slot().init(*this, sampleRate, startPhase);
}

void OscillatorModelContext::updateModel(bool immediate, float c0, float c1, float c2, float c3, float c4, float c5,
                                         float startFreq)
{
    // The array lives only for this call. The models get a bare pointer with no length, so the
    // order c0 to c5 and the count of six are the whole contract.
    const float controls[kControls] = { c0, c1, c2, c3, c4, c5 };
    slot().update(*this, immediate, controls, startFreq);
}

} // namespace Ysk::Z5M
