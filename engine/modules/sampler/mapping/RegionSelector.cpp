/*
 * Picks the regions that sound for a note and gives each a gain. It walks the published list while
 * counted as a reader, filters by trigger kind, key, velocity and round-robin position, then steps
 * the groups that played and scales overlapping regions by the crossfades switched on. Round-robin
 * positions persist between calls in a table that rebuild fills, so rebuild has to run after
 * regions or their groups change.
 */
#include "engine/modules/sampler/mapping/RegionSelector.h"

#include "engine/modules/sampler/mapping/MultiSample.h"
#include "engine/modules/sampler/mapping/Region.h"
#include "framework/threading/ReaderCount.h"
#include "framework/voices/QuarterWave.h"
#include "framework/voices/SharedRandom.h"

#include <algorithm>

namespace Sampler {
namespace {

constexpr int kRandomShift = 24;
constexpr std::uint32_t kRandomMask = 0xff;
constexpr int kRandomScaleShift = 8;

} // namespace

// Reserved up front, and select stops adding at the same limit, so filling the list does not
// allocate.
RegionSelector::RegionSelector() { selection.reserve(kMaxSelected); }

void RegionSelector::rebuild(Vor::MultiSample& multiSample)
{
    roundRobinStates.clear();
    ReaderScope reader(multiSample.readers);
    // Counts the members of each group. nextPosition wraps at this count, so the regions' indices
    // have to run from 0 to count - 1 for each to get its turn.
    for (const auto& region : multiSample.getRegions())
        if (region != nullptr && region->hasRoundRobinGroup())
            ++roundRobinStates[region->roundRobinGroup].count;
}

void RegionSelector::restartRoundRobins()
{
    for (auto& [group, state] : roundRobinStates) {
        // The count describes the regions, not the position, so it survives the reset.
        const std::uint32_t count = state.count;
        state = RoundRobinState();
        state.count = count;
    }
}

bool RegionSelector::fitsKind(std::uint32_t trigger, std::uint32_t kind)
{
    // A region that always triggers still does not answer a release; only one marked for release
    // does.
    if (kind == kTriggerRelease)
        return trigger == kTriggerRelease;
    return trigger == kind || trigger == kTriggerAlways;
}

const RegionSelector::Selection& RegionSelector::select(Vor::MultiSample& multiSample, std::int32_t key,
                                                        std::int32_t velocity, std::uint32_t kind)
{
    selection.clear();
    key = std::clamp(key, 0, kMaxMidiValue);
    velocity = std::clamp(velocity, 0, kMaxMidiValue);
    const float multiSampleGain = multiSample.gain.load(std::memory_order_relaxed);
    {
        ReaderScope reader(multiSample.readers);
        for (const auto& region : multiSample.getRegions()) {
            if (region == nullptr || !fitsKind(region->trigger.load(std::memory_order_relaxed), kind)
                || !region->contains(key, velocity))
                continue;
            if (region->hasRoundRobinGroup()
                && multiSample.roundRobins.getMode(region->roundRobinGroup) != Vor::RoundRobinList::kModeOff) {
                // A group unknown to the table stays silent until rebuild adds it.
                const auto state = roundRobinStates.find(region->roundRobinGroup);
                if (state == roundRobinStates.end()
                    || region->roundRobinIndex.load(std::memory_order_relaxed) != state->second.current)
                    continue;
                // Only noted here and stepped after the loop, so several regions sharing an index
                // sound together and the position cannot move halfway through the list.
                state->second.played = true;
            }
            if (selection.size() < kMaxSelected)
                selection.emplace_back(region.get(), multiSampleGain);
        }
    }
    stepRoundRobins(multiSample);
    if (multiSample.crossfadeVelocities.load(std::memory_order_relaxed))
        crossfade(true, static_cast<float>(velocity));
    if (multiSample.crossfadeNotes.load(std::memory_order_relaxed))
        crossfade(false, static_cast<float>(key));
    return selection;
}

void RegionSelector::crossfade(bool byVelocity, float position)
{
    for (std::size_t i = 0; i < selection.size(); ++i) {
        for (std::size_t j = i + 1; j < selection.size(); ++j) {
            const Vor::Region& a = *selection[i].first;
            const Vor::Region& b = *selection[j].first;
            // Overlap is strict and partial, so the lows differ and the divisors below are above
            // 0.
            if (byVelocity ? !a.velocityOverlaps(b) : !a.noteOverlaps(b))
                continue;
            const float lowA = static_cast<float>(byVelocity ? a.lowVelocity.get() : a.lowNote.get());
            const float lowB = static_cast<float>(byVelocity ? b.lowVelocity.get() : b.lowNote.get());
            const float highA = static_cast<float>(byVelocity ? a.highVelocity.get() : a.highNote.get());
            const float highB = static_cast<float>(byVelocity ? b.highVelocity.get() : b.highNote.get());
            // The region whose range starts lower fades out across the overlap.
            const bool aIsLower = lowA < lowB;
            // Runs from 0 to 1 across the overlap. For velocities 0-80 and 60-127 at 70 it is (70
            // - 60) / (80 - 60) = 0.5.
            const float x = aIsLower ? (position - lowB) / (highA - lowB) : (position - lowA) / (highB - lowA);
            const float s = Vudarar::cubicQuarterWave(std::clamp(x, 0.0f, 1.0f));
            const float fadeIn = s * s;
            const float fadeOut = 1.0f - fadeIn;
            // The two factors add up to 1. They multiply into the gain, so a region that overlaps
            // several others is scaled once for each pair.
            selection[i].second *= aIsLower ? fadeOut : fadeIn;
            selection[j].second *= aIsLower ? fadeIn : fadeOut;
        }
    }
}

void RegionSelector::stepRoundRobins(Vor::MultiSample& multiSample)
{
    for (auto& [group, state] : roundRobinStates) {
        // A group that did not sound keeps its position.
        if (!state.played)
            continue;
        state.played = false;
        state.previous = static_cast<std::int32_t>(state.current);
        state.current = nextPosition(multiSample.roundRobins.getMode(group), state.previous, state.count,
                                     state.current, state.ascending);
    }
}

std::uint32_t RegionSelector::nextPosition(std::uint32_t mode, std::int32_t previous, std::uint32_t count,
                                           std::uint32_t current, bool& ascending)
{
    // Guards the modulo below against division by 0.
    if (count == 0)
        return current;
    const auto n = static_cast<std::int32_t>(count);
    const auto up = static_cast<std::uint32_t>((previous + 1) % n);
    // Adding n first keeps the dividend from going negative: with 3 regions, 0 steps down to 2.
    const auto down = static_cast<std::uint32_t>((previous + n - 1) % n);
    switch (mode) {
    case Vor::RoundRobinList::kModeForward:
        return up;
    case Vor::RoundRobinList::kModeBackward:
        return down;
    case Vor::RoundRobinList::kModeBackAndForth:
        // Turns at the ends without repeating them: 3 regions play 0, 1, 2, 1, 0.
        if (previous == 0 && !ascending)
            ascending = true;
        else if (previous == n - 1 && ascending)
            ascending = false;
        return ascending ? up : down;
    case Vor::RoundRobinList::kModeRandom:
        return randomBelow(count);
    default:
        return current;
    }
}

std::uint32_t RegionSelector::randomBelow(std::uint32_t count)
{
    const std::uint64_t state = Vudarar::sharedRandomState.nextState();
    // Eight bits of the state are scaled by the count and divided by 256. With a count of 3, 85
    // gives 0 and 200 gives 2.
    const auto bits = static_cast<std::uint32_t>(state >> kRandomShift) & kRandomMask;
    return ((bits * count) >> kRandomScaleShift) & kRandomMask;
}

} // namespace Sampler
