/*
 * Finds a built-in oscillator record by tag; an unknown tag yields one shared empty record, so the
 * result is never null.
 */
#include "engine/modules/oscillators/OscillatorRecords.h"

#include "engine/model/BuiltInPluginRecords.h"

namespace Vor::Osc {

const VorPluginInfo* oscillatorRecord(const char* tag)
{
    static const VorPluginInfo kMissing { "", "", "", 0, 0, 0.0f };
    const VorPluginInfo* info = findBuiltInPluginInfo(tag);
    return info != nullptr ? info : &kMissing;
}

} // namespace Vor::Osc
