/*
 * Chooses a string for each sounding note-on by comparing the fret it needs on every string with
 * the fret last played, then selects the layer group with that string's index. Settings are edited
 * as JSON arrays and copied by applySettings into plain integers for the audio thread. The voice
 * feeds note-ons to selectString and counts rendered samples, and after a long enough pause it
 * forgets the hand, so the next note starts from the resting fret.
 */
#include "engine/modules/midiplayers/MidiStringArticulation.h"

#include "engine/modules/midiplayers/PlayerValues.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace Vor {
namespace {

// Open notes and names are paired by index: string 0 is note 28 and "E", string 3 is note 43 and
// "G".
constexpr std::array<std::int64_t, 4> kDefaultNotes { 28, 33, 38, 43 };
constexpr std::array<const char*, 4> kDefaultNames { "E", "A", "D", "G" };

} // namespace

MidiStringArticulation::MidiStringArticulation(IVorInstrument* instrument, const std::string& uid)
    : VorMidiPlayer(instrument, uid), stringSettings(std::make_unique<MidiStringArticulationSettings>())
{
    settings = stringSettings.get();
    resizeParameters(kNumParameters);
}

// The derived members, and with them the settings object, are destroyed before the base destructor
// runs, so the base's pointer is cleared first and does not dangle.
MidiStringArticulation::~MidiStringArticulation() { settings = nullptr; }

const VorParameterTable& MidiStringArticulation::getParameterTable()
{
    static constexpr VorParameterRow kRows[] = { row(kUnusedParameterName).byDefault(kUnusedDefault) };
    static_assert(std::size(kRows) == kNumParameters - kUnusedParameter, "a row per parameter after the base's");
    static constexpr VorParameterTable kTable(kUnusedParameter, kRows);
    return kTable;
}

void MidiStringArticulation::start()
{
    VorMidiPlayer::start();
    applySettings();
    forgetHand();
}

bool MidiStringArticulation::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    // The base restores the state first, so the copy taken next holds the new settings. Unlike
    // start, this keeps the hand position.
    const bool result = VorMidiPlayer::setProgramStateFromJson(value, fromState);
    applySettings();
    return result;
}

void MidiStringArticulation::applySettings()
{
    std::vector<std::int64_t> notes;
    notes.reserve(stringSettings->notes.size());
    // A non-integer entry keeps its place as an unplayable string; dropping it would shift later
    // strings against their names.
    for (const picojson::value& note : stringSettings->notes)
        notes.push_back(note.is<std::int64_t>() ? note.get<std::int64_t>() : kNotAnOpenNote);
    {
        // The list is built before this block, so processing is suspended only for the swap. The
        // old list now sits in `notes` and is freed after processing resumes.
        ScopedProcessingSuspension suspension(ownerInstrument);
        openNotes.swap(notes);
        resetMs = stringSettings->resetMs;
    }
    // The names swap keeps the current group empty until the next placed note.
    setGroupNames(ownerInstrument, stringSettings->articulation, std::string());
}

void MidiStringArticulation::forgetHand()
{
    lastFret.store(kNoHand, std::memory_order_relaxed);
    currentString.store(kNoHand, std::memory_order_relaxed);
}

std::int64_t MidiStringArticulation::getIdleLimit() const
{
    const auto rate = static_cast<std::int64_t>(getSampleRate());
    // Dividing the limit by the rate tests for overflow without overflowing itself; a product too
    // large or too small is clamped to the nearest 64-bit end.
    if (rate > 0 && resetMs > std::numeric_limits<std::int64_t>::max() / rate)
        return std::numeric_limits<std::int64_t>::max();
    if (rate > 0 && resetMs < std::numeric_limits<std::int64_t>::min() / rate)
        return std::numeric_limits<std::int64_t>::min();
    return rate * resetMs;
}

// With the default strings and a forgotten hand, note 45 needs frets 17, 12, 7 and 2. Measured
// from fret 12 the distances are 5, 0, 5 and 10, so string 1 wins and the hand stays at fret 12.
// Note 47 then needs 19, 14, 9 and 4, and string 1 wins again at fret 14.
bool MidiStringArticulation::selectString(int note)
{
    if (currentString.load(std::memory_order_relaxed) == kNoHand)
        lastFret.store(kRestingFret, std::memory_order_relaxed);
    const std::int64_t hand = lastFret.load(std::memory_order_relaxed);
    std::int64_t best = kNoDistance;
    std::size_t bestIndex = 0;
    std::int64_t bestFret = 0;
    for (std::size_t i = 0; i < openNotes.size(); ++i) {
        // Open notes come from presets unchecked: range-tested before the subtraction, which
        // would overflow for values far below any note.
        const std::int64_t open = openNotes[i];
        if (open == kNotAnOpenNote || open > note || open < static_cast<std::int64_t>(note) - kHighestFret)
            continue;
        const std::int64_t fret = static_cast<std::int64_t>(note) - open;
        const std::int64_t distance = std::llabs(hand - fret);
        // The strict comparison gives a tie to the earlier string. Eligible frets run from 0 to
        // 23, so a real distance stays far below kNoDistance.
        if (distance < best) {
            best = distance;
            bestIndex = i;
            bestFret = fret;
        }
    }
    // A refused note leaves the current string and group as they were. With the default strings
    // this happens below note 28 and above note 66.
    if (best == kNoDistance)
        return false;
    currentString.store(static_cast<int>(bestIndex), std::memory_order_relaxed);
    lastFret.store(static_cast<int>(bestFret), std::memory_order_relaxed);
    selectGroup(bestIndex);
    return true;
}

std::unique_ptr<Vudarar::IVoiceManager> MidiStringArticulation::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* MidiStringArticulation::getPluginInfo() { return builtInRecord<MidiStringArticulation>(); }

// ---- Settings

namespace {

using StringTable = Vudarar::SettingsTable<MidiStringArticulation::MidiStringArticulationSettings>;

picojson::array defaultNotes()
{
    picojson::array notes;
    for (std::int64_t note : kDefaultNotes)
        notes.emplace_back(note);
    return notes;
}

picojson::array defaultNames()
{
    picojson::array names;
    for (const char* name : kDefaultNames)
        names.emplace_back(std::string(name));
    return names;
}

// Built on first use, so the table is ready even for a settings object whose constructor runs
// during static initialisation.
const StringTable& stringTable()
{
    using S = MidiStringArticulation::MidiStringArticulationSettings;
    static const StringTable table = {
        StringTable::integer(S::kResetMsKey, &S::resetMs, S::kDefaultResetMs, Vudarar::IntegerRule::Exact),
        StringTable::list(S::kNotesKey, &S::notes, &defaultNotes),
        StringTable::list(S::kArticulationKey, &S::articulation, &defaultNames),
    };
    return table;
}

} // namespace

void MidiStringArticulation::MidiStringArticulationSettings::getState(picojson::value& value)
{
    value = picojson::value(picojson::object {});
    stringTable().write(*this, value);
}

bool MidiStringArticulation::MidiStringArticulationSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    stringTable().read(*this, value);
    return true;
}

void MidiStringArticulation::MidiStringArticulationSettings::resetToDefaults() { stringTable().reset(*this); }

// ---- Voice

void MidiStringArticulation::Voice::start()
{
    idleSamples = 0;
    static_cast<MidiStringArticulation*>(module)->forgetHand();
    VorMidiPlayer::PlayerVoice::start();
}

bool MidiStringArticulation::Voice::render(float**, float**, int, int length)
{
    auto* player = static_cast<MidiStringArticulation*>(module);
    // Restarting the count after the hand is forgotten means the reset is not repeated on every
    // later block of the same pause.
    idleSamples += length;
    if (idleSamples > player->getIdleLimit()) {
        idleSamples = 0;
        player->forgetHand();
    }
    return true;
}

bool MidiStringArticulation::Voice::processEvent(VstMidiEvent& event)
{
    // Masking off the channel makes note-ons on all channels count. A note-on with velocity 0
    // means note-off in MIDI, so it passes on without moving the hand or restarting the idle
    // count.
    const auto kind = static_cast<std::uint8_t>(event.midiData[0]) & PlayerValues::kStatusKindMask;
    if (kind != PlayerValues::kNoteOnKind || event.midiData[2] == 0)
        return true;
    idleSamples = 0;
    return static_cast<MidiStringArticulation*>(module)->selectString(static_cast<std::int8_t>(event.midiData[1]));
}

} // namespace Vor
