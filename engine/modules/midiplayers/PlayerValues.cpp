/*
 * Looks up a kind's built-in record by its tag, with one shared blank record standing in when none
 * is found.
 */
#include "engine/modules/midiplayers/PlayerValues.h"

#include "engine/model/BuiltInPluginRecords.h"

namespace Vor::PlayerValues {

const VorPluginInfo* recordOf(const char* tag)
{
    static const VorPluginInfo kMissing { "", "", "", 0, 0, 0.0f };
    const VorPluginInfo* info = findBuiltInPluginInfo(tag);
    return info != nullptr ? info : &kMissing;
}

} // namespace Vor::PlayerValues
