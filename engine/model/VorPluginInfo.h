#pragma once
// The registration record of one module kind: tag, names, capability flags,
// panel version and load weight. Static, read-only data; any thread.

#include <cstdint>

// Capability bits of a registration record's flags word.
namespace VorPluginFlags {
constexpr std::uint64_t kAlwaysSet = 0x2;
constexpr std::uint64_t kCommon = 0x4;
// The module may run at processing level 0 (one voice per layer voice).
constexpr std::uint64_t kPerVoiceLevel = 0x8;
// The module may run at processing levels 1 and 2 (one global voice); also the default.
constexpr std::uint64_t kGlobalLevels = 0x10;
constexpr std::uint64_t kSignalProcessor = 0x20;
// The module listens to MIDI.
constexpr std::uint64_t kReceivesMidi = 0x40;
// The instrument lists the module among its effect buses.
constexpr std::uint64_t kEffectBus = 0x80;
// The module may carry a custom feedback effect.
constexpr std::uint64_t kFeedbackPlugin = 0x100;
// In a serial chain the next module reads this module's input, not its output.
constexpr std::uint64_t kAnalysis = 0x200;
// Containers still call the module's voices while it is bypassed.
constexpr std::uint64_t kProcessedWhileBypassed = 0x400;
// The module's onHostEvent runs at every editor tick.
constexpr std::uint64_t kHostEvents = 0x800;
// Transport start and stop reach the module.
constexpr std::uint64_t kTransportAware = 0x1000;
} // namespace VorPluginFlags

struct VorPluginInfo {
    const char* key;
    const char* displayName;
    const char* category;
    std::uint64_t flags;
    std::int64_t panelVersion;
    float loadWeight;

    bool hasFlag(std::uint64_t flag) const { return (flags & flag) != 0; }
};

// The five families of module kinds, each with its own factory.
enum class VorPluginKind { Oscillator, Effect, Modulator, MidiPlayer, Utility };
