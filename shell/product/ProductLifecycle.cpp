/*
 * Keeps the process-wide engine count and passes destruction stages to the recorder, if one is
 * set.
 */
#include "shell/product/ProductLifecycle.h"

#include <atomic>
#include <utility>

namespace Vor {
namespace {

// A function-local static is built on first use, whatever the order of static initialisation.
ProductLifecycle::Recorder& recorderSlot()
{
    static ProductLifecycle::Recorder recorder;
    return recorder;
}

std::atomic<int> liveCount { 0 };

} // namespace

void ProductLifecycle::setRecorder(Recorder recorder) { recorderSlot() = std::move(recorder); }

void ProductLifecycle::record(const char* stage)
{
    // Calling an empty std::function would throw.
    if (recorderSlot())
        recorderSlot()(stage);
}

int ProductLifecycle::liveEngines() { return liveCount.load(); }
void ProductLifecycle::engineBuilt() { liveCount.fetch_add(1); }
void ProductLifecycle::engineDestroyed() { liveCount.fetch_sub(1); }

} // namespace Vor
