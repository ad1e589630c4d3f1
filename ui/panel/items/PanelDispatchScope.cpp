#include "ui/panel/items/PanelDispatchScope.h"

#include "ui/panel/items/CustomPanelItem.h"

#include <algorithm>
#include <vector>

namespace Vudarar {

namespace {

int depth = 0;

std::vector<CustomPanelItem*>& pending()
{
    static std::vector<CustomPanelItem*> items;
    return items;
}

} // namespace

PanelDispatchScope::PanelDispatchScope() { ++depth; }

PanelDispatchScope::~PanelDispatchScope()
{
    if (depth == 1)
        runPending();
    --depth;
}

bool PanelDispatchScope::isDispatching() { return depth > 0; }

void PanelDispatchScope::deferDestroy(CustomPanelItem* item)
{
    auto& items = pending();
    if (std::find(items.begin(), items.end(), item) == items.end())
        items.push_back(item);
}

void PanelDispatchScope::forget(CustomPanelItem* item)
{
    auto& items = pending();
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

std::size_t PanelDispatchScope::pendingCount() { return pending().size(); }

bool PanelDispatchScope::isPending(const CustomPanelItem* item)
{
    const auto& items = pending();
    return std::find(items.begin(), items.end(), item) != items.end();
}

void PanelDispatchScope::runPending()
{
    // Still inside the outermost scope: a destroy asked for by a "whenDeleted" or
    // "whenRemoved" run here joins the queue and is taken in this same loop.
    auto& items = pending();
    while (!items.empty()) {
        CustomPanelItem* item = items.front();
        items.erase(items.begin());
        item->destroyNow();
    }
}

} // namespace Vudarar
