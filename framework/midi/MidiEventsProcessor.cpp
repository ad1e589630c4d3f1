/*
 * Decodes raw MIDI channel messages and passes each to the handler for its kind. processMidiEvent
 * splits the status byte and masks data bytes to 7 bits; control changes go on through
 * controlChange, which turns a few controllers into calls of their own. Values for wheels, volume
 * and pan arrive as floats in 0..1.
 */
#include "framework/midi/MidiEventsProcessor.h"

namespace Vudarar {
namespace {

constexpr unsigned char kDataMask = 0x7F;
constexpr int kChannelMask = 0x0F;
constexpr int kKindShift = 4;
constexpr int kNoteOffKind = 0x8;
constexpr int kNoteOnKind = 0x9;
constexpr int kPolyAftertouchKind = 0xA;
constexpr int kControlChangeKind = 0xB;
constexpr int kProgramChangeKind = 0xC;
constexpr int kChannelAftertouchKind = 0xD;
constexpr int kPitchBendKind = 0xE;
constexpr int kBendCentre = 8192;
constexpr float kBendLowerSpan = 16384.0f;
constexpr float kBendUpperSpan = 16383.0f;
constexpr double kControllerSpan = 127.0;

} // namespace

float MidiEventsProcessor::decodePitchBend(unsigned char lsb, unsigned char msb)
{
    const int value = (msb & kDataMask) * 128 + (lsb & kDataMask);
    // Two divisors let both the centre and the top come out exact: bytes 0 and 64 give 8192 /
    // 16384 = 0.5, and 127 and 127 give 16383 / 16383 = 1.
    if (value <= kBendCentre)
        return static_cast<float>(value) / kBendLowerSpan;
    return static_cast<float>(value) / kBendUpperSpan;
}

void MidiEventsProcessor::processMidiEvent(const unsigned char* bytes)
{
    const int status = bytes[0];
    // A status of 0x93 splits into kind 9, a note-on, and channel 3, counted from 0.
    const int kind = status >> kKindShift;
    const int channel = status & kChannelMask;
    switch (kind) {
    case kNoteOffKind:
        noteOff(channel, bytes[1] & kDataMask, bytes[2] & kDataMask);
        break;
    case kNoteOnKind:
        // By MIDI convention a note-on with velocity 0 means note-off, so noteOn is called only
        // with velocities 1 to 127.
        if ((bytes[2] & kDataMask) == 0)
            noteOff(channel, bytes[1] & kDataMask, 0);
        else
            noteOn(channel, bytes[1] & kDataMask, bytes[2] & kDataMask);
        break;
    case kPolyAftertouchKind:
        polyAftertouch(channel, bytes[1] & kDataMask, bytes[2] & kDataMask);
        break;
    case kControlChangeKind:
        controlChange(channel, bytes[1] & kDataMask, bytes[2] & kDataMask);
        break;
    case kProgramChangeKind:
        programChange(channel, bytes[1] & kDataMask);
        break;
    case kChannelAftertouchKind:
        channelAftertouch(channel, bytes[1] & kDataMask);
        break;
    case kPitchBendKind:
        pitchBend(channel, decodePitchBend(bytes[1], bytes[2]));
        break;
    // System messages (0xF0 and up) and bytes below 0x80, which are not a status, are ignored.
    default:
        break;
    }
}

void MidiEventsProcessor::controlChange(int channel, int controller, int value)
{
    switch (controller) {
    case kModWheelController:
        // Dividing by 127 makes the highest value exactly 1; 64 gives about 0.504.
        modWheel(channel, static_cast<float>(value / kControllerSpan));
        break;
    case kVolumeController:
        volume(channel, static_cast<float>(value / kControllerSpan));
        break;
    case kPanController:
        pan(channel, static_cast<float>(value / kControllerSpan));
        break;
    case kSustainController:
        // The pedal becomes on or off; a value equal to the threshold counts as off.
        sustain(channel, value > kSustainThreshold);
        break;
    // Both controllers end in the same call, so sounds are not cut any differently here from notes
    // being released.
    case kAllSoundOffController:
    case kAllNotesOffController:
        allNotesOff(channel);
        break;
    default:
        break;
    }
}

} // namespace Vudarar
