#pragma once
// Counts a render's heap calls for the plug-in only: a call counts when a frame of the calling
// thread's stack lies in the plug-in's binary, so that the host's own bookkeeping around a block
// (JUCE's buffer and event lists) is left out. Installed once the binary is loaded; main thread.

#include <string>

namespace FeluHost {

class PluginHeapAttribution {
public:
    // Finds the loaded binary whose path ends with `binaryName` and makes the counting allocator
    // count only the calls made through its code; false (nothing installed) when none is loaded.
    static bool install(const std::string& binaryName);
    static void uninstall();
};

} // namespace FeluHost
