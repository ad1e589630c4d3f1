#pragma once
// Test hooks of the product's engine object: the number of engine objects alive and
// an optional recorder told each stage of their destruction. UI thread only.

#include <functional>

namespace Vor {

class ProductLifecycle {
public:
    // Destruction stages, in the order they run.
    static constexpr const char* kGuiGuard = "gui guard";
    static constexpr const char* kEditor = "editor";
    static constexpr const char* kParametersHolder = "parameters holder";
    static constexpr const char* kDescriptionHolder = "description holder";

    using Recorder = std::function<void(const char* stage)>;

    // Installs the recorder; an empty one stops recording.
    static void setRecorder(Recorder recorder);
    static void record(const char* stage);

    static int liveEngines();
    static void engineBuilt();
    static void engineDestroyed();
};

} // namespace Vor
