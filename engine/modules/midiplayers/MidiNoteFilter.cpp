/*
 * Tests note-on, note-off and poly pressure events against a key range and passes, moves or drops
 * them. Settings edited on the UI thread reach the event path through applySettings, which copies
 * the mode and replaces the group names, so it has to run after the settings change. The voice
 * reads that copy along with the range parameters while it handles events. In exclude mode a
 * note-on inside the range also selects the group that layer-group filters compare with. A learned
 * bound is written straight to its parameter and reported to the UI thread by a message.
 */
#include "engine/modules/midiplayers/MidiNoteFilter.h"

#include "engine/host/PluginEvents.h"
#include "engine/model/VorNoteNames.h"
#include "engine/modules/midiplayers/PlayerValues.h"
#include "framework/state/JsonHelpers.h"
#include "framework/state/SettingsTable.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <iterator>

namespace Vor {

MidiNoteFilter::MidiNoteFilter(IVorInstrument* instrument, const std::string& uid)
    : VorMidiPlayer(instrument, uid), noteFilterSettings(std::make_unique<MidiNoteFilterSettings>())
{
    settings = noteFilterSettings.get();
    resizeParameters(kNumParameters);
}

// The body runs before noteFilterSettings is destroyed, so the inherited pointer is cleared while
// its target still exists and the base destructor never sees a dangling one.
MidiNoteFilter::~MidiNoteFilter() { settings = nullptr; }

const VorParameterTable& MidiNoteFilter::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kNote = row("").shownBy(&PlayerValues::noteNameText);
    static constexpr VorParameterRow kSwitch = row("").byDefault(1.0f).shownAs(&PlayerValues::switchText);
    static constexpr VorParameterRow kLearn = row("").shownAs(&PlayerValues::learnText);
    static constexpr VorParameterRow kRows[] = {
        kNote.named("Note min"),
        kNote.named("Note max").byDefault(1.0f),
        kSwitch.named("Note on"),
        kSwitch.named("Note off"),
        kSwitch.named("Poly aft"),
        kLearn.named("Learn min"),
        kLearn.named("Learn max"),
    };
    static_assert(std::size(kRows) == kNumParameters - kNoteMinParameter, "a row per parameter after the base's");
    static constexpr Table kTable(kNoteMinParameter, kRows);
    return kTable;
}

void MidiNoteFilter::start()
{
    VorMidiPlayer::start();
    applySettings();
}

bool MidiNoteFilter::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    const bool result = VorMidiPlayer::setProgramStateFromJson(value, fromState);
    // A saved learn switch left on would make the next note-on overwrite a bound.
    setParameter(kLearnMinParameter, 0.0f);
    setParameter(kLearnMaxParameter, 0.0f);
    applySettings();
    return result;
}

void MidiNoteFilter::applySettings()
{
    const MidiNoteFilterSettings& source = *noteFilterSettings;
    {
        ScopedProcessingSuspension suspension(ownerInstrument);
        mode.excludeRange = source.excludeRange;
        mode.hasAutoNoteBase = source.hasAutoNoteBase;
        // Pinned so that note − low + base cannot overflow; any base past ±127 sends the same clamped note.
        mode.autoNoteBase = std::clamp<std::int64_t>(source.autoNoteBase, -kHighestNote, kHighestNote);
    }
    setGroupNames(ownerInstrument, source.articulation, source.defaultArticulation);
    // setGroupNames leaves the empty name current, so the default has to be selected after it, not
    // before.
    selectDefaultGroup();
}

std::unique_ptr<Vudarar::IVoiceManager> MidiNoteFilter::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* MidiNoteFilter::getPluginInfo() { return builtInRecord<MidiNoteFilter>(); }

void MidiNoteFilter::postLearned(int parameter)
{
    ModuleUiMessages::post<&MidiNoteFilter::learnedOnUiThread>(this, liveEntry.getSerial(),
                                                                static_cast<std::uint32_t>(parameter));
}

void MidiNoteFilter::learnedOnUiThread(VorPlugin* module, std::uint32_t parameter)
{
    PluginEvents* hub = module->getEngineEvents();
    if (hub == nullptr)
        return;
    if (parameter == static_cast<std::uint32_t>(kLearnMinParameter))
        hub->midiNoteFilterMinNoteLearned.fire(module->getUid());
    else
        hub->midiNoteFilterMaxNoteLearned.fire(module->getUid());
}

// ---- Settings

namespace {

using NoteFilterTable = Vudarar::SettingsTable<MidiNoteFilter::MidiNoteFilterSettings>;

// One table drives writing, reading and resetting, so a field added here takes part in all three.
const NoteFilterTable& noteFilterTable()
{
    using S = MidiNoteFilter::MidiNoteFilterSettings;
    static const NoteFilterTable table = {
        NoteFilterTable::flag(S::kExcludeRangeKey, &S::excludeRange, false),
        NoteFilterTable::flag(S::kHasAutoNoteBaseKey, &S::hasAutoNoteBase, false),
        NoteFilterTable::integer(S::kAutoNoteBaseKey, &S::autoNoteBase, S::kDefaultAutoNoteBase,
                                 Vudarar::IntegerRule::Exact),
        NoteFilterTable::text(S::kDefaultArticulationKey, &S::defaultArticulation, ""),
        NoteFilterTable::list(S::kArticulationKey, &S::articulation),
    };
    return table;
}

} // namespace

void MidiNoteFilter::MidiNoteFilterSettings::getState(picojson::value& value)
{
    value = picojson::value(picojson::object {});
    noteFilterTable().write(*this, value);
}

bool MidiNoteFilter::MidiNoteFilterSettings::setState(const picojson::value& value)
{
    resetToDefaults();
    noteFilterTable().read(*this, value);
    return true;
}

void MidiNoteFilter::MidiNoteFilterSettings::resetToDefaults()
{
    noteFilterTable().reset(*this);
}

// ---- Voice

MidiNoteFilter::Voice::Voice(Vudarar::VoiceOwner* owner) : VorMidiPlayer::PlayerVoice(owner)
{
    // The declaration fills the array with 0, which is a valid note, so the entries need the -1
    // marker before the first event.
    for (auto& channel : sentNotes)
        channel.fill(kNotSent);
}

// Exclude mode passes the bounds themselves and drops what lies strictly between; include mode
// passes both bounds and what lies between. With low 48 and a base of 36, note 50 is sent as 50 -
// 48 + 36 = 38, and results outside 0 to 127 are pinned to the nearest end. If low is above high,
// exclude mode passes every note and include mode none.
bool MidiNoteFilter::Voice::testRange(int note, int low, int high, std::uint8_t& sentAs) const
{
    const auto* filter = static_cast<const MidiNoteFilter*>(module);
    const Mode& mode = filter->mode;
    sentAs = static_cast<std::uint8_t>(note);
    if (mode.excludeRange)
        return note <= low || note >= high;
    if (note < low || note > high)
        return false;
    if (mode.hasAutoNoteBase) {
        const std::int64_t moved = static_cast<std::int64_t>(note) - low + mode.autoNoteBase;
        sentAs = static_cast<std::uint8_t>(std::clamp<std::int64_t>(moved, 0, kHighestNote));
    }
    return true;
}

bool MidiNoteFilter::Voice::processEvent(VstMidiEvent& event)
{
    auto* filter = static_cast<MidiNoteFilter*>(module);
    const auto status = static_cast<std::uint8_t>(event.midiData[0]);
    std::uint8_t kind = status & PlayerValues::kStatusKindMask;
    const auto noteByte = static_cast<std::int8_t>(event.midiData[1]);
    // A note-on with velocity 0 means note-off in MIDI, so it takes the note-off path and releases
    // the entry.
    if (kind == PlayerValues::kNoteOnKind && event.midiData[2] == 0)
        kind = PlayerValues::kNoteOffKind;
    if (kind != PlayerValues::kNoteOnKind && kind != PlayerValues::kNoteOffKind && kind != PlayerValues::kPolyPressureKind)
        return true;
    // As a signed byte, a data value above 127 is negative; it passes untouched and never reaches
    // the array index below.
    if (noteByte < 0)
        return true;
    const int note = noteByte;
    std::int8_t& sent = sentNotes[status & PlayerValues::kChannelMask][static_cast<std::size_t>(note)];

    // A note-off or pressure of a note that passed follows the note it was sent as.
    if (kind != PlayerValues::kNoteOnKind && sent != kNotSent) {
        event.midiData[1] = static_cast<char>(sent);
        // Pressure leaves the entry alone because the note is still held; a note-off clears it.
        if (kind == PlayerValues::kNoteOffKind)
            sent = kNotSent;
        return true;
    }

    // Read before learning, so the note that sets a bound is itself still tested against the old
    // range.
    const int low = PlayerValues::noteOf(getParameter(kNoteMinParameter));
    const int high = PlayerValues::noteOf(getParameter(kNoteMaxParameter));
    std::uint8_t sentAs = static_cast<std::uint8_t>(note);

    if (kind == PlayerValues::kNoteOffKind) {
        if (!PlayerValues::isOn(getParameter(kNoteOffParameter)))
            return true;
    } else if (kind == PlayerValues::kPolyPressureKind) {
        if (!PlayerValues::isOn(getParameter(kPolyAftertouchParameter)))
            return true;
    } else {
        // Key switches count up from just above the low bound: with low 36 and high 40, notes 37,
        // 38 and 39 select groups 0, 1 and 2. While the note-on switch is on, testRange then drops
        // these notes.
        if (filter->mode.excludeRange && filter->getNumGroupNames() > 0 && low < note && note < high)
            filter->selectGroup(static_cast<std::size_t>(note - low - 1));
        if (PlayerValues::isLearnOn(getParameter(kLearnMinParameter))) {
            filter->setParameter(kNoteMinParameter, PlayerValues::valueOfNote(note));
            filter->postLearned(kLearnMinParameter);
        }
        if (PlayerValues::isLearnOn(getParameter(kLearnMaxParameter))) {
            filter->setParameter(kNoteMaxParameter, PlayerValues::valueOfNote(note));
            filter->postLearned(kLearnMaxParameter);
        }
        if (!PlayerValues::isOn(getParameter(kNoteOnParameter))) {
            // With the note-on switch off the note passes unchanged, but it is still recorded so
            // that its note-off and pressure skip the range test.
            sent = static_cast<std::int8_t>(note);
            return true;
        }
    }

    if (!testRange(note, low, high, sentAs))
        return false;
    event.midiData[1] = static_cast<char>(sentAs);
    if (kind == PlayerValues::kNoteOnKind)
        sent = static_cast<std::int8_t>(sentAs);
    return true;
}

} // namespace Vor
