#pragma once
// The process's table of loaded wavetables: the resolved path of a wavetable to a weak reference
// on its list of definitions, so oscillators asking for one wavetable share one list. The list
// lives while some module holds it. UI thread only; reached through its Executionner.

#include "dsp/wavetables/WavetableDefinition.h"
#include "framework/events/Registry.h"

#include <memory>
#include <string>
#include <vector>

namespace Vor::Osc {

// One definition per table of a loaded wavetable; never changed once built.
using WavetableList = std::vector<std::unique_ptr<const Vudarar::Dsp::WavetableDefinition>>;
using WavetableListPtr = std::shared_ptr<const WavetableList>;

class WavetableDataRegistry : public Vudarar::Registry<std::weak_ptr<const WavetableList>> {
public:
    // The live list registered under `key`, or null (also for an entry whose list is gone).
    WavetableListPtr findLive(const std::string& key) const;
    // Registers `list` under `key` unless a live list is there; an expired entry is replaced.
    // Answers whether `list` is now the registered one.
    bool addReplacingExpired(const std::string& key, const WavetableListPtr& list);
};

} // namespace Vor::Osc
