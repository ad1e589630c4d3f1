/*
 * Looks a tag up in the built-in table; a miss gives the address of one shared static empty
 * record, never null.
 */
#include "engine/modules/modulators/ModulatorRecords.h"

#include "engine/model/BuiltInPluginRecords.h"

namespace Vor {

const VorPluginInfo* modulatorRecord(const char* tag)
{
    static const VorPluginInfo kMissing { "", "", "", 0, 0, 0.0f };
    const VorPluginInfo* info = findBuiltInPluginInfo(tag);
    return info != nullptr ? info : &kMissing;
}

} // namespace Vor
