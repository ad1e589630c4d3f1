// The patch's MIDI handling (audio thread) and its controller assignments: sources,
// learning and names (editing thread, except handleController and applySource, which run
// on the thread that processes the patch).

#include "dsp/host/Z5Patch.h"

#include "dsp/host/Z5Log.h"
#include "dsp/host/Z5ModuleFactory.h"

#include "framework/platform/DebugAssert.h"

#include <algorithm>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr std::uint8_t kFramedMarker = 'p';
constexpr int kFrameHighByte = 4; // counting the marker as byte 0
constexpr int kFrameLowByte = 5;
constexpr int kDataByteRange = 128;
constexpr std::uint8_t kSystemStatus = 0xF0;
constexpr std::uint8_t kStatusNoteOff = 0x80;
constexpr std::uint8_t kStatusNoteOn = 0x90;
constexpr std::uint8_t kStatusPolyPressure = 0xA0;
constexpr std::uint8_t kStatusController = 0xB0;
constexpr std::uint8_t kStatusChannelPressure = 0xD0;
constexpr std::uint8_t kStatusPitchBend = 0xE0;
constexpr int kBendCentre = 8192;
// This is 127 * 128, the value with the high byte at its top and the low byte at 0. The up span is
// its distance from the centre, 16256 - 8192 = 8064.
constexpr int kBendTopOfCoarse = 16256;
constexpr float kBendUpSpan = 8064.0f;
constexpr float kBendDownSpan = 8192.0f;
constexpr float kDataByteScale = 1.0f / 127.0f;
constexpr int kLowerMaster = 0;
constexpr int kUpperMaster = 15;
constexpr int kSmartKnobs = 6;

} // namespace

// Maps the two data bytes to -1 to 1, with separate spans so that both ends are reached exactly.
// Bytes 0, 0 give -1; 0, 64 give 8192 and so 0; 0, 127 give 8064 / 8064 = 1. A device that sends
// only the high byte thus still gets the full bend up, and the finer values above it, up to 16383,
// are held at 1.
float Z5Patch::bendFromBytes(int low, int high)
{
    const int v = low + kDataByteRange * high;
    if (v > kBendTopOfCoarse)
        return 1.0f;
    if (v > kBendCentre)
        return static_cast<float>(v - kBendCentre) / kBendUpSpan;
    return static_cast<float>(v - kBendCentre) / kBendDownSpan;
}

// One zone is active at a time: setting either side empties the other, and 0 members turns both
// off.
void Z5Patch::setMpeZone(bool upper, std::uint32_t members)
{
    mpeLowerMembers = upper ? 0 : static_cast<int>(members);
    mpeUpperMembers = upper ? static_cast<int>(members) : 0;
}

// Channels count from 0 here. With 5 members the lower zone covers 1 to 5, next to its master 0,
// and the upper zone covers 10 to 14, below its master 15.
bool Z5Patch::isMpeMemberChannel(int channel) const
{
    if (mpeLowerMembers > 0 && channel >= 1 && channel <= mpeLowerMembers)
        return true;
    return mpeUpperMembers > 0 && channel >= kUpperMaster - mpeUpperMembers && channel <= kUpperMaster - 1;
}

bool Z5Patch::isMpeMasterChannel(int channel) const
{
    return (channel == kLowerMaster && mpeLowerMembers > 0) || (channel == kUpperMaster && mpeUpperMembers > 0);
}

bool Z5Patch::isMpeZoneChannel(int channel) const
{
    return isMpeMasterChannel(channel) || isMpeMemberChannel(channel);
}

bool Z5Patch::handleMidiOnBus(const std::uint8_t* message, int bus)
{
    if (bus != midiBus)
        return false;
    return handleMidi(message);
}

// Reaches the parts beneath a MIDI part that cannot take the event itself. A child that is muted
// or being reset is passed over the same way if it is a MIDI part too; with other kinds the event
// stops there, for the child and its descendants.
void Z5Patch::forwardMidiToChildren(const Z5PartEntry* entry, const Z5MidiEvent* event)
{
    if (entry == nullptr || event == nullptr)
        return;
    // The tree is stored flat, each entry followed directly by its descendants. With 3 descendants
    // the range is entry + 1 to entry + 3; if the first child has 1 descendant of its own, the
    // next child is at entry + 3.
    const Z5PartEntry* end = entry + 1 + entry->descendants;
    for (const Z5PartEntry* child = entry + 1; child < end && child->slot != nullptr;
         child += 1 + child->descendants) {
        const Z5PartSlot* slot = child->slot;
        if (!slot->receivesMidi || slot->module == nullptr)
            continue;
        // A part that idle is resetting takes nothing, as if it were off.
        const Z5PartSlot::AudioCall call(*slot);
        if (!slot->mute && !call.partIsBeingReset())
            slot->module->handleMidi(reinterpret_cast<const std::uint8_t*>(event));
        else if (slot->kind == ModuleKind::kMidiPart)
            forwardMidiToChildren(child, event);
    }
}

// Visits the top-level entries only, stepping over descendants, until the entry with a null slot
// that ends the array. With receiversOnly false, muted parts and those that do not receive MIDI
// get the event too, which is how bends and note expression are sent.
void Z5Patch::sendToParts(const Z5MidiEvent& event, bool receiversOnly)
{
    Z5PartEntry* array = currentParts.load(std::memory_order_acquire);
    if (array == nullptr)
        return;
    for (Z5PartEntry* entry = array; entry->slot != nullptr; entry += 1 + entry->descendants) {
        const Z5PartSlot* slot = entry->slot;
        if (slot->module == nullptr || (receiversOnly && (!slot->receivesMidi || slot->mute)))
            continue;
        const Z5PartSlot::AudioCall call(*slot);
        if (!call.partIsBeingReset())
            slot->module->handleMidi(reinterpret_cast<const std::uint8_t*>(&event));
        else if (slot->kind == ModuleKind::kMidiPart)
            forwardMidiToChildren(entry, &event);
    }
}

void Z5Patch::sendNoteOn(const Z5MidiEvent& event)
{
    Z5PartEntry* array = currentParts.load(std::memory_order_acquire);
    if (array == nullptr)
        return;
    for (Z5PartEntry* entry = array; entry->slot != nullptr; entry += 1 + entry->descendants) {
        const Z5PartSlot* slot = entry->slot;
        if (!slot->receivesMidi || slot->module == nullptr)
            continue;
        const Z5PartSlot::AudioCall call(*slot);
        if (slot->mute || call.partIsBeingReset()) {
            if (slot->kind == ModuleKind::kMidiPart)
                forwardMidiToChildren(entry, &event);
        } else if (!soloActive || slot->solo) {
            // While a solo is active, only soloed parts start notes. A muted part has been dealt
            // with above, so solo is not tested for what it forwards.
            slot->module->handleMidi(reinterpret_cast<const std::uint8_t*>(&event));
        }
    }
}

// Solo is left out on purpose of the test: a note started before a solo was switched on must still
// end, or it would hang.
void Z5Patch::sendNoteOff(const Z5MidiEvent& event)
{
    Z5PartEntry* array = currentParts.load(std::memory_order_acquire);
    if (array == nullptr)
        return;
    for (Z5PartEntry* entry = array; entry->slot != nullptr; entry += 1 + entry->descendants) {
        const Z5PartSlot* slot = entry->slot;
        if (!slot->receivesMidi || slot->module == nullptr)
            continue;
        const Z5PartSlot::AudioCall call(*slot);
        if (!slot->mute && !call.partIsBeingReset())
            slot->module->handleMidi(reinterpret_cast<const std::uint8_t*>(&event));
        else if (slot->kind == ModuleKind::kMidiPart)
            forwardMidiToChildren(entry, &event);
    }
}

void Z5Patch::sendNoteExpression(int kind, int note, int frame, float value)
{
    Z5MidiEvent event;
    event.code = MidiEventCode::kNoteExpression;
    event.data1 = static_cast<std::uint8_t>(kind);
    event.data2 = static_cast<std::uint8_t>(note);
    event.frame = frame;
    event.word.value = value;
    sendToParts(event, false);
}

void Z5Patch::sendNotePitchBend(int note, int rangeUp, int rangeDown, int frame, float value)
{
    Z5MidiEvent event;
    event.code = MidiEventCode::kNotePitchBend;
    event.data1 = static_cast<std::uint8_t>(note);
    event.frame = frame;
    // The bend travels in gain here, while sendPitchBend puts it in word.value; a receiver has to
    // tell them apart by the event code.
    event.gain = value;
    event.rangeUp = static_cast<std::uint8_t>(rangeUp);
    event.rangeDown = static_cast<std::uint8_t>(rangeDown);
    sendToParts(event, false);
}

void Z5Patch::sendPitchBend(int frame)
{
    Z5MidiEvent event;
    event.code = MidiEventCode::kPitchBend;
    event.data1 = bendRangeUp;
    event.data2 = bendRangeDown;
    event.frame = frame;
    // Sends the stored bend, so a caller with a new value must store it in lastBend first, as
    // handleMidi does.
    event.word.value = lastBend;
    event.fineTranspose = fineTranspose;
    sendToParts(event, false);
}

// Returns false only when the message is for another channel. Messages that are dropped later,
// such as a note outside the ranges, still count as handled.
bool Z5Patch::handleMidi(const std::uint8_t* message)
{
    // Runs before the null test, so a call with a null message still installs waiting parts.
    installPendingParts();
    if (message == nullptr)
        return true;
    int frame = 0;
    // The marker is below 0x80 and so cannot be mistaken for a status byte. A framed message
    // carries the MIDI bytes at 1 to 3 and the frame at 4 and 5: values 2 and 10 there give 2 *
    // 128 + 10 = 266. Stepping past the marker lets the rest of the method read both forms alike.
    if (message[0] == kFramedMarker) {
        frame = message[kFrameHighByte] * kDataByteRange + message[kFrameLowByte];
        ++message;
    }
    const std::uint8_t status = message[0];
    const int channel = status & 0x0F;
    // A midiChannel of 0 accepts all channels; 1 to 16 are compared with the zero-based channel,
    // so 3 accepts status 0x92. System messages have no channel in their low bits and pass this
    // test, but are only counted below.
    if (midiChannel != 0 && status < kSystemStatus && channel != midiChannel - 1)
        return false;
    ++midiEventCount;
    if (status >= kSystemStatus)
        return true;
    const std::uint8_t type = status & 0xF0;
    const std::uint8_t data1 = message[1];
    const std::uint8_t data2 = message[2];
    Z5MidiEvent event;
    event.frame = frame;
    event.data1 = data1;

    // A note-on with velocity 0 is a note-off by MIDI convention and falls through to the next
    // branch.
    if (type == kStatusNoteOn && data2 > 0) {
        if (isMpeZoneChannel(channel))
            lastMpeNote[channel] = data1;
        // Both ranges can fade a note: 0.5 from the key and 0.5 from the velocity give a gain of
        // 0.25. A note-off is not tested against the ranges, so it reaches the parts even if its
        // note was dropped here.
        const float gain = keyRange.gainFor(data1) * velocityRange.gainFor(data2);
        if (gain < kMinimumNoteGain)
            return true;
        event.code = MidiEventCode::kNoteOn;
        event.data2 = data2;
        event.word.transposition = noteTranspose;
        event.gain = gain;
        sendNoteOn(event);
    } else if (type == kStatusNoteOff || type == kStatusNoteOn) {
        if (isMpeZoneChannel(channel))
            lastMpeNote[channel] = -1;
        event.code = MidiEventCode::kNoteOff;
        sendNoteOff(event);
    } else if (type == kStatusPolyPressure) {
        event.code = MidiEventCode::kPolyPressure;
        event.data2 = data2;
        sendToParts(event, true);
    } else if (type == kStatusController) {
        // On a member channel the timbre controller belongs to the note sounding there, and is
        // dropped if there is none. Elsewhere it is an ordinary controller.
        if (data1 == kTimbreController && isMpeMemberChannel(channel)) {
            if (lastMpeNote[channel] >= 0)
                sendNoteExpression(NoteExpressionKind::kTimbre, lastMpeNote[channel], frame,
                                   static_cast<float>(data2) * kDataByteScale);
        } else {
            event.code = MidiEventCode::kController;
            event.data2 = data2;
            sendToParts(event, true);
        }
    } else if (type == kStatusChannelPressure) {
        // Unlike timbre, pressure on a member channel without a note goes on as plain channel
        // pressure.
        if (isMpeMemberChannel(channel) && lastMpeNote[channel] >= 0) {
            sendNoteExpression(NoteExpressionKind::kPressure, lastMpeNote[channel], frame,
                               static_cast<float>(data1) * kDataByteScale);
        } else {
            event.code = MidiEventCode::kChannelPressure;
            sendToParts(event, true);
        }
    } else if (type == kStatusPitchBend) {
        const float bend = bendFromBytes(data1, data2);
        lastBend = bend;
        if (isMpeMemberChannel(channel) && lastMpeNote[channel] >= 0)
            sendNotePitchBend(lastMpeNote[channel], mpeBendRange, mpeBendRange, frame, bend);
        else
            sendPitchBend(frame);
    }
    return true;
}

// ---- Controllers and learning ----

bool Z5Patch::handleController(int controller, float value)
{
    const int list = sourceListIndex(SourceKind::kController, controller);
    if (list < 0)
        return false;
    // The first controller to arrive after startLearn claims the waiting assignment, which then
    // belongs to that controller's list. It is applied with this same value further down.
    if (pendingLearn != nullptr) {
        Z5Assignment* learned = pendingLearn;
        pendingLearn = nullptr;
        if (learnUnique) {
            // Indexes sourceLists directly by controller number, which relies on the controller
            // lists coming first in that array.
            for (int c = 0; c < kSourceCounts[SourceKind::kController]; ++c) {
                Z5Assignment* a = sourceLists[c];
                while (a != nullptr) {
                    // The next link is read before a may be dropped, as it cannot be followed
                    // afterwards.
                    Z5Assignment* following = a->getNextFromSource();
                    if (a->getDestinationSlot() == learned->getDestinationSlot() &&
                        a->getDestinationIndex() == learned->getDestinationIndex())
                        dropAssignment(SourceKind::kController, c, a);
                    a = following;
                }
            }
        }
        if (learnReplace) {
            // Ends only because dropAssignment moves the list head on with each call.
            while (sourceLists[list] != nullptr)
                dropAssignment(SourceKind::kController, controller, sourceLists[list]);
            sourceLists[list] = learned;
        } else if (sourceLists[list] == nullptr) {
            sourceLists[list] = learned;
        } else {
            sourceLists[list]->append(learned);
        }
        // Naming the source and telling observers are left to idle, away from the processing
        // thread.
        changedSource = controller + 1;
    }
    bool consumed = false;
    if (sourceLists[list] != nullptr) {
        applySource(sourceLists[list], value);
        // With sendAllControllers set, even an assigned controller is reported as not consumed.
        consumed = !sendAllControllers;
    }
    lastController = controller;
    lastControllerValue = value;
    ++controllerCount;
    return consumed;
}

// A new request cancels the one still waiting, even if the part turns out not to exist and nothing
// replaces it. A negative part means the patch's own parameters.
void Z5Patch::startLearn(int part, int index, bool replace, bool unique, float min, float max)
{
    checkEditingThread();
    delete pendingLearn;
    pendingLearn = nullptr;
    Z5PartSlot* slot = part < 0 ? &ownSlot : getPartSlot(part);
    if (slot == nullptr)
        return;
    auto* learned = new Z5Assignment();
    learned->setDestinationSlot(slot);
    learned->setDestinationIndex(index);
    learned->setMin(min);
    learned->setMax(max);
    learnReplace = replace;
    learnUnique = unique;
    pendingLearn = learned;
}

// With keep true this only asks whether a learn is waiting; with false it cancels it and returns
// false.
bool Z5Patch::learnPending(bool keep)
{
    if (!keep && pendingLearn != nullptr) {
        delete pendingLearn;
        pendingLearn = nullptr;
    }
    return pendingLearn != nullptr;
}

void Z5Patch::applySource(Z5Assignment* head, float value)
{
    for (Z5Assignment* a = head; a != nullptr; a = a->getNextFromSource()) {
        const float result = a->evaluate(value);
        Z5PartSlot* slot = a->getDestinationSlot();
        const int index = a->getDestinationIndex();
        // A relative assignment does not set the parameter from its own result. The destination is
        // worked out again instead, as several assignments may be linked to it.
        if (a->getMode() == AssignmentMode::kRelative) {
            reapplyDestination(slot, index);
        } else if (result != Z5Assignment::kNoChange) {
            setSlotParameter(slot, index, result);
        }
    }
    // Tells the parent once for the whole list, with index -1 in place of a single parameter.
    if (parent != nullptr)
        parent->setChildParameter(this, -1, 0.0f);
}

void Z5Patch::setAssignmentMode(Z5Assignment* assignment, int mode)
{
    checkEditingThread();
    if (assignment == nullptr)
        return;
    Z5PartSlot* slot = assignment->getDestinationSlot();
    const int index = assignment->getDestinationIndex();
    // The link to the destination exists only in relative mode, so it is undone while the old mode
    // is still set, and the destination is reapplied without this assignment. Linking again waits
    // until the new mode is in place.
    if (assignment->getMode() == AssignmentMode::kRelative) {
        unlinkFromDestination(assignment);
        reapplyDestination(slot, index);
    }
    const bool relative = mode == static_cast<int>(AssignmentMode::kRelative);
    // Relative mode needs a chain at the destination to link into; where there is none, the
    // assignment falls back to direct.
    if (relative && destinationChain(slot, index) == nullptr) {
        Z5Log(0, "Relative assignment to internal parameter %d made direct", index);
        mode = static_cast<int>(AssignmentMode::kDirect);
    }
    assignment->setMode(static_cast<std::uint32_t>(mode));
    if (assignment->getMode() == AssignmentMode::kRelative) {
        linkToDestination(assignment);
        reapplyDestination(slot, index);
    }
}

// The lists of one kind lie side by side, so the caller gets a pointer to the first and indexes up
// to count. An unknown kind gives null and a count of 0.
Z5Assignment** Z5Patch::getSourceList(int kind, int* count)
{
    const int first = sourceListIndex(kind, 0);
    if (first < 0) {
        if (count != nullptr)
            *count = 0;
        return nullptr;
    }
    if (count != nullptr)
        *count = kSourceCounts[kind];
    return &sourceLists[first];
}

// Only kinds up to kKeyswitch have names; for these a name has the same index as the source's
// list.
int Z5Patch::sourceNameIndex(int kind, int source) const
{
    if (kind < 0 || kind > SourceKind::kKeyswitch)
        return -1;
    return sourceListIndex(kind, source);
}

// An unnamed smart knob shows its number counted from 1, so source 0 gives "1"; other unnamed
// sources give null. A stored name is returned by pointer and holds only until that name is
// changed.
const char* Z5Patch::getSourceName(int kind, int source) const
{
    static const char* const knobNumbers[kSmartKnobs] = {"1", "2", "3", "4", "5", "6"};
    const int named = sourceNameIndex(kind, source);
    if (named < 0)
        return nullptr;
    if (sourceNames[named].empty())
        return kind == SourceKind::kSmartKnob ? knobNumbers[source] : nullptr;
    return sourceNames[named].c_str();
}

void Z5Patch::setSourceName(int kind, int source, const char* text)
{
    checkEditingThread();
    const int named = sourceNameIndex(kind, source);
    if (named < 0)
        return;
    if (text != nullptr)
        sourceNames[named] = text;
    // Null text leaves the stored name alone, but counts like empty text here: if the source is
    // the current keyswitch, clearUnusedKeyswitch is called.
    if (kind == SourceKind::kKeyswitch && (text == nullptr || *text == '\0') &&
        source == stepOf(kCurrentKeyswitch))
        clearUnusedKeyswitch();
}

} // namespace Ysk::Z5M
