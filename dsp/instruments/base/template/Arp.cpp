/*
 * Turns a list of held keys into a timed run of single notes. noteOn, noteOff and the hold
 * functions edit the list, and process walks one block, alternating note-offs at the gate end with
 * new steps. Times are samples on a running clock that marks the block's start until process ends,
 * so events for a block must arrive before its process call. A step begins at stepStart, and
 * duration() tells how long its present phase lasts, which depends on whether a note is sounding.
 * The play position moves on at the gate end, through nextStep and advance.
 */
#include "dsp/instruments/base/template/Arp.h"

#include "dsp/base/math/RandomGenerators.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ysk::Z5M::Midi {

namespace {
// Length, then step values: a value multiplies the step's duration and 0 is a rest of one plain
// step. Each row therefore spans four plain steps, as in 2 + 1 (rest) + 1 for {2, 0, 1}.
constexpr Arp::Pattern kArpPatterns[Arp::kPatterns] = {
    {4, {1, 1, 1, 1}}, {3, {1, 1, 2}}, {4, {0, 1, 0, 1}}, {3, {2, 1, 1}}, {4, {1, 1, 0, 1}},
    {3, {2, 0, 1}},    {4, {1, 1, 1, 0}}, {4, {0, 0, 1, 1}}, {3, {1, 0, 2}}, {4, {1, 1, 0, 0}},
};
constexpr int kArpSemitonesPerOctave = 12;
constexpr int kArpNoNoteBelow = 128; // the remembered lowest note of an empty list
constexpr int kArpNoNoteAbove = -1;  // and its highest
// Longest phase of a step, so that the clock arithmetic cannot overflow.
constexpr double kArpLongestDuration = 1e15;
} // namespace

const char* const Arp::kModeNames[kModes] = {"As Played",        "Up",        "Down",
                                             "Up & Down",        "Up & Down Repeat", "Down & Up",
                                             "Down & Up Repeat", "Random"};

// noteOn refuses notes beyond this count, so its push_back does not have to grow the list.
Arp::Arp() { held.reserve(kMaxHeld); }

const Arp::Pattern& Arp::getPattern(int index) { return kArpPatterns[std::clamp(index, 0, kPatterns - 1)]; }

// Whole samples per step, cut down: 44100 Hz at 8 steps a second gives 5512. An unusable synced
// rate falls back to the free one. A free rate of 0 gives infinity and so the largest integer,
// while a NaN or negative quotient gives 1.
std::int32_t Arp::stepLength(double sampleRate, double syncedHz, bool synced, double freeHz)
{
    const double hz = synced && std::isfinite(syncedHz) && syncedHz > 0.0 ? syncedHz : freeHz;
    const double steps = sampleRate / hz;
    if (!(steps >= 1.0))
        return 1;
    if (steps >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(steps);
}

// ---- Held list ----

void Arp::recomputeExtremes()
{
    lowestIndex = -1;
    highestIndex = -1;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const std::int32_t n = held[i].note;
        if (n >= 0 && (lowestIndex < 0 || n < held[static_cast<std::size_t>(lowestIndex)].note))
            lowestIndex = static_cast<std::int32_t>(i);
        if (n <= kHighestNote && (highestIndex < 0 || n > held[static_cast<std::size_t>(highestIndex)].note))
            highestIndex = static_cast<std::int32_t>(i);
    }
}

// Callers here have no offset at hand, so the note-off is left for the next process call. The
// clock can go back to 0 because no press time is left that refers to it.
void Arp::endRunIfEmpty()
{
    if (!held.empty())
        return;
    clock = 0;
    if (isSounding())
        noteOffPending = true;
}

// A repeated key is taken out and added again at the end, which renews its place in the played
// order, its press time and its latch. Only a list that ends up with one note starts a new run;
// further notes join the one in progress.
void Arp::noteOn(std::int32_t note, std::uint8_t velocity, std::int32_t offset)
{
    if (held.size() >= static_cast<std::size_t>(kMaxHeld))
        return;
    // Read before the erase, which may leave the stored indices pointing at other notes.
    const std::int32_t lowNote = lowestIndex >= 0 ? held[static_cast<std::size_t>(lowestIndex)].note : kArpNoNoteBelow;
    const std::int32_t highNote = highestIndex >= 0 ? held[static_cast<std::size_t>(highestIndex)].note : kArpNoNoteAbove;
    const std::size_t before = held.size();
    held.erase(std::remove_if(held.begin(), held.end(), [note](const Held& h) { return h.note == note; }), held.end());
    const bool removed = held.size() != before;
    // A note left over from the previous run has to end before the new run's first note, not at
    // the pending place in process.
    if (held.empty()) {
        if (isSounding())
            sendNoteOff(offset);
        noteOffPending = false;
    }
    held.push_back({note, velocity, false, clock});
    if (!removed) {
        const auto added = static_cast<std::int32_t>(held.size() - 1);
        if (note >= 0 && lowNote > note)
            lowestIndex = added;
        if (note <= kHighestNote && highNote < note)
            highestIndex = added;
    } else {
        recomputeExtremes();
    }
    if (held.size() > 1)
        return;
    restart();
    if (!enabled)
        return;
    const vqStreamInfo* info = output != nullptr ? output->getStreamInfo() : nullptr;
    const double beat = info != nullptr ? info->samplesPerBeat : 0.0;
    if (syncToTransport && info != nullptr && (info->playing & 0xFF) != 0 && std::isfinite(beat) && beat >= 1.0 &&
        std::isfinite(info->songPosition) && beat < static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        const double fraction = info->songPosition - std::floor(info->songPosition);
        // Samples from the block's start to the next beat: at song position 4.75 with 22050
        // samples a beat, 22050 - 16537 = 5513.
        const std::int64_t nextBeat = static_cast<std::int32_t>(beat) - static_cast<std::int32_t>(fraction * beat);
        if (nextBeat >= offset && nextBeat < blockLength)
            playStep(nextBeat);
        else
            stepStart = clock + nextBeat - duration();
        return;
    }
    playStep(offset);
}

void Arp::noteOff(std::int32_t note)
{
    const auto it = std::find_if(held.begin(), held.end(), [note](const Held& h) { return h.note == note; });
    if (it == held.end())
        return;
    // Under hold a released key stays in the list as latched. While the repress window is open it
    // is removed all the same.
    if (hold && repressWindow == 0) {
        it->latched = true;
        return;
    }
    held.erase(it);
    recomputeExtremes();
    endRunIfEmpty();
}

// Turning hold off removes only the latched notes; keys still down play on.
void Arp::setHold(bool on)
{
    hold = on;
    if (on)
        return;
    const std::size_t before = held.size();
    held.erase(std::remove_if(held.begin(), held.end(), [](const Held& h) { return h.latched; }), held.end());
    if (held.size() == before)
        return;
    recomputeExtremes();
    endRunIfEmpty();
}

// Removes notes pressed more than window samples ago; one exactly that old stays. With latchedOnly
// false this includes keys that are still down.
void Arp::pruneLatched(std::int64_t window, bool latchedOnly)
{
    const std::size_t before = held.size();
    const std::int64_t now = clock;
    held.erase(std::remove_if(held.begin(), held.end(),
                              [&](const Held& h) { return (!latchedOnly || h.latched) && now - h.pressTime > window; }),
               held.end());
    if (held.size() == before)
        return;
    recomputeExtremes();
    endRunIfEmpty();
}

// Sets the start of a cycle for the mode: upward modes begin at the lowest note in octave 0,
// downward ones at the highest note in the top octave. A saved index of -1 means that no stride
// return is waiting.
void Arp::restart()
{
    position = {0, true, 0};
    savedPosition.index = -1;
    stepCounter = 0;
    // A run switched on by its owner plays its first step at once.
    stepStart = clock - duration();
    switch (mode) {
    case kUp:
    case kUpDown:
    case kUpDownRepeat:
        position.index = lowestIndex;
        break;
    case kDown:
    case kDownUp:
    case kDownUpRepeat:
        position = {highestIndex, false, octaveCount() - 1};
        break;
    case kRandom:
        position.index = randomIndex();
        randomCount = 0;
        break;
    default:
        break;
    }
}

// Forgets a sounding note without sending its note-off, so call stopSounding first if the receiver
// still needs one. Settings such as hold are left alone.
void Arp::reset()
{
    held.clear();
    currentNote = -1;
    sentNote = -1;
    lastEventOffset = 0;
    position = {0, true, 0};
    savedPosition = {-1, true, 0};
    lowestIndex = -1;
    highestIndex = -1;
    randomCount = 0;
    stepCounter = 0;
    stepStart = 0;
    noteOffPending = false;
    clock = 0;
    repressWindow = 0;
}

// The position does not move here, so the next step plays the same place in the order again.
void Arp::stopSounding(std::int32_t offset)
{
    if (isSounding())
        sendNoteOff(offset);
    noteOffPending = false;
}

// ---- Timing ----

std::int64_t Arp::duration() const
{
    // playStep has already counted the step, so the first one is odd and gets the positive swing.
    // With 11025 samples and a swing of 0.2 the steps last 13230 and 8820, which keeps each pair
    // at 22050.
    const float s = (stepCounter & 1) != 0 ? swing : -swing;
    const float m = stepValue == 0.0f ? 1.0f : stepValue;
    // While a note sounds this is the time to its gate end, and afterwards the whole step, both
    // measured from stepStart. A step of 13230 with a gate of 0.5 ends its note at 6615 and the
    // next step comes at 13230.
    const float g = isSounding() ? gate : 1.0f;
    const double d = static_cast<double>(samplesPerStep) * (1.0 + s) * m * g;
    // Every phase lasts at least a sample, so each pass through a block moves on. Rounded to
    // the nearest sample: a swing of 0.2 held as a float would otherwise lose one a step.
    if (!(d >= 1.0))
        return 1;
    return std::llround(std::min(d, kArpLongestDuration));
}

// Sends the transposed pitch that was played, not the key, so that it matches the note-on even if
// the octave or the list has changed since.
void Arp::sendNoteOff(std::int64_t offset)
{
    if (output != nullptr)
        output->noteOff(sentNote, static_cast<std::int32_t>(offset));
    currentNote = -1;
    sentNote = -1;
    lastEventOffset = offset;
}

void Arp::process(std::int64_t length)
{
    // Counts down in samples and stops at 0, where noteOff starts latching again.
    if (repressWindow != 0)
        repressWindow = std::max<std::int64_t>(repressWindow - length, 0);
    blockLength = length;
    if (noteOffPending && isSounding())
        sendNoteOff(lastEventOffset);
    noteOffPending = false;
    lastEventOffset = 0;
    // Offsets never run backwards: an event that is due goes out at the last one's place.
    std::int64_t cursor = 0;
    for (;;) {
        const std::int64_t due = stepStart + duration() - clock;
        if (due >= length)
            break;
        // due can be negative when a shortened step should have ended before this block, or lie
        // before a note-off just sent. The event then goes out at the cursor, and as playStep
        // starts its step there, later steps move back with it.
        const std::int64_t at = std::max(due, cursor);
        cursor = at;
        if (isSounding()) {
            sendNoteOff(at);
            nextStep();
        } else {
            if (held.empty())
                break;
            playStep(at);
        }
    }
    clock += length;
}

void Arp::playStep(std::int64_t offset)
{
    if (isSounding())
        sendNoteOff(offset);
    // The list may have shrunk since the position was chosen, and a random index may equal the
    // list's size.
    if (position.index < 0 || position.index >= static_cast<std::int32_t>(held.size()))
        position.index = 0;
    const Pattern& p = getPattern(pattern);
    // The unsigned remainder keeps the index inside the pattern even if the counter is negative.
    stepValue = p.values[static_cast<std::uint32_t>(stepCounter) % static_cast<std::uint32_t>(p.length)];
    ++stepCounter;
    stepStart = clock + offset;
    // A rest lasts one plain step.
    if (stepValue == 0.0f)
        return;
    const Held& h = held[static_cast<std::size_t>(position.index)];
    // Key 60 in octave 1 is sent as 72.
    const std::int32_t sent = h.note + kArpSemitonesPerOctave * position.octave;
    // A note an octave shift lifts past the MIDI range is a silent step of the same length,
    // after which the pattern moves on as after a gate end.
    if (sent > kHighestNote || sent < 0) {
        nextStep();
        return;
    }
    currentNote = h.note;
    sentNote = sent;
    lastEventOffset = offset;
    if (output != nullptr)
        output->noteOn(sent, h.velocity, static_cast<std::int32_t>(offset), stepValue);
}

// ---- Order ----

std::int32_t Arp::randomIndex() const
{
    // Rounding can return the list's size, which callers fold to 0. With three notes, index 0 gets
    // draws below 1/6 and from 5/6 up, so evenly spread draws give each note a third.
    return static_cast<std::int32_t>(randomUnipolar() * static_cast<float>(held.size()) + 0.5f);
}

// Searches by pitch because held is in playing order. Returns -1 if no note is higher.
std::int32_t Arp::nextHigher(std::int32_t note) const
{
    std::int32_t best = -1;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i].note > note && (best < 0 || held[i].note < held[static_cast<std::size_t>(best)].note))
            best = static_cast<std::int32_t>(i);
    return best;
}

std::int32_t Arp::nextLower(std::int32_t note) const
{
    std::int32_t best = -1;
    for (std::size_t i = 0; i < held.size(); ++i)
        if (held[i].note < note && (best < 0 || held[i].note > held[static_cast<std::size_t>(best)].note))
            best = static_cast<std::int32_t>(i);
    return best;
}

// With a stride above 1 the run alternates between a leap and a return to one place past where the
// leap began. A stride of 3 visits places 0, 3, 1, 4, 2, 5.
void Arp::nextStep()
{
    if (held.empty())
        return;
    if (stride == 1) {
        advance();
    } else if (strideReset && isCycleEnd(position)) {
        savedPosition.index = -1;
        advance();
    } else if (savedPosition.index >= 0) {
        position = savedPosition;
        savedPosition.index = -1;
    } else {
        advance();
        savedPosition = position;
        for (std::int32_t i = 1; i < stride; ++i)
            advance();
    }
}

void Arp::advance()
{
    const auto n = static_cast<std::int32_t>(held.size());
    if (n == 0)
        return;
    const std::int32_t octs = octaveCount();
    if (position.index < 0 || position.index >= n)
        position.index = 0;
    // An extreme is -1 if no held note lies in its range; index 0 then stands in.
    const std::int32_t low = std::max(lowestIndex, 0);
    const std::int32_t high = std::max(highestIndex, 0);
    const std::int32_t cur = held[static_cast<std::size_t>(position.index)].note;
    const auto higherOr = [&](std::int32_t fallback) {
        const std::int32_t i = nextHigher(cur);
        return i >= 0 ? i : fallback;
    };
    const auto lowerOr = [&](std::int32_t fallback) {
        const std::int32_t i = nextLower(cur);
        return i >= 0 ? i : fallback;
    };
    const bool top = cur >= held[static_cast<std::size_t>(high)].note;
    const bool bottom = cur <= held[static_cast<std::size_t>(low)].note;
    // One note over several octaves needs its own turning point, since stepping to a neighbouring
    // note cannot avoid a repeat.
    const bool single = n == 1 && octs > 1;
    switch (std::clamp(mode, 0, kModes - 1)) {
    case kAsPlayed:
        if (++position.index >= n) {
            position.index = 0;
            position.octave = (position.octave + 1) % octs;
        }
        break;
    case kUp: {
        const std::int32_t i = nextHigher(cur);
        if (i >= 0) {
            position.index = i;
        } else {
            position.index = low;
            position.octave = (position.octave + 1) % octs;
        }
        break;
    }
    case kDown: {
        const std::int32_t i = nextLower(cur);
        if (i >= 0) {
            position.index = i;
        } else {
            position.index = high;
            position.octave = position.octave <= 0 ? octs - 1 : position.octave - 1;
        }
        break;
    }
    case kUpDown:
    case kDownUp:
        // The turning notes are not repeated: C, E, G in one octave gives C E G E C E. A single
        // note over three octaves turns at octs - 2 and runs through octaves 0, 1, 2, 1, 0.
        if (position.ascending && top) {
            if (++position.octave < octs) {
                position.index = higherOr(low);
            } else {
                position.octave = single ? octs - 2 : octs - 1;
                position.ascending = false;
                position.index = lowerOr(high);
            }
        } else if (!position.ascending && bottom) {
            if (position.octave-- > 0) {
                position.index = lowerOr(high);
            } else {
                position.octave = single ? 1 : 0;
                position.ascending = true;
                position.index = higherOr(low);
            }
        } else {
            position.index = position.ascending ? higherOr(low) : lowerOr(high);
        }
        break;
    case kUpDownRepeat:
    case kDownUpRepeat:
        // At the outer ends only the direction changes and the index stays, so the turning note
        // sounds twice: C E G G E C C.
        if (position.ascending && top) {
            if (++position.octave < octs) {
                position.index = low;
            } else {
                position.octave = octs - 1;
                position.ascending = false;
            }
        } else if (!position.ascending && bottom) {
            if (position.octave > 0) {
                --position.octave;
                position.index = high;
            } else {
                position.octave = 0;
                position.ascending = true;
            }
        } else {
            position.index = position.ascending ? higherOr(low) : lowerOr(high);
        }
        break;
    default:
        // Notes may repeat. After as many draws as there are held notes the octave moves up,
        // wrapping at the top.
        position.index = randomIndex();
        if (++randomCount >= n) {
            randomCount = 0;
            position.octave = (position.octave + 1) % octs;
        }
        break;
    }
    if (position.index < 0 || position.index >= n)
        position.index = 0;
    // An octave count lowered during a run takes effect at the next move.
    if (position.octave < 0 || position.octave >= octs)
        position.octave = 0;
}

// Tells whether p is the last place before the mode's order starts over. Up and down modes end
// where restart would begin them, but with the direction reversed. The played order counts each
// pass through the list as a cycle, whatever the octave, and random counts its draws.
bool Arp::isCycleEnd(const Position& p) const
{
    const auto n = static_cast<std::int32_t>(held.size());
    const std::int32_t last = octaveCount() - 1;
    switch (std::clamp(mode, 0, kModes - 1)) {
    case kAsPlayed:
        return p.index >= n - 1;
    case kUp:
        return p.index == highestIndex && p.octave == last;
    case kDown:
        return p.index == lowestIndex && p.octave == 0;
    case kUpDown:
    case kUpDownRepeat:
        return !p.ascending && p.index == lowestIndex && p.octave == 0;
    case kDownUp:
    case kDownUpRepeat:
        return p.ascending && p.index == highestIndex && p.octave == last;
    default:
        return randomCount >= n - 1;
    }
}

} // namespace Ysk::Z5M::Midi
