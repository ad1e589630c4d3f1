#pragma once
// The registration record of a filter kind of this library, taken from the table of
// built-in records. Read-only; any thread.

#include "engine/model/VorPluginInfo.h"

namespace Vor::Filter {

// The built-in record of `tag`, or an empty record when the table lacks it.
const VorPluginInfo* filterRecord(const char* tag);

} // namespace Vor::Filter
