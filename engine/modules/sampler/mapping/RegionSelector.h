#pragma once
// Chooses the regions of a multisample a note starts: trigger kind, key and velocity,
// round-robin positions and the velocity and note crossfade gains. Built for one
// multisample on the UI thread (the group counts); `select` runs on the audio thread
// and never allocates (the selection holds at most kMaxSelected regions).

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Vor {
class MultiSample;
class Region;
} // namespace Vor

namespace Sampler {

class RegionSelector {
public:
    // Trigger kinds of a start: at release, as the only held note, with other notes held.
    static constexpr std::uint32_t kTriggerRelease = 1;
    static constexpr std::uint32_t kTriggerSoleNote = 2;
    static constexpr std::uint32_t kTriggerWithOthers = 3;
    static constexpr std::uint32_t kTriggerAlways = 0;
    static constexpr std::size_t kMaxSelected = 32;
    static constexpr std::int32_t kMaxMidiValue = 127;

    // Position of one round-robin group.
    struct RoundRobinState {
        std::uint32_t count = 0;
        std::int32_t previous = -1;
        std::uint32_t current = 0;
        bool ascending = true;
        bool played = false;
    };
    using Selection = std::vector<std::pair<Vor::Region*, float>>;

    RegionSelector();

    // UI thread: one state per round-robin group of `multiSample`, counting its regions.
    void rebuild(Vor::MultiSample& multiSample);

    // Audio thread, the caller holding the multisample's readers: the regions of
    // `multiSample` for (key, velocity) and the trigger kind, with their gains; steps the
    // round robins. Regions past kMaxSelected are left out.
    const Selection& select(Vor::MultiSample& multiSample, std::int32_t key, std::int32_t velocity,
                            std::uint32_t kind);

    // Every round robin back to its first position, as rebuild leaves it (no allocation).
    void restartRoundRobins();

    const Selection& getSelection() const { return selection; }
    const std::map<std::string, RoundRobinState>& getRoundRobinStates() const { return roundRobinStates; }

    // The position after `previous` in a group of `count` for `mode` (a random draw for
    // mode 4 takes the shared random state); `ascending` is the back-and-forth direction.
    static std::uint32_t nextPosition(std::uint32_t mode, std::int32_t previous, std::uint32_t count,
                                      std::uint32_t current, bool& ascending);
    // ((bits 24 … 31 of the next shared random state) × n) >> 8, low 8 bits: 0 … n − 1 for n ≤ 256.
    static std::uint32_t randomBelow(std::uint32_t count);

private:
    static bool fitsKind(std::uint32_t trigger, std::uint32_t kind);
    void stepRoundRobins(Vor::MultiSample& multiSample);
    void crossfade(bool byVelocity, float position);

    std::map<std::string, RoundRobinState> roundRobinStates;
    Selection selection;
};

} // namespace Sampler
