/*
 * Keeps the registry of live plug-in objects, which the first one to join creates and the last one
 * to leave destroys together with the process's other singletons.
 */
#include "framework/plugin/VstInstancesTracker.h"

#include "framework/threading/Executionner.h"

namespace Vudarar {

void VstInstancesTracker::addInstance(VstPlugin* plugin)
{
    Executionner<VstInstancesTracker>::getInstance()->add(plugin, plugin);
}

void VstInstancesTracker::removeInstance(VstPlugin* plugin)
{
    // Passing true looks the tracker up without creating one.
    VstInstancesTracker* tracker = Executionner<VstInstancesTracker>::getInstance(true);
    if (tracker == nullptr || !tracker->remove(plugin))
        return;
    if (tracker->size() == 0)
        destroyExecutionners(nullptr);
}

std::size_t VstInstancesTracker::numInstances()
{
    VstInstancesTracker* tracker = Executionner<VstInstancesTracker>::getInstance(true);
    return tracker != nullptr ? tracker->size() : 0;
}

} // namespace Vudarar
