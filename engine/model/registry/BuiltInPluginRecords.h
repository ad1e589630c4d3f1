#pragma once
// The registration records of every built-in module kind, as one static table in
// registration order. Kinds return their record from here. Read-only; any thread.

#include "engine/model/VorPluginInfo.h"

#include <cstddef>
#include <string_view>

namespace Vor {

struct BuiltInPluginRecord {
    VorPluginKind kind;
    VorPluginInfo info;
};

// The whole table, in registration order (oscillators, effects, modulators with
// the two utilities between "lSNAP" and "@SMO", MIDI players).
const BuiltInPluginRecord* builtInPluginRecords();
std::size_t numBuiltInPluginRecords();

// The record of a built-in tag (exact, case-sensitive), or null.
const BuiltInPluginRecord* findBuiltInPluginRecord(std::string_view tag);
const VorPluginInfo* findBuiltInPluginInfo(std::string_view tag);

} // namespace Vor
