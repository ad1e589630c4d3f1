/*
 * Counts the live guards; the destructor body runs before the juceGui member goes, so JUCE is
 * still up when the stage is recorded.
 */
#include "shell/entry/GuiGuard.h"

#include "shell/product/ProductLifecycle.h"

#include <atomic>

namespace Vor {
namespace {

std::atomic<int> guardCount { 0 };

} // namespace

GuiGuard::GuiGuard() { guardCount.fetch_add(1); }

GuiGuard::~GuiGuard()
{
    guardCount.fetch_sub(1);
    ProductLifecycle::record(ProductLifecycle::kGuiGuard);
}

int GuiGuard::liveGuards() { return guardCount.load(); }

} // namespace Vor
