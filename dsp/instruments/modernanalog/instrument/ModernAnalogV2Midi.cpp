// ModernAnalogV2's MIDI front end: the message decode, poly, mono, mono retrigger and unison
// playing (Smart unison sharing the voice limit among the held keys), releases, steals with their
// de-click tails, the controllers and per-note bend and expression. Audio thread; no allocation.
#include "dsp/instruments/modernanalog/instrument/ModernAnalogV2.h"

#include "dsp/host/Z5MidiEvent.h"

#include <algorithm>
#include <cstring>

namespace Ysk::Z5M {

namespace {

constexpr std::uint8_t kMa2MidiRawNoteOff = 0x80;
constexpr std::uint8_t kMa2MidiRawNoteOn = 0x90;
constexpr std::uint8_t kMa2MidiRawKeyPressure = 0xA0;
constexpr std::uint8_t kMa2MidiRawController = 0xB0;
constexpr std::uint8_t kMa2MidiRawChannelPressure = 0xD0;
constexpr std::uint8_t kMa2MidiRawBend = 0xE0;
constexpr std::uint8_t kMa2MidiOwnUnused = 0x70;
constexpr std::uint8_t kMa2MidiFastOff = 0x80;
// A raw MIDI data byte has seven bits; the highest velocity.
constexpr std::uint8_t kMa2MidiDataMask = 0x7F;
constexpr int kMa2MidiTopVelocity = 127;
constexpr int kMa2MidiHighestNote = 127;
constexpr float kMa2MidiScale = 1.0f / 127.0f;
constexpr float kMa2MidiSemitone = 0.0577622650f;
// The same value that releaseVoice computes from a byte of -1: (-1 - 1) / 126. Being negative, it
// marks a release without a velocity of its own, and later releases leave it in place.
constexpr float kMa2MidiReleaseMarker = -2.0f / 126.0f;
constexpr float kMa2MidiPedalDown = 0.5f;
constexpr float kMa2MidiGroupPenalty = 10.0f;
constexpr float kMa2MidiBestScore = 1000.0f;
// The order of the four states matters: the tests with > and <= treat a voice above
// kMa2MidiReleased as still sounding for a key or the pedal.
constexpr std::int32_t kMa2MidiHeld = 4;
constexpr std::int32_t kMa2MidiSustained = 2;
constexpr std::int32_t kMa2MidiReleased = 1;
constexpr std::int32_t kMa2MidiStopped = 0;
constexpr std::int32_t kMa2MidiGlideOff = 0;
constexpr std::int32_t kMa2MidiGlideLegato = 1;
constexpr std::int32_t kMa2MidiGlideSeqLegato = 2;
constexpr std::int32_t kMa2MidiGlideOn = 3;
// A unisonVoices below this is a plain count. From here on it selects Smart unison in poly play,
// where this number also caps the voices of a first key.
constexpr int kMa2MidiSmartUnison = 11;
constexpr int kMa2MidiAloneGroup = -1;
constexpr int kMa2MidiUnisonGroup = 1;
constexpr int kMa2MidiSmartGroup = 2;
// Controllers.
constexpr int kMa2MidiWheel = 1;
constexpr int kMa2MidiExpression = 11;
constexpr int kMa2MidiSustain = 64;
constexpr int kMa2MidiCc65 = 65;
constexpr int kMa2MidiSostenuto = 66;
constexpr int kMa2MidiSoftPedal = 67;
constexpr int kMa2MidiAllSoundOff = 120;
constexpr int kMa2MidiResetControllers = 121;
constexpr int kMa2MidiAllNotesOff = 123;

} // namespace

// Gathers what a voice needs at start or retarget. The controller values are copied as they stand
// at this call, so a context is built just before it is used.
ModernAnalogV2VoiceContext ModernAnalogV2::voiceContext()
{
    ModernAnalogV2VoiceContext c;
    c.settings = &settings;
    c.envelopes = envelopes;
    c.rate = sampleRate;
    c.bendPitch = smoothedBendPitch;
    c.glideSource = glideSource;
    c.lastAllocated = lastAllocated;
    c.lfoSettings = lfo;
    c.freeLfo = lfoState;
    c.stepSettings = stepModulator;
    c.freeStep = stepState;
    c.randomSettings = randomModulator;
    for (int k = 0; k < 2; ++k) {
        c.stepOutput[k] = stepState[k].output();
        c.randomOutput[k] = randomState[k].output();
    }
    c.position = modulatorPosition;
    // beatsPerSample counts host samples; at twice the host rate, each of the instrument's samples
    // covers half as many beats.
    c.beatsPerSample = beatsPerSample * static_cast<double>(hostRate) / static_cast<double>(sampleRate);
    for (int k = 0; k < 2; ++k)
        c.randomBlock[k] = randomOutput[k].get();
    c.randomBlockSize = randomOutputSize;
    c.tempo = tempo;
    c.wheel = smoothed[kSmoothWheel];
    c.aftertouch = smoothed[kSmoothPressure];
    c.expression = smoothed[kSmoothExpression];
    c.softPedal = smoothed[kSmoothSoftPedal];
    c.bend = smoothed[kSmoothBend];
    c.cc65 = cc65;
    c.polyPressure = polyPressure;
    for (int k = 0; k < 5; ++k)
        c.sequencer[k] = seqInput[k].load(std::memory_order_relaxed);
    for (int k = 0; k < 2; ++k)
        c.sequencerSmoothing[k] = seqSmoothCoef[k].load(std::memory_order_relaxed);
    return c;
}

// Moves voices to another key without starting new ones, for legato play and for falling back to a
// key still held. If nothing sounds, the fading voices are taken and set back to held. A serial
// below zero keeps each voice's own number.
void ModernAnalogV2::retargetChain(int key, bool glide, std::int32_t serial)
{
    // A voice fading out after an earlier key stays released while another still sounds, so
    // that it does not come back as a second voice on the new key.
    bool anySounding = false;
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
        anySounding = anySounding || voice->state > kMa2MidiReleased;
    const ModernAnalogV2VoiceContext c = voiceContext();
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
        if (anySounding && voice->state <= kMa2MidiReleased)
            continue;
        Voice& v = *VoiceState::of(voice);
        v.retarget(key, glide, c);
        if (serial >= 0)
            v.noteSerial = serial;
        voice->state = kMa2MidiHeld;
    }
}

// Moves the smoothed copies a fixed fraction of the way to their targets on each call. The order
// of target must match the kSmooth indices that voiceContext reads. The message handlers set
// controllersMoving to start the glide.
void ModernAnalogV2::smoothControllers()
{
    if (controllersMoving == 0)
        return;
    const float target[kSmoothedControllers] = { modWheel, channelPressure, expression, softPedal, bendValue };
    float distance = 0.0f;
    for (int k = 0; k < kSmoothedControllers; ++k)
        distance += std::fabs(target[k] - smoothed[k]);
    // The distance is summed, so one far controller keeps them all gliding. The snap makes the
    // values exact and ends the work; bendPitch is not in the sum but is snapped with the rest.
    if (distance <= kControllerSnap) {
        for (int k = 0; k < kSmoothedControllers; ++k)
            smoothed[k] = target[k];
        smoothedBendPitch = bendPitch;
        controllersMoving = 0;
        return;
    }
    for (int k = 0; k < kSmoothedControllers; ++k)
        smoothed[k] += (target[k] - smoothed[k]) * kControllerGlide;
    smoothedBendPitch += (bendPitch - smoothedBendPitch) * kControllerGlide;
}

// Sets targets and smoothed copies together, so the values jump and no glide is left to run,
// unlike controller 121.
void ModernAnalogV2::resetControllers()
{
    modWheel = channelPressure = softPedal = bendValue = bendDisplay = bendSemitones = bendPitch = 0.0f;
    expression = 1.0f;
    for (int k = 0; k < kSmoothedControllers; ++k)
        smoothed[k] = 0.0f;
    smoothed[kSmoothExpression] = 1.0f;
    smoothedBendPitch = 0.0f;
    controllersMoving = 0;
}

// Keeps a cut voice's last output as a decaying remainder, so that the sound does not break off
// with a jump. A second cut in the same slot adds to what is still fading there.
void ModernAnalogV2::addTail(int poolIndex, float left, float right)
{
    if (left == 0.0f && right == 0.0f)
        return;
    Tail& tail = tails[std::clamp(poolIndex, 0, kFirstCutTail - 1)];
    tail.left += left;
    tail.right += right;
    tail.coefficient = kTailDecay;
    tail.done = 0;
}

// Stops a voice at once. Its last output is read before freeVoice gives the slot away;
// startNewVoice hands such a pair to addTail.
void ModernAnalogV2::stealVoice(Z5Voice* voice, Z5DeclickPair* declick)
{
    if (voice == nullptr)
        return;
    if (declick != nullptr) {
        declick->left = voice->lastLeft;
        declick->right = voice->lastRight;
    }
    voice->state = kMa2MidiStopped;
    if (unlink(voice))
        freeVoice(voice);
}

Z5Voice* ModernAnalogV2::startNewVoice(const Z5MidiEvent& e, bool glide, int unisonIndex, int glideKind, int unisonGroup)
{
    Z5DeclickPair taken;
    Z5Voice* voice = allocateVoice(0, &taken);
    if (voice == nullptr)
        return nullptr;
    Voice* v = VoiceState::reset(voice);
    voice->state = kMa2MidiHeld;
    voice->level = Z5Voice::kNewVoiceLevel;
    // Set before voiceContext is called below, so the context already names this voice as the last
    // allocated.
    lastAllocated = v;
    Voice::StartArguments a;
    a.note = e.data1;
    a.velocityByte = e.data2;
    a.keyOffset = e.word.transposition;
    a.fineOffset = std::isfinite(e.fineTranspose) ? e.fineTranspose : 0.0f;
    a.noteSerial = noteCounter;
    a.heldKeys = heldKeys.size();
    a.glide = glide;
    a.unisonIndex = unisonIndex;
    a.glideKind = glideKind;
    a.unisonGroup = unisonGroup;
    a.other = voice->nextOfOwner != nullptr ? VoiceState::of(voice->nextOfOwner) : nullptr;
    v->start(a, voiceContext());
    // The level ranks voices for findVoiceToRelease: a held one has its priority plus 5, a
    // released one gets priority plus 1 plus amplitude in releaseVoice.
    voice->level = voice->priority + static_cast<float>(kMa2MidiHeld + 1);
    displayVoice = v;
    addTail(voice->poolIndex, taken.left, taken.right);
    return voice;
}

// Numbers the voices from 1, since index 0 goes to a voice without unison. Only voice glideIndex
// gets glideKind and the others get 0, while the glide flag goes to all of them.
void ModernAnalogV2::startUnison(const Z5MidiEvent& e, int n, bool glide, int glideKind, int unisonGroup, int glideIndex)
{
    for (int i = 1; i <= n; ++i)
        startNewVoice(e, glide, i, i == glideIndex ? glideKind : 0, unisonGroup);
}

void ModernAnalogV2::releaseVoice(Z5Voice* voice, bool fast, int velocityByte, bool keepVelocity)
{
    Voice& v = *VoiceState::of(voice);
    voice->state = kMa2MidiReleased;
    if (!keepVelocity && !fast && !(v.releaseVelocity < 0.0f)) {
        const int byte = std::min(velocityByte, kMa2MidiTopVelocity);
        // Bytes 1 to 127 map to 0 to 1, so 64 gives 0.5. Byte 0 is taken apart because the formula
        // would make it negative; a byte of -1 does pass through and gives kMa2MidiReleaseMarker.
        v.releaseVelocity = byte == 0 ? 0.0f : static_cast<float>(byte - 1) / 126.0f;
    }
    voice->level = voice->priority + 1.0f + v.amplitude;
    v.release(fast);
}

// Picks the held or sustained voice with the lowest score, the first in the chain on a tie. On
// entry group names the group to spare; on return it holds the picked voice's group, or is
// unchanged when the result is null.
Z5Voice* ModernAnalogV2::findVoiceToRelease(int& group)
{
    Z5Voice* best = nullptr;
    float bestScore = kMa2MidiBestScore;
    for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
        if (voice->state <= kMa2MidiStopped || voice->state == kMa2MidiReleased)
            continue;
        const Voice& v = *VoiceState::of(voice);
        const float score = voice->level + (v.unisonGroup == group ? kMa2MidiGroupPenalty : 0.0f);
        if (score < bestScore) {
            bestScore = score;
            best = voice;
        }
    }
    if (best != nullptr)
        group = VoiceState::of(best)->unisonGroup;
    return best;
}

// Fades voices quickly to make room, stopping early when none is left. With alternate, each pick
// spares the group of the one before: at levels of 5 in groups 1 and 2, a first pick from group 1
// lifts the rest of it to 15, so the next comes from group 2.
void ModernAnalogV2::releaseForUnison(int picks, bool alternate)
{
    int group = kMa2MidiAloneGroup;
    for (int k = 0; k < picks; ++k) {
        int asked = alternate ? group : kMa2MidiAloneGroup;
        Z5Voice* voice = findVoiceToRelease(asked);
        if (voice == nullptr)
            return;
        group = asked;
        releaseVoice(voice, true, 0, true);
    }
}

// Records the key, clears or retargets what is playing, then starts one voice, a fixed unison or a
// Smart unison share. The result can be true even where the key gets no voice.
bool ModernAnalogV2::noteOn(const Z5MidiEvent& e)
{
    if (!poolFits || e.data1 > kMa2MidiHighestNote)
        return false;
    // The key is recorded before the mode is tested, so a key the list refuses ends the note only
    // in mono; poly goes on to play it.
    if (!heldKeys.noteOn(e) && settings.monoMode)
        return false;
    const int held = heldKeys.size();
    const std::int32_t mode = settings.glideMode;
    const bool glide = mode == kMa2MidiGlideOn || (mode == kMa2MidiGlideLegato && held != 1)
                       || (mode == kMa2MidiGlideSeqLegato && seqLegato.load(std::memory_order_relaxed) != 0);
    const int glideKind = mode == kMa2MidiGlideSeqLegato ? Voice::kSequencerGlide : Voice::kNormalGlide;
    const bool unison = settings.unisonOn != 0;

    // Clearing the way.
    if (settings.monoMode) {
        // With another key down, the voices move to the new key instead of starting again. If the
        // chain is empty there is nothing to move, and a new voice is started below.
        if (!settings.monoRetrigger && held != 1 && voices != nullptr) {
            ++noteCounter;
            retargetChain(e.data1, glide, noteCounter);
            return true;
        }
        for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
            if (voice->state > kMa2MidiReleased)
                releaseVoice(voice, true, 0, true);
    } else {
        // A key played again fades its old voice quickly. Without unison the search ends at the
        // first sounding one; with unison all its copies are released.
        for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
            if (VoiceState::of(voice)->note != e.data1 || voice->state <= kMa2MidiReleased)
                continue;
            releaseVoice(voice, true, 0, true);
            if (!unison)
                break;
        }
    }

    ++noteCounter;
    const int limit = getMaxVoices() > 0 ? getMaxVoices() : Z5VoiceManager::kMaxVoices;
    if (!unison) {
        startNewVoice(e, glide, 0, glideKind, kMa2MidiAloneGroup);
        return true;
    }
    const int wanted = settings.unisonVoices;
    if (settings.monoMode || wanted < kMa2MidiSmartUnison) {
        const int n = std::min(wanted, limit);
        startUnison(e, n, glide, glideKind, settings.monoMode ? kMa2MidiAloneGroup : kMa2MidiUnisonGroup, n);
        return true;
    }
    // Smart unison shares the voice limit among the held keys.
    if (held == 1) {
        const int n = std::min(kMa2MidiSmartUnison, limit);
        startUnison(e, n, glide, glideKind, kMa2MidiUnisonGroup, n);
        return true;
    }
    // A share here would be less than two voices (3 / 2 and 5 / 3 both give 1), so the new key
    // stays silent and the held ones keep theirs.
    if ((held == 2 && limit <= 3) || (held == 3 && limit < 6))
        return true;
    if (held <= 3) {
        const int active = getVoiceCount();
        const int free = std::max(limit - active, 0);
        // With a limit of 16 and 11 voices on the first key, 5 are free and the share is 8: 3 are
        // released and the second key starts 8. When more are free than the share, the key takes
        // all the free ones.
        const int share = limit / held;
        int released = 0;
        if (share > free) {
            released = share - free;
            releaseForUnison(released, held == 3);
        }
        const int n = free + released;
        startUnison(e, n, glide, glideKind, kMa2MidiSmartGroup, n);
        return true;
    }
    // From the fourth key on, a new key gets a third of the limit but at least two voices, so 5 of
    // 16, taken from alternating groups. With that limit glideIndex matches none of the five, and
    // their glide kind is 0.
    const int m = std::max(2, limit / 3);
    releaseForUnison(m, true);
    startUnison(e, m, glide, glideKind, kMa2MidiSmartGroup, limit);
    return true;
}

// Sustains, releases or moves the voices of a key. In mono, a fallback event names the key that
// takes over, and null leads to a plain release. velocityByte is -1 when the note-off carries no
// velocity.
void ModernAnalogV2::noteOff(int key, int velocityByte, bool fast)
{
    if (key < 0 || key > kMa2MidiHighestNote)
        return;
    const Z5MidiEvent* fallback = heldKeys.noteOff(key);
    Z5MidiEvent back;
    if (fallback != nullptr)
        back = *fallback;
    const bool unison = settings.unisonOn != 0;
    for (Z5Voice* voice = voices; voice != nullptr;) {
        Z5Voice* following = voice->nextOfOwner;
        Voice& v = *VoiceState::of(voice);
        if (v.note != key || (voice->state != kMa2MidiHeld && voice->state != kMa2MidiSustained)) {
            voice = following;
            continue;
        }
        // The pedal is tested first, so in mono too the voice stays on its key until controller 64
        // releases it.
        if (sustainDown) {
            voice->state = kMa2MidiSustained;
        } else if (!settings.monoMode || fallback == nullptr) {
            releaseVoice(voice, fast, velocityByte);
        } else if (!settings.monoRetrigger) {
            const bool glide = settings.glideMode != kMa2MidiGlideOff;
            // retargetChain moves the whole chain in one call, so the search ends after it; -1
            // keeps the note serials.
            if (unison) {
                retargetChain(back.data1, glide, -1);
            } else {
                v.retarget(back.data1, glide, voiceContext());
                voice->state = kMa2MidiHeld;
            }
            return;
        } else {
            // The key that takes over starts as a new note. Without unison the old voice is then
            // faded fast, which makes releaseVoice ignore velocityByte.
            ++noteCounter;
            const int glideKind = settings.glideMode == kMa2MidiGlideSeqLegato ? Voice::kSequencerGlide
                                                                              : Voice::kNormalGlide;
            const bool glide = settings.glideMode != kMa2MidiGlideOff;
            if (unison) {
                const int limit = getMaxVoices() > 0 ? getMaxVoices() : Z5VoiceManager::kMaxVoices;
                startUnison(back, limit, glide, glideKind, kMa2MidiAloneGroup, limit);
                return;
            }
            startNewVoice(back, glide, 0, glideKind, kMa2MidiAloneGroup);
            releaseVoice(voice, true, velocityByte);
        }
        voice = following;
    }
}

// Expects value from 0 to 1. Wheel, expression and soft pedal only set a target here, and
// smoothControllers brings it to the voices; cc65 reaches them unsmoothed.
void ModernAnalogV2::controller(int number, float value)
{
    switch (number) {
    case kMa2MidiWheel: modWheel = value; controllersMoving = 1; return;
    case 2:
    case 3:
    case 4: cc[number - 2] = value; return;
    case kMa2MidiExpression: expression = value * value; controllersMoving = 1; return;
    case kMa2MidiSustain: {
        sustainValue = value;
        const std::uint8_t down = value >= kMa2MidiPedalDown ? 1 : 0;
        // Only crossing the threshold acts, so repeated pedal messages release nothing again. Byte
        // 64 gives 0.504 and is down, 63 gives 0.496 and is up.
        if (down == sustainDown)
            return;
        sustainDown = down;
        if (!down)
            for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
                if (voice->state != kMa2MidiSustained)
                    continue;
                Voice& v = *VoiceState::of(voice);
                if (!(v.releaseVelocity < 0.0f))
                    v.releaseVelocity = kMa2MidiReleaseMarker;
                releaseVoice(voice, false, 0, true);
            }
        return;
    }
    case kMa2MidiCc65: cc65 = value; return;
    case kMa2MidiSoftPedal: softPedal = value; controllersMoving = 1; return;
    case kMa2MidiAllSoundOff:
        for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
            releaseVoice(voice, true, 0, true);
        return;
    case kMa2MidiResetControllers:
        modWheel = channelPressure = bendValue = bendSemitones = bendPitch = 0.0f;
        expression = 1.0f;
        // Goes through the pedal's own case so that the voices it holds are released; clearing the
        // fields alone would leave them sounding.
        controller(kMa2MidiSustain, 0.0f);
        controller(kMa2MidiSostenuto, 0.0f);
        softPedal = bendDisplay = 0.0f;
        // The smoothed copies glide back as well, or a settled wheel would stay where it was.
        controllersMoving = 1;
        return;
    case kMa2MidiAllNotesOff:
        // Unlike controller 120, this runs the normal release, even with the pedal down. The
        // marker is set here because keepVelocity stops releaseVoice from writing a velocity.
        for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
            Voice& v = *VoiceState::of(voice);
            if (!(v.releaseVelocity < 0.0f))
                v.releaseVelocity = kMa2MidiReleaseMarker;
            releaseVoice(voice, false, 0, true);
        }
        return;
    default: return;
    }
}

// Brings own and raw messages into one Z5MidiEvent and dispatches on the upper four bits. False
// means not handled, and noteOn's answer is passed on.
bool ModernAnalogV2::handleMidi(const std::uint8_t* message)
{
    if (message == nullptr || message[0] < MidiEventCode::kNoteOn)
        return false;
    const std::uint8_t code = message[0] & 0xF0;
    // Only the own kinds carry the rest of the record; raw messages are three bytes.
    Z5MidiEvent e;
    // The message must be readable for all of sizeof e here; a raw one copied this way would be
    // read past its three bytes.
    if (code < kMa2MidiRawNoteOff || code == MidiEventCode::kNotePitchBend || code == MidiEventCode::kNoteExpression) {
        std::memcpy(static_cast<void*>(&e), message, sizeof e);
    } else {
        e.code = message[0];
        e.data1 = message[1];
        e.data2 = message[2];
    }
    switch (code) {
    case MidiEventCode::kNoteOn: return noteOn(e);
    case MidiEventCode::kNoteOff: noteOff(e.data1, e.data2, false); return true;
    case kMa2MidiRawNoteOff:
        // 0x80 in the velocity's place asks for a fast stop; otherwise the byte has seven bits.
        noteOff(e.data1, e.data2 & kMa2MidiDataMask, e.data2 == kMa2MidiFastOff);
        return true;
    case MidiEventCode::kPitchBend: {
        const float b = std::isfinite(e.word.value) ? std::clamp(e.word.value, -1.0f, 1.0f) : 0.0f;
        bendValue = bendDisplay = b;
        // data1 is the range upwards and data2 the range downwards: a value of -0.5 with data2 at
        // 2 gives -1 semitone.
        bendSemitones = b * static_cast<float>(b > 0.0f ? e.data1 : e.data2);
        bendPitch = bendSemitones * kMa2MidiSemitone;
        controllersMoving = 1;
        return true;
    }
    case MidiEventCode::kController:
    case kMa2MidiRawController: controller(e.data1, static_cast<float>(e.data2) * kMa2MidiScale); return true;
    case MidiEventCode::kChannelPressure:
    case kMa2MidiRawChannelPressure:
        channelPressure = static_cast<float>(e.data1) * kMa2MidiScale;
        controllersMoving = 1;
        return true;
    case MidiEventCode::kPolyPressure:
    case kMa2MidiRawKeyPressure:
        // A note byte above the keyboard names no key.
        if (e.data1 <= kMa2MidiHighestNote)
            polyPressure[e.data1] = static_cast<float>(e.data2) * kMa2MidiScale;
        return true;
    case kMa2MidiOwnUnused:
    case kMa2MidiRawBend: return false;
    case kMa2MidiRawNoteOn: {
        // Seven bits: a velocity byte of 0x80 is velocity 0, a note-off.
        const std::uint8_t velocity = e.data2 & kMa2MidiDataMask;
        if (velocity == 0) {
            // A velocity of -1 makes releaseVoice store the marker instead of a real release
            // velocity.
            noteOff(e.data1, -1, false);
            return true;
        }
        Z5MidiEvent on;
        on.code = MidiEventCode::kNoteOn;
        on.data1 = e.data1;
        on.data2 = velocity;
        on.gain = 1.0f;
        return handleMidi(reinterpret_cast<const std::uint8_t*>(&on));
    }
    case MidiEventCode::kNotePitchBend: {
        if (e.data1 > kMa2MidiHighestNote)
            return true;
        // gain carries the bend amount in this kind. Voices already on the key take it, fading
        // ones included.
        const float amount = std::isfinite(e.gain) ? std::clamp(e.gain, -1.0f, 1.0f) : 0.0f;
        const float range = static_cast<float>(amount > 0.0f ? e.rangeUp : e.rangeDown);
        for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner)
            if (VoiceState::of(voice)->note == e.data1)
                VoiceState::of(voice)->perNoteBend = range * amount * kMa2MidiSemitone;
        return true;
    }
    case MidiEventCode::kNoteExpression: {
        if (e.data2 > kMa2MidiHighestNote)
            return true;
        const float x = std::isfinite(e.word.value) ? e.word.value : 0.0f;
        for (Z5Voice* voice = voices; voice != nullptr; voice = voice->nextOfOwner) {
            Voice& v = *VoiceState::of(voice);
            if (v.note != e.data2)
                continue;
            // The flags record that a value has arrived, even one of 0. Other expression kinds are
            // accepted without effect.
            if (e.data1 == NoteExpressionKind::kPressure) {
                v.mpePressure = x;
                v.pressureSet = 1;
            } else if (e.data1 == NoteExpressionKind::kTimbre) {
                v.mpeTimbre = x;
                v.timbreSet = 1;
            }
        }
        return true;
    }
    default: return false;
    }
}

} // namespace Ysk::Z5M
