#pragma once
// The registration record of a modulator kind of this library, taken from the table of
// built-in records. Read-only; any thread.

#include "engine/model/VorPluginInfo.h"

namespace Vor {

// The built-in record of `tag`, or an empty record when the table lacks it.
const VorPluginInfo* modulatorRecord(const char* tag);

} // namespace Vor
