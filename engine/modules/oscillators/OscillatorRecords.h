#pragma once
// The registration record of an oscillator kind of this library, taken from the table
// of built-in records. Read-only; any thread.

#include "engine/model/VorPluginInfo.h"

namespace Vor::Osc {

// The built-in record of `tag`, or an empty record when the table lacks it.
const VorPluginInfo* oscillatorRecord(const char* tag);

} // namespace Vor::Osc
