#include "engine/modules/filters/VorFilter.h"

VorFilter::VorFilter(IVorInstrument* instrument, const std::string& uid) : VorEffect(instrument, uid) {}

void VorFilter::setParameter(int index, float value)
{
    VorEffect::setParameter(index, value);
    if (changesResponse(index))
        bumpWaveformVersion();
}
