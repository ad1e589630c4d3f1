#pragma once
// The latency an instance reports once prepared. A VST3 plug-in announces a new latency
// through its component handler, which JUCE passes on through the message queues of the
// plug-in and of this host: the host's figure is current only once that announcement has
// been served. Main (message) thread.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace FeluHost {

// The latency the plug-in's audio processor gives when asked directly; none when the
// instance is not a VST3 one.
std::optional<int> processorLatency(juce::AudioPluginInstance& plugin);

// Serves the messages waiting on this thread, then, while the host's latency of `plugin`
// differs from its processor's own, the messages that come, up to `limitMs` (a guard
// against a plug-in that never announces its latency). Returns the host's latency then.
int serveUntilLatencyAnnounced(juce::AudioPluginInstance& plugin, int limitMs);

} // namespace FeluHost
