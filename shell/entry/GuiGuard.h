#pragma once
// Keeps JUCE's GUI and message-manager support initialised while it lives. Guards are
// counted process-wide: the first one initialises the support, the last one to go shuts
// it down. Created and destroyed on the host's main thread.

#include <juce_events/juce_events.h>

namespace Vor {

class GuiGuard {
public:
    GuiGuard();
    ~GuiGuard();

    GuiGuard(const GuiGuard&) = delete;
    GuiGuard& operator=(const GuiGuard&) = delete;

    // Guards alive in the process.
    static int liveGuards();

private:
    juce::ScopedJuceInitialiser_GUI juceGui;
};

} // namespace Vor
