/*
 * Looks a tag up and falls back to one static empty record, so callers never get null.
 */
#include "engine/modules/filters/FilterRecords.h"

#include "engine/model/BuiltInPluginRecords.h"

namespace Vor::Filter {

const VorPluginInfo* filterRecord(const char* tag)
{
    static const VorPluginInfo kMissing { "", "", "", 0, 0, 0.0f };
    const VorPluginInfo* info = findBuiltInPluginInfo(tag);
    return info != nullptr ? info : &kMissing;
}

} // namespace Vor::Filter
