#include "engine/modules/filters/VorFilter.h"

#include "framework/voices/TuningScale.h"

VorFilter::VorFilter(IVorInstrument* instrument, const std::string& uid) : VorEffect(instrument, uid)
{
    // Filter cutoffs map through the default scale, built on first use: build it here on
    // the UI thread so a voice never allocates it on the audio thread.
    Vudarar::TuningScale::getDefault();
}

void VorFilter::setParameter(int index, float value)
{
    VorEffect::setParameter(index, value);
    if (changesResponse(index))
        bumpWaveformVersion();
}
