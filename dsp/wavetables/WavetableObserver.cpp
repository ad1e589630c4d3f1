#include "dsp/wavetables/WavetableObserver.h"

#include "dsp/wavetables/WavetableDefinition.h"

namespace Vudarar::Dsp {

WavetableObserver::~WavetableObserver() = default;

void WavetableObserver::wavetableChanged(WavetableDefinition& definition)
{
    definition.buildTables();
}

} // namespace Vudarar::Dsp
