#pragma once
// The live engine plug-in objects of the process; the last one to leave tears
// down every process-wide singleton. A singleton itself; UI thread only.

#include "framework/events/Registry.h"

#include <map>

namespace Vudarar {

class VstPlugin;

class VstInstancesTracker : public Registry<VstPlugin*, VstPlugin*, std::map<VstPlugin*, VstPlugin*>, DummyMutex> {
public:
    // Joins the tracker (created on first use).
    static void addInstance(VstPlugin* plugin);
    // Leaves it; when that empties the tracker, every singleton is destroyed
    // (the tracker included). Nothing when the tracker does not exist.
    static void removeInstance(VstPlugin* plugin);
    // Live objects; 0 when the tracker does not exist.
    static std::size_t numInstances();
};

} // namespace Vudarar
