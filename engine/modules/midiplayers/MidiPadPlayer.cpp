/*
 * Turns one key into a pad: events on its note drive the Hold, Toggle and Aftertouch outputs and
 * can be remapped to another note. Played events run through the voice's processEvent, which also
 * handles both learn switches. A change of the trigger parameter takes another route, from the
 * voice's setParameter to trigger, which either adds a note-on directly or packs the note for the
 * UI thread to send through the owner's events. Notes, velocities and modes are kept as float
 * parameters, and noteOf or modeOf turns them back into whole numbers where they are used.
 */
#include "engine/modules/midiplayers/MidiPadPlayer.h"

#include "engine/host/PluginEvents.h"
#include "engine/model/VorNoteNames.h"
#include "engine/modules/midiplayers/PlayerValues.h"
#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Vor {
namespace {

constexpr const char* kModeNames[] = { "Top+Automate", "Top", "Downstream" };

// A top note's message value: note, velocity and the automate flag.
constexpr unsigned kVelocityShift = 8;
constexpr unsigned kAutomateShift = 16;
constexpr std::uint32_t kByteMask = 0xff;
constexpr float kPressureScale = 127.0f;

int modeOf(float value) { return PlayerValues::choiceOf(value, MidiPadPlayer::kNumModeSteps); }

} // namespace

MidiPadPlayer::MidiPadPlayer(IVorInstrument* instrument, const std::string& uid) : VorMidiPlayer(instrument, uid)
{
    addZmodOutput("Hold", 0.0f);
    addZmodOutput("Toggle", 0.0f);
    addZmodOutput("Aftertouch", 0.0f);
    resizeParameters(kNumParameters);
}

const VorParameterTable& MidiPadPlayer::getParameterTable()
{
    using Table = VorParameterTable;
    static constexpr VorParameterRow kNote =
        row("").byDefault(0.5f).shownBy(&PlayerValues::noteNameText);
    static constexpr VorParameterRow kSwitch = row("").shownAs(&PlayerValues::switchText);
    static constexpr VorParameterRow kRows[] = {
        kNote.named("Note"),
        row("Trigger").shownAs(&MidiPadPlayer::triggerText),
        kSwitch.named("Filter Enabled"),
        kSwitch.named("Learn"),
        row("Mode").choices(kModeNames, &modeOf),
        kSwitch.named("Remap Enabled"),
        kNote.named("Output Note"),
        kSwitch.named("Remap Learn"),
    };
    static_assert(std::size(kRows) == kNumParameters - kNoteParameter, "a row per parameter after the base's");
    static constexpr Table kTable(kNoteParameter, kRows);
    return kTable;
}

// A trigger value stands for a velocity, shown with the same conversion the voice uses to play it.
std::string MidiPadPlayer::triggerText(float value) { return std::to_string(static_cast<int>(PlayerValues::noteOf(value))); }

// Snaps both notes and the mode to values that stand for a whole step, so the stored parameter
// agrees with the note or mode later read from it. Other parameters take the base's rule.
void MidiPadPlayer::filterParameterValue(int index, float& value)
{
    switch (index) {
    case kNoteParameter:
    case kOutputNoteParameter:
        value = PlayerValues::valueOfNote(PlayerValues::noteOf(value));
        return;
    case kModeParameter:
        value = static_cast<float>(modeOf(value)) * kModeStep;
        return;
    default:
        VorMidiPlayer::filterParameterValue(index, value);
    }
}

void MidiPadPlayer::start()
{
    VorMidiPlayer::start();
    if (PluginEvents* hub = getEngineEvents())
        subscribe(hub->findPadByNote, [this](std::int8_t note, std::string& answer) { onFindPadByNote(note, answer); });
}

bool MidiPadPlayer::setProgramStateFromJson(const picojson::value& value, bool fromState)
{
    const bool result = VorMidiPlayer::setProgramStateFromJson(value, fromState);
    // A learn switch restored as on would capture the next played note.
    setParameter(kLearnParameter, 0.0f);
    setParameter(kRemapLearnParameter, 0.0f);
    return result;
}

std::unique_ptr<Vudarar::IVoiceManager> MidiPadPlayer::createVoiceManager() { return makeVoiceManager<Voice>(); }

const VorPluginInfo* MidiPadPlayer::getPluginInfo() { return builtInRecord<MidiPadPlayer>(); }

void MidiPadPlayer::trigger(std::uint8_t velocity, float noteValue, float outputNoteValue, bool remap, float modeValue)
{
    const std::uint8_t out = PlayerValues::noteOf(remap ? outputNoteValue : noteValue);
    const int mode = modeOf(modeValue);
    if (mode == kDownstreamMode) {
        addEvent(PlayerValues::kNoteOnKind, out, velocity, 0, 0);
        return;
    }
    // Note 60 at velocity 100 in automate mode packs to 60 + 100 * 256 + 65536 = 91196.
    // topNoteOnUiThread takes the same bits apart, so both must change together.
    const std::uint32_t packed = out | (static_cast<std::uint32_t>(velocity) << kVelocityShift)
        | (static_cast<std::uint32_t>(mode == kTopAutomateMode ? 1 : 0) << kAutomateShift);
    ModuleUiMessages::postQueued<&MidiPadPlayer::topNoteOnUiThread>(this, liveEntry.getSerial(), packed);
}

void MidiPadPlayer::topNoteOnUiThread(VorPlugin* module, std::uint32_t packed)
{
    Vudarar::LocalEvents* hub = module->getOwner();
    if (hub == nullptr)
        return;
    hub->sendNoteOn.fire(static_cast<unsigned char>(packed & kByteMask),
                         static_cast<unsigned char>((packed >> kVelocityShift) & kByteMask), kDefaultChannel,
                         ((packed >> kAutomateShift) & 1u) != 0);
}

void MidiPadPlayer::learnedOnUiThread(VorPlugin* module, std::uint32_t)
{
    if (PluginEvents* hub = module->getEngineEvents())
        hub->padLearned.fire(module->getUid());
}

void MidiPadPlayer::onFindPadByNote(std::int8_t note, std::string& answer)
{
    // The answer is written on a match alone, so it keeps its earlier content when this pad does
    // not have the note.
    if (static_cast<std::int8_t>(PlayerValues::noteOf(getParameter(kNoteParameter))) == note)
        answer = getUid();
}

void MidiPadPlayer::setTriggerNote(std::int8_t note)
{
    setParameter(kNoteParameter, std::min(PlayerValues::valueOfNote(note), 1.0f));
}

std::int8_t MidiPadPlayer::getTriggerNote()
{
    return static_cast<std::int8_t>(PlayerValues::noteOf(getParameter(kNoteParameter)));
}

void MidiPadPlayer::triggerVelocity(std::int8_t velocity)
{
    // Velocity shares the note scale; the voice's setParameter turns it back with noteOf.
    setParameter(kTriggerParameter, std::min(PlayerValues::valueOfNote(velocity), 1.0f));
}

// ---- Voice

void MidiPadPlayer::Voice::start()
{
    // While the flag is set, setParameter ignores trigger values, so a stored one passed on by the
    // base start does not play a note.
    resending = true;
    VorMidiPlayer::PlayerVoice::start();
    resending = false;
    module->setParameter(kLearnParameter, 0.0f);
}

void MidiPadPlayer::Voice::setSampleRate(float rate)
{
    resending = true;
    VorMidiPlayer::PlayerVoice::setSampleRate(rate);
    resending = false;
}

void MidiPadPlayer::Voice::setParameter(int index, float value)
{
    // Other parameters need no action here, because they are read through getParameter when a
    // trigger or an event needs them.
    if (index != kTriggerParameter || resending)
        return;
    auto* pad = static_cast<MidiPadPlayer*>(module);
    pad->trigger(PlayerValues::noteOf(value), getParameter(kNoteParameter), getParameter(kOutputNoteParameter),
                 PlayerValues::isOn(getParameter(kRemapEnabledParameter)), getParameter(kModeParameter));
}

bool MidiPadPlayer::Voice::processEvent(VstMidiEvent& event)
{
    auto* pad = static_cast<MidiPadPlayer*>(module);
    const auto kind = static_cast<std::uint8_t>(event.midiData[0]) & PlayerValues::kStatusKindMask;
    const auto note = static_cast<std::uint8_t>(event.midiData[1]);
    const std::uint8_t padNote = PlayerValues::noteOf(getParameter(kNoteParameter));
    const bool remap = PlayerValues::isOn(getParameter(kRemapEnabledParameter));
    const auto remapped = static_cast<char>(PlayerValues::noteOf(getParameter(kOutputNoteParameter)));

    // Note-offs pass even with the filter enabled. One on the pad's note is remapped like its
    // note-on, so that a receiver can match the two.
    if (kind == PlayerValues::kNoteOffKind) {
        if (note == padNote) {
            pad->setZmodValue(kHoldOutput, 0.0f);
            if (remap)
                event.midiData[1] = remapped;
        }
        return true;
    }
    if (kind == PlayerValues::kPolyPressureKind) {
        if (note == padNote) {
            if (remap)
                event.midiData[1] = remapped;
            // Scales 0 to 127 into 0 to 1: a pressure of 64 gives about 0.504.
            const float pressure = static_cast<float>(static_cast<std::int8_t>(event.midiData[2])) / kPressureScale;
            pad->setZmodValue(kAftertouchOutput, pressure);
        }
        return true;
    }
    if (kind != PlayerValues::kNoteOnKind)
        return true;

    // Learning comes before the note comparison, so the captured note-on passes as played and
    // changes neither Hold nor Toggle. With both learn switches on, this one wins.
    if (PlayerValues::isLearnOn(getParameter(kLearnParameter))) {
        pad->setParameter(kNoteParameter, PlayerValues::valueOfNote(note));
        ModuleUiMessages::post<&MidiPadPlayer::learnedOnUiThread>(pad, pad->liveEntry.getSerial(), 0);
        return true;
    }
    if (PlayerValues::isLearnOn(getParameter(kRemapLearnParameter))) {
        pad->setParameter(kOutputNoteParameter, PlayerValues::valueOfNote(note));
        // Turned off here so that a single note-on is captured.
        pad->setParameter(kRemapLearnParameter, 0.0f);
        return true;
    }
    if (note != padNote)
        return !PlayerValues::isOn(getParameter(kFilterEnabledParameter));
    pad->setZmodValue(kHoldOutput, 1.0f);
    // Toggle flips on each note-on that gets this far, from 0 to 1 and back to 0 on the next,
    // while Hold falls at the note-off.
    pad->setZmodValue(kToggleOutput, 1.0f - pad->getZmodValue(kToggleOutput));
    if (remap)
        event.midiData[1] = remapped;
    return true;
}

} // namespace Vor
