#pragma once
// Marks an event, idle or timer dispatch into panel items: a script "destroy"
// asked for meanwhile is carried out when the outermost dispatch ends, so no
// item is destroyed under the native code that called its script. UI thread only.

#include <cstddef>

namespace Vudarar {

class CustomPanelItem;

class PanelDispatchScope {
public:
    PanelDispatchScope();
    ~PanelDispatchScope();
    PanelDispatchScope(const PanelDispatchScope&) = delete;
    PanelDispatchScope& operator=(const PanelDispatchScope&) = delete;

    static bool isDispatching();
    // Queues `item` for destruction at the end of the outermost dispatch (once).
    static void deferDestroy(CustomPanelItem* item);
    // Drops `item` from the queue (its destructor calls this).
    static void forget(CustomPanelItem* item);
    static std::size_t pendingCount();
    // Whether `item` waits for its destruction (it hears no more notifications).
    static bool isPending(const CustomPanelItem* item);

private:
    static void runPending();
};

} // namespace Vudarar
